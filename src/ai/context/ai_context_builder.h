#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AIChatMemory;
class CalendarItem;
class Engine;

// The context of one request to the AI service, made fresh each time.
struct AIUnifiedContext {
  QList<std::shared_ptr<const CalendarItem>> contextItems;
  bool hasContextTime = false;
  Json calendarData = Json::array();  // contextItems in their compact maps
  Json todoData = Json::array();
  Json recordData = Json::array();
  Json noteData = Json::array();
  Json chatHistory = Json::array();
  Json recentEntities = Json::array();  // context maps, newest first
  Json sessionContext = Json::object();
  QString contextSummary;
};

// Assembles what goes with a request: a short history, a summary, the session
// snapshot, the calendar items the action is most likely about and ranked
// lists of to-dos, notes and records. It only reads the engine's stores.
class AIContextBuilder final {
 public:
  AIContextBuilder() = delete;

  // `currentInput`: the message as the chat shows it; `query`: the text the
  // action works on; `intent`: the intent map (empty for the intention request).
  [[nodiscard]] static AIUnifiedContext build(Engine& engine, const QString& action, const AIChatMemory& memory,
                                              const QString& currentInput, const QString& query, const Json& intent);

  // The ranked domain lists.
  [[nodiscard]] static Json _buildTodoData(Engine& engine, const QString& action, const QString& query,
                                           const Json& entityMaps);
  [[nodiscard]] static Json _buildNoteData(Engine& engine, const QString& action, const QString& query,
                                           const Json& entityMaps);
  [[nodiscard]] static Json _buildRecordData(Engine& engine, const QString& action, const QString& query,
                                             const Json& entityMaps);
  [[nodiscard]] static QStringList _extractQueryHints(const QString& query);
  [[nodiscard]] static QStringList _collectPriorityIds(const Json& entityMaps, const QString& entityType);
  [[nodiscard]] static int _comparePriorityId(const QString& a, const QString& b, const QStringList& priorityIds);
  [[nodiscard]] static int _scoreFields(const QStringList& texts, const QStringList& hints);
  [[nodiscard]] static int _dataLimit(const QString& domain, const QString& action, const QStringList& hints);
  [[nodiscard]] static QString _buildUserProfile(Engine& engine);
  // The items of range queries sent at most: the rest is counted in the summary.
  static constexpr int maxRangeItems = 500;
};
