#include "ai/panel/ai_entity_target.h"

#include "ai/service/ai_context_policy.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/series_changes.h"
#include "time/date_time.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QString targetText(const char* text) { return QString::fromUtf8(text); }

bool targetMatches(const QString& pattern, const QString& input) {
  return QRegularExpression(pattern).match(input).hasMatch();
}

}  // namespace

std::optional<QString> AIEntityTarget::mutationDomain(const QString& action, const QString& input,
                                                      const Json& recentEntities) {
  static const QStringList editActions = {"update",        "pending_update", "delete",     "batch_delete",
                                          "set_reminder",  "manage_course",  "manage_note", "manage_record"};
  if (!editActions.contains(action)) {
    if (targetMatches(targetText("^(帮我|请)?(记个?便签|记下来|新建|添加|创建)"), input)) return std::nullopt;
    if (!targetMatches(targetText("(修改|改成|改到|删掉|删除|更正)"), input)) return std::nullopt;
  }
  if (action == QLatin1String("manage_note")) return QStringLiteral("note");
  if (action == QLatin1String("manage_record")) return QStringLiteral("record");
  if (targetMatches(targetText("(便签|笔记|备忘)"), input)) return QStringLiteral("note");
  if (targetMatches(targetText("(追踪|记录)"), input)) return QStringLiteral("record");
  if (targetMatches(targetText("(课程|课表|调课|停课)"), input)) return QStringLiteral("course");
  if (targetMatches(targetText("(日程|会议|待办)"), input)) return QStringLiteral("calendar");
  if (!AIContextPolicy::_containsExplicitReference(input) || !recentEntities.is_array() || recentEntities.empty())
    return std::nullopt;
  const Json& recent = recentEntities.front();
  QString type = json::getString(recent, "entity_type");
  if (type == QLatin1String("query_result") && recent.contains("payload") && recent["payload"].is_object())
    type = json::getString(recent["payload"], "target_entity_type");
  if (type == QLatin1String("note") || type == QLatin1String("record") || type == QLatin1String("course")) return type;
  return std::nullopt;
}

std::optional<QString> AIEventMutation::validate(const CalendarItem& item, const Json& rawChanges) {
  for (const char* key : {"start", "end"}) {
    if (!rawChanges.is_object() || !rawChanges.contains(key) || rawChanges[key].is_null()) continue;
    const Json& value = rawChanges[key];
    const QString text = value.is_string() ? value.get<QString>() : json::dump(value);
    if (!DateTime::parseIso8601(text.trimmed()))
      return targetText("AI 返回了无效的") + QLatin1String(key) + targetText(" 日期，原事项未修改。");
  }
  const QString invalid = targetText("事项标题或起止时间无效，原事项未修改。");
  if (item.title.trimmed().isEmpty()) return invalid;
  if (item.start && item.end && (*item.end).isBefore(*item.start)) return invalid;
  return std::nullopt;
}

AIEventMutation::Detached AIEventMutation::seriesExcludingInstance(const CalendarEvent& master,
                                                                   const DateTime& occurrenceDate,
                                                                   const CalendarItem& replacement) {
  if (auto error = validate(replacement, Json::object())) return {std::move(error), nullptr};
  auto copy = std::make_shared<CalendarEvent>(master);
  SeriesChanges::excludeDay(*copy, occurrenceDate);
  return {std::nullopt, std::move(copy)};
}
