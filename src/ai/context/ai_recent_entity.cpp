#include "ai/context/ai_recent_entity.h"

#include "calendar/event/calendar_item.h"
#include "calendar/event/todo_item.h"
#include "note/note_item.h"
#include "record/record_item.h"
#include "utils/ecma_regex.h"

#include <QRegularExpression>

namespace {

QString aiEntityTwo(int n) { return QString::number(n).rightJustified(2, u'0'); }

}  // namespace

AIRecentEntity AIRecentEntity::calendarItem(const CalendarItem& item, const QString& sourceAction, const DateTime& now) {
  const bool todo = dynamic_cast<const TodoItem*>(&item) != nullptr;
  QStringList parts;
  if (item.description && !item.description->trimmed().isEmpty()) parts << item.description->trimmed();
  if (item.location && !item.location->trimmed().isEmpty()) parts << QStringLiteral("地点:") + item.location->trimmed();
  if (item.start) parts << item.start->toIso8601();
  return {.entityType = todo               ? QStringLiteral("todo")
                        : item.specialData ? QStringLiteral("special_event")
                                           : QStringLiteral("calendar_event"),
          .id = item.id,
          .title = item.title.trimmed().isEmpty() ? QStringLiteral("未命名事项") : item.title.trimmed(),
          .preview = parts.join(QStringLiteral(" | ")),
          .updatedAt = now,
          .sourceAction = sourceAction,
          .relatedIds = {},
          .payload = item.toJsonSimple()};
}

Json AIRecentEntity::noteMap(const NoteItem& note) {
  const bool dated = note.year >= 1 && note.month >= 1 && note.day >= 1;
  return Json{{"id", note.id},
              {"title", note.title},
              {"plain_text", note.getPlainText()},
              {"tag", note.tag},
              {"is_star", note.isStar},
              {"related_date", dated ? QString::number(note.year).rightJustified(4, u'0') + u'-' + aiEntityTwo(note.month) +
                                           u'-' + aiEntityTwo(note.day)
                                     : QString()},
              {"updated_at", note.updatedAt.toIso8601()}};
}

AIRecentEntity AIRecentEntity::noteItem(const NoteItem& note, const QString& sourceAction, const DateTime& now) {
  static const QRegularExpression spaces = EcmaRegex::compile(u"\\s+");
  return {.entityType = QStringLiteral("note"),
          .id = QString::number(note.id),
          .title = note.title.trimmed().isEmpty() ? QStringLiteral("未命名便签") : note.title.trimmed(),
          .preview = note.getPlainText().replace(spaces, QStringLiteral(" ")).trimmed(),
          .updatedAt = now,
          .sourceAction = sourceAction,
          .relatedIds = {},
          .payload = noteMap(note)};
}

Json AIRecentEntity::recordPayload(const RecordItem& r) {
  return Json{{"id", r.id},     {"name", r.name},   {"type", r.type}, {"desc", r.desc},     {"value", r.value},
              {"unit", r.unit}, {"year", r.year},   {"month", r.month}, {"day", r.day},    {"hour", r.hour},
              {"minute", r.minute}};
}

AIRecentEntity AIRecentEntity::recordItem(const RecordItem& record, const QString& sourceAction, const DateTime& now) {
  QStringList parts;
  if (!record.type.trimmed().isEmpty()) parts << record.type.trimmed();
  if (!record.desc.trimmed().isEmpty()) parts << record.desc.trimmed();
  if (!record.value.trimmed().isEmpty()) parts << record.value.trimmed() + record.unit.trimmed();
  return {.entityType = QStringLiteral("record"),
          .id = QString::number(record.id),
          .title = record.name.trimmed().isEmpty() ? QStringLiteral("未命名记录") : record.name.trimmed(),
          .preview = parts.join(QStringLiteral(" | ")),
          .updatedAt = now,
          .sourceAction = sourceAction,
          .relatedIds = {},
          .payload = recordPayload(record)};
}

AIRecentEntity AIRecentEntity::queryResult(const QString& sourceAction, const QString& title, const QString& preview,
                                           const QStringList& relatedIds, const QString& targetEntityType,
                                           const Json& payload, const DateTime& now) {
  Json data{{"target_entity_type", targetEntityType}};
  if (payload.is_object())
    for (const auto& [key, value] : payload.items()) data[key] = value;
  return {.entityType = QStringLiteral("query_result"),
          .id = sourceAction + u'_' + QString::number(now.millisecondsSinceEpoch()),
          .title = title,
          .preview = preview,
          .updatedAt = now,
          .sourceAction = sourceAction,
          .relatedIds = relatedIds,
          .payload = std::move(data)};
}

Json AIRecentEntity::toContextMap() const {
  Json map{{"entity_type", entityType}, {"id", id},       {"title", title}, {"preview", preview},
           {"updated_at", updatedAt.toIso8601()}, {"source_action", sourceAction}};
  if (!relatedIds.isEmpty()) map["related_ids"] = json::fromStringList(relatedIds);
  if (payload.is_object() && !payload.empty()) map["payload"] = payload;
  return map;
}

Json AISessionContextSnapshot::toJsonMap() const {
  return Json{{"session_summary", sessionSummary}, {"recent_messages", recentMessages}, {"recent_entities", recentEntities}};
}
