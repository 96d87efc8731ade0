#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>

class CalendarItem;
class NoteItem;
struct RecordItem;

// Something the assistant just created, changed or listed, kept so that a
// follow-up ("把它改到周五", "第二个删掉") knows what it points at.
struct AIRecentEntity {
  QString entityType;  // "todo", "calendar_event", "special_event", "note", "record" or "query_result"
  QString id;
  QString title;
  QString preview;
  DateTime updatedAt;  // when it was remembered
  QString sourceAction;
  QStringList relatedIds;  // a query result's items
  Json payload = Json::object();

  [[nodiscard]] static AIRecentEntity calendarItem(const CalendarItem& item, const QString& sourceAction,
                                                   const DateTime& now);
  [[nodiscard]] static AIRecentEntity noteItem(const NoteItem& note, const QString& sourceAction, const DateTime& now);
  [[nodiscard]] static AIRecentEntity recordItem(const RecordItem& record, const QString& sourceAction,
                                                 const DateTime& now);
  [[nodiscard]] static AIRecentEntity queryResult(const QString& sourceAction, const QString& title,
                                                  const QString& preview, const QStringList& relatedIds,
                                                  const QString& targetEntityType, const Json& payload,
                                                  const DateTime& now);
  // {"entity_type", "id", "title", "preview", "updated_at", "source_action",
  //  "related_ids" and "payload" only when not empty}.
  [[nodiscard]] Json toContextMap() const;

  // The note and record maps the service sees of them.
  [[nodiscard]] static Json noteMap(const NoteItem& note);
  [[nodiscard]] static Json recordPayload(const RecordItem& record);

  bool operator==(const AIRecentEntity&) const = default;
};

// The session summary that the intention request carries.
struct AISessionContextSnapshot {
  QString sessionSummary;
  Json recentMessages = Json::array();  // role/content maps
  Json recentEntities = Json::array();  // context maps

  // {"session_summary", "recent_messages", "recent_entities"}
  [[nodiscard]] Json toJsonMap() const;
};
