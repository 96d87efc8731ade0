#pragma once

#include "ai/context/ai_recent_entity.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class CalendarItem;
class Engine;
class NoteItem;
struct RecordItem;

// What a chat message shows.
enum class MessageType {
  text,
  image,
  voice,
  eventListImport,
  eventCalendarImport,
  eventCardList,
  deleteConfirm,
  markdown,
  markdownMermaid,
  markdownSuggest,
  todoList,
  todoChecklist,
  specialEventCard,
  navLink,
  recordListImport,
};

// One message of a conversation. Its fields stay as made; `extra` (a map, or
// null) is the card's data and is edited in place, followed by
// AIChatMemory::notifyMessageChanged. `id` is stable within the session, so a
// card finds its message after the list was republished.
struct AIChatMessage {
  quint64 id = 0;  // set by the session when the message joins it
  MessageType type = MessageType::text;
  QString text;
  bool isUser = false;
  bool isLoading = false;
  Json extra;
  DateTime timestamp;
};
using AIChatMessagePtr = std::shared_ptr<AIChatMessage>;

// One conversation, in memory only.
class AIChatMemory final : public QObject {
  Q_OBJECT

 public:
  explicit AIChatMemory(Engine& engine, QObject* parent = nullptr);

  [[nodiscard]] const QList<AIChatMessagePtr>& messages() const { return _messages; }
  [[nodiscard]] bool busy() const { return _busy; }
  void setBusy(bool busy);
  // The message the next status update may overwrite; the panel resets it per submission.
  std::optional<int> lastAiMessageIndex;

  // A message made now, of this session (its id given).
  [[nodiscard]] AIChatMessagePtr makeMessage(MessageType type, const QString& text, bool isUser = false,
                                             bool isLoading = false, const Json& extra = Json());
  void addMessage(const AIChatMessagePtr& message);
  // Appends a message beside whatever runs: the busy state and the status slot stay as they are.
  void appendMessage(const AIChatMessagePtr& message);
  void updateAiStatusMessage(const AIChatMessagePtr& message, bool reuse);
  void notifyMessageChanged(const AIChatMessagePtr& message);
  // The message with that id, if it is still in the list.
  [[nodiscard]] AIChatMessagePtr messageById(quint64 id) const;
  // Empties the conversation and deletes the voice files and the pictures the app wrote itself.
  void clear();

  void addImportedEvents(const QList<std::shared_ptr<const CalendarItem>>& items);
  void updateImportedEvent(const std::shared_ptr<const CalendarItem>& item);
  void removeImportedEventsByIds(const QStringList& ids);
  [[nodiscard]] QList<std::shared_ptr<const CalendarItem>> getImportedEventsByTime(qint64 windowMinutes) const;

  void rememberEntity(const AIRecentEntity& entity);
  void rememberQueryResult(const QString& preview, const QString& sourceAction, const QString& title,
                           const Json& payload = Json::object(), const QStringList& relatedIds = {},
                           const QString& targetEntityType = {});
  void rememberCalendarItems(const QList<std::shared_ptr<const CalendarItem>>& items, const QString& sourceAction);
  void rememberNoteItems(const QList<NoteItem>& notes, const QString& sourceAction);
  void rememberRecordItems(const QList<RecordItem>& records, const QString& sourceAction);
  [[nodiscard]] QList<AIRecentEntity> getRecentEntities(int limit, qint64 windowMinutes) const;
  [[nodiscard]] const QList<AIRecentEntity>& recentEntities() const { return _recentEntities; }

  // {"role", "content"} maps, oldest first, of what came before the current input.
  [[nodiscard]] Json getChatHistory(const QString& currentInput, int maxMessages = 10,
                                    int maxCharsPerMessage = 240) const;
  [[nodiscard]] AISessionContextSnapshot buildSessionContextSnapshot(qint64 windowMinutes,
                                                                     const QString& currentInput) const;

  static constexpr int maxRecentEntities = 48;

 Q_SIGNALS:
  void messagesChanged();
  void busyChanged(bool busy);

 private:
  void publish(QList<AIChatMessagePtr> messages);
  [[nodiscard]] DateTime now() const;

  struct ImportedEvent {
    std::shared_ptr<const CalendarItem> item;
    DateTime importedAt;
  };

  Engine& _engine;
  QList<AIChatMessagePtr> _messages;
  bool _busy = false;
  quint64 _nextId = 1;
  QList<ImportedEvent> _importedEvents;
  QList<AIRecentEntity> _recentEntities;  // newest first
};

// The conversations of one window engine; the panel works on "default".
class AIChatManager final : public QObject {
  Q_OBJECT

 public:
  explicit AIChatManager(Engine& engine);

  [[nodiscard]] AIChatMemory& currentSession();
  [[nodiscard]] AIChatMemory& getSession(const QString& id);
  [[nodiscard]] QStringList allSessionIds() const { return _order; }
  // Clears every session, in order (the app's exit waits for it).
  void clearAllSessionFiles();

 private:
  Engine& _engine;
  std::optional<QString> _currentSessionId;
  QMap<QString, AIChatMemory*> _sessions;
  QStringList _order;
};
