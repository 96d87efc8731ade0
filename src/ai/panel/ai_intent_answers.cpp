#include "ai/panel/ai_intent_answers.h"

#include "ai/service/ai_service.h"
#include "ai/panel/ai_panel_texts.h"
#include "calendar/event/calendar_event.h"
#include "days_matter/special_event_entries.h"
#include "utils/ecma_regex.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString answerText(const char* text) { return QString::fromUtf8(text); }

QString answerValue(const Json& map, const char* key) {
  return map.is_object() && map.contains(key) ? AIPanelTexts::textOf(map[key]) : QString();
}

bool answerHas(const Json& map, const char* key) { return map.is_object() && map.contains(key); }

bool answerSucceeded(const Json& result) {
  return result.is_object() && result.contains("success") && result["success"].is_boolean() &&
         result["success"].get<bool>();
}

AIIntentAnswers::ToolAnswer answerFailure(const Json& result, const char* fallback) {
  const QString error = answerHas(result, "error") && result["error"].is_string() ? result["error"].get<QString>()
                                                                                  : QString();
  return {error.isEmpty() ? answerText(fallback) : error, {}, Json::object()};
}

AIIntentAnswers::ToolAnswer answerToCalculator(QString text) {
  return {std::move(text), QStringLiteral("date_calc"), Json::object()};
}

}  // namespace

// ---- Notes

QString AIIntentAnswers::escapeHtml(const QString& text) {
  QString out = text;
  out.replace(u'&', QLatin1String("&amp;"));
  out.replace(u'<', QLatin1String("&lt;"));
  out.replace(u'>', QLatin1String("&gt;"));
  return out;
}

QString AIIntentAnswers::plainTextToNoteHtml(const QString& text) {
  static const QRegularExpression blankLine(QStringLiteral("\n\\s*\n"));
  QString out;
  for (const QString& part : text.split(blankLine)) {
    const QString paragraph = part.trimmed();
    if (paragraph.isEmpty()) continue;
    out += QLatin1String("<p>") + escapeHtml(paragraph).replace(u'\n', QLatin1String("<br>")) + QLatin1String("</p>");
  }
  return out.isEmpty() ? QStringLiteral("<p><br></p>") : out;
}

// ---- Records

QString AIIntentAnswers::normalizeToken(const QString& text) {
  static const QRegularExpression blanks = EcmaRegex::compile(u"\\s");
  static const QRegularExpression marks(QString::fromUtf8("[，,。.:：;；!！?？、/\\\\_\\-]"));
  return text.toLower().remove(blanks).remove(marks);
}

QString AIIntentAnswers::matchRecordCategoryName(const QString& name, const QStringList& categoryNames) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || categoryNames.isEmpty()) return trimmed;
  const QString wanted = normalizeToken(trimmed);
  QStringList normalized;
  normalized.reserve(categoryNames.size());
  for (const QString& c : categoryNames) normalized << normalizeToken(c);
  for (qsizetype i = 0; i < categoryNames.size(); ++i)
    if (normalized[i] == wanted) return categoryNames[i];
  for (qsizetype i = 0; i < categoryNames.size(); ++i)
    if (normalized[i].contains(wanted) || wanted.contains(normalized[i])) return categoryNames[i];
  return trimmed;
}

std::optional<DateTime> AIIntentAnswers::recordTime(const QString& text) {
  const std::optional<DateTime> parsed = DateTime::parseIso8601(text.trimmed());
  if (!parsed) return std::nullopt;
  // An instant given with a zone is when it happened here.
  return parsed->isUtc() ? parsed->toLocal() : *parsed;
}

AIIntentAnswers::RecordDrafts AIIntentAnswers::buildRecordDrafts(const Json& reply, const QStringList& categoryNames,
                                                                 const DateTime& now) {
  const Json candidates = AIService::readRecordDrafts(reply);
  if (candidates.empty()) return {{}, answerText("没有识别到追踪分类，请补充记录对象后再试。")};
  RecordDrafts out;
  const DateTime here = now.isUtc() ? now.toLocal() : now;
  for (const Json& c : candidates) {
    const QString name = answerValue(c, "name").trimmed();
    if (name.isEmpty()) continue;
    const DateTime at = recordTime(answerValue(c, "record_at")).value_or(here);
    RecordItem draft;
    draft.name = matchRecordCategoryName(name, categoryNames);
    draft.type = answerValue(c, "type").trimmed();
    draft.desc = answerValue(c, "desc").trimmed();
    draft.value = answerValue(c, "value").trimmed();
    draft.unit = answerValue(c, "unit").trimmed();
    draft.year = at.year();
    draft.month = at.month();
    draft.day = at.day();
    draft.hour = at.hour();
    draft.minute = at.minute();
    out.drafts << draft;
  }
  if (out.drafts.isEmpty()) out.refusal = answerText("没有识别到有效的追踪记录。");
  return out;
}

// ---- Checklists

std::optional<TodoItem> AIIntentAnswers::parseChecklistReply(const QString& replyText) {
  const std::optional<Json> parsed = json::parse(AIService::extractJsonContent(replyText));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& reply = *parsed;
  if (reply.contains("title") && !reply["title"].is_string()) return std::nullopt;
  if (reply.contains("checklist")) {
    if (!reply["checklist"].is_array()) return std::nullopt;
    for (const Json& step : reply["checklist"])
      if (!step.is_object() || (step.contains("content") && !step["content"].is_string())) return std::nullopt;
  }
  return AIService::parseGenerateChecklist(reply);
}

// ---- Date tools

AIIntentAnswers::ToolAnswer AIIntentAnswers::calculateDateAnswer(const Json& result) {
  const QString desc = answerValue(result, "desc");
  if (desc.isEmpty()) return {answerText("未能推算出日期信息。"), {}, Json::object()};
  return answerToCalculator(desc);
}

AIIntentAnswers::ToolAnswer AIIntentAnswers::daysBetweenAnswer(const Json& result) {
  if (!answerSucceeded(result)) return answerFailure(result, "计算失败");
  return answerToCalculator(answerValue(result.value("date1", Json()), "value") + answerText(" 到 ") +
                            answerValue(result.value("date2", Json()), "value") + answerText(" 相差 ") +
                            answerValue(result, "days_between") + answerText(" 天。"));
}

AIIntentAnswers::ToolAnswer AIIntentAnswers::solarToLunarAnswer(const Json& result) {
  if (!answerSucceeded(result)) return answerFailure(result, "转换失败");
  const Json lunar = result.value("lunar", Json::object());
  const bool leap = lunar.is_object() && lunar.contains("is_leap_month") && lunar["is_leap_month"].is_boolean() &&
                    lunar["is_leap_month"].get<bool>();
  return answerToCalculator(answerValue(lunar, "month_cn") + answerText("月") + (leap ? answerText("(闰月)") : QString()) +
                            answerValue(lunar, "day_cn") + u' ' + answerValue(lunar, "gan_zhi_year") +
                            answerValue(lunar, "zodiac") + answerText("年"));
}

AIIntentAnswers::ToolAnswer AIIntentAnswers::lunarToSolarAnswer(const Json& result) {
  if (!answerSucceeded(result)) return answerFailure(result, "转换失败");
  const Json solar = result.value("solar", Json::object());
  return answerToCalculator(answerValue(solar, "year") + answerText("年") + answerValue(solar, "month") +
                            answerText("月") + answerValue(solar, "day") + answerText("日 ") +
                            answerValue(result, "week"));
}

AIIntentAnswers::ToolAnswer AIIntentAnswers::specialWorkdaysAnswer(const Json& result) {
  if (!answerSucceeded(result)) return answerFailure(result, "查询失败");
  QString text;
  if (const auto list = result.find("workday_list"); list != result.end() && list->is_array())
    for (const Json& entry : *list)
      if (answerValue(entry, "work_state") == answerText("班")) text += QStringLiteral("- ") + answerValue(entry, "date") + u'\n';
  if (text.isEmpty()) return {answerText("该节假日前后没有需要补班的调休上班日。"), {}, Json::object()};
  return {answerText("调休上班日（需要补班）：\n") + text, QStringLiteral("holiday"), Json{{"tab", 2}}};
}

AIIntentAnswers::ToolAnswer AIIntentAnswers::countWorkdaysAnswer(const Json& result) {
  if (!answerSucceeded(result)) return answerFailure(result, "统计失败");
  QString text = answerText("统计结果：\n");
  static const std::pair<const char*, const char*> lines[] = {{"workday_count", "工作日："},
                                                              {"weekend_count", "普通周末："},
                                                              {"holiday_count", "法定节假日："},
                                                              {"makeup_workday_count", "调休上班日："},
                                                              {"total_days", "总计："}};
  for (const auto& [key, label] : lines)
    if (answerHas(result, key)) text += answerText(label) + answerValue(result, key) + answerText(" 天\n");
  return answerToCalculator(text);
}

// ---- Courses

QString AIIntentAnswers::courseOperationLabel(const QString& operation) {
  static const QHash<QString, QString> labels = {
      {QStringLiteral("create_timetable"), answerText("创建课程表")},
      {QStringLiteral("update_timetable"), answerText("修改课程表")},
      {QStringLiteral("delete_timetable"), answerText("删除课程表及其全部课程")},
      {QStringLiteral("create_course"), answerText("添加课程")},
      {QStringLiteral("update_course"), answerText("修改课程")},
      {QStringLiteral("delete_course"), answerText("删除整门课程")},
      {QStringLiteral("adjust_course_occurrence"), answerText("调整课程")},
      {QStringLiteral("delete_course_exception"), answerText("恢复原排课")}};
  return labels.value(operation);
}

namespace {

void courseItemLines(const Json& item, QStringList& lines) {
  const auto has = [&item](const char* key) { return answerHas(item, key); };
  const auto v = [&item](const char* key) { return answerValue(item, key); };
  if (has("name")) lines << QStringLiteral("**") + v("name") + QStringLiteral("**");
  if (has("date"))
    lines << v("date") + answerText(" · 第") + v("week") + answerText("周 · 第") + v("start_period") + answerText("–") +
                 v("end_period") + answerText("节");
  if (has("has_time") && item["has_time"].is_boolean() && !item["has_time"].get<bool>()) lines << answerText("尚未设置节次时间");
  if (has("start")) lines << v("start").mid(11, 5) + answerText("–") + v("end").mid(11, 5);
  static const std::pair<const char*, const char*> labelled[] = {
      {"teacher", "教师"}, {"default_location", "教室"}, {"location", "教室"}, {"notes", "备注"}};
  for (const auto& [key, label] : labelled)
    if (has(key) && !v(key).isEmpty()) lines << answerText(label) + answerText("：") + v(key);
  if (has("term_start"))
    lines << v("term_start") + answerText(" 至 ") + v("term_end") + answerText(" · ") + v("total_weeks") +
                 answerText("周 · ") + v("timezone");
  if (has("periods") && item["periods"].is_array())
    for (const Json& p : item["periods"]) {
      const QString start = answerValue(p, "start");
      lines << answerValue(p, "name") + answerText("：") +
                   (start.isEmpty() ? answerText("未设置时间") : start + answerText("–") + answerValue(p, "end"));
    }
  if (has("enabled"))
    lines << answerText("状态：") +
                 (item["enabled"].is_boolean() && item["enabled"].get<bool>() ? answerText("启用") : answerText("停用"));
  if (has("meetings") && item["meetings"].is_array()) {
    static const QStringList days = answerText("一 二 三 四 五 六 日").split(u' ');
    for (const Json& m : item["meetings"]) {
      const auto weekday = json::optInt(m, "weekday");
      QStringList weeks;
      const QString mask = answerValue(m, "week_mask");
      for (qsizetype i = 0; i < mask.size(); ++i)
        if (mask[i] == u'1') weeks << QString::number(i + 1);
      QString line = answerText("周") + (weekday && *weekday >= 1 && *weekday <= 7 ? days[*weekday - 1] : QString()) +
                     answerText(" 第") + answerValue(m, "start_period") + answerText("–") + answerValue(m, "end_period") +
                     answerText("节 · 第") + weeks.join(answerText("、")) + answerText("周");
      const QString location = answerValue(m, "location");
      if (!location.isEmpty()) line += answerText(" · ") + location;
      lines << line;
    }
  }
  if (has("reminders_minutes_before")) {
    QStringList minutes;
    if (item["reminders_minutes_before"].is_array())
      for (const Json& m : item["reminders_minutes_before"]) minutes << AIPanelTexts::textOf(m);
    lines << answerText("提醒：") +
                 (minutes.isEmpty() ? answerText("无")
                                    : answerText("提前 ") + minutes.join(answerText("、")) + answerText(" 分钟"));
  }
  if (has("skip_holidays"))
    lines << answerText("法定节假日：") + (item["skip_holidays"].is_boolean() && item["skip_holidays"].get<bool>()
                                              ? answerText("智能跳过")
                                              : answerText("保留课程"));
  if (has("original_date") && has("action")) {
    lines << answerText("原上课日：") + v("original_date") + answerText(" · ") +
                 (v("action") == QLatin1String("cancel") ? answerText("停课记录") : answerText("调课记录"));
    if (has("target_date")) lines << answerText("调整后：") + v("target_date");
  }
}

}  // namespace

QString describeCourseResult(const Json& result) {
  QStringList lines;
  bool listed = false;
  for (const char* key : {"occurrences", "courses", "timetables", "exceptions"}) {
    if (!answerHas(result, key)) continue;
    // The first listing present decides; one that is no list gives way to the single item.
    const Json& list = result[key];
    listed = list.is_array();
    if (list.is_array()) {
      if (list.empty()) return answerText("没有找到符合条件的课程或课表记录。");
      int n = 0;
      for (const Json& item : list) {
        lines << QString::number(++n) + u'.';
        courseItemLines(item, lines);
        lines << QString();
      }
    }
    break;
  }
  if (!listed)
    for (const char* key : {"course", "timetable", "occurrence", "exception"}) {
      if (!answerHas(result, key)) continue;
      if (result[key].is_object()) courseItemLines(result[key], lines);
      break;
    }
  if (answerHas(result, "deleted_course_count"))
    lines << answerText("将一并删除 ") + answerValue(result, "deleted_course_count") + answerText(" 门课程及 ") +
                 answerValue(result, "deleted_exception_count") + answerText(" 条调课/停课记录。");
  if (answerHas(result, "adjustment") && result["adjustment"].is_object()) {
    const Json& a = result["adjustment"];
    static const QHash<QString, QString> scopes = {{QStringLiteral("occurrence"), answerText("仅这一次")},
                                                   {QStringLiteral("future"), answerText("本次及以后")},
                                                   {QStringLiteral("wholeCourse"), answerText("整门课程")}};
    static const QHash<QString, QString> actions = {{QStringLiteral("cancel"), answerText("停课")},
                                                    {QStringLiteral("reschedule"), answerText("调课")},
                                                    {QStringLiteral("override"), answerText("修改课堂信息")}};
    const QString scope = answerValue(a, "scope");
    const QString action = answerValue(a, "action");
    lines << answerText("范围：") + scopes.value(scope, scope);
    lines << answerText("操作：") + actions.value(action, action);
    if (answerHas(a, "target_date")) lines << answerText("改到 ") + answerValue(a, "target_date");
    if (answerHas(a, "target_start_period"))
      lines << answerText("第") + answerValue(a, "target_start_period") + answerText("–") +
                   (answerHas(a, "target_end_period") ? answerValue(a, "target_end_period")
                                                       : answerValue(a, "target_start_period")) +
                   answerText("节");
    if (answerHas(a, "target_location")) lines << answerText("教室：") + answerValue(a, "target_location");
  }
  return lines.join(QStringLiteral("\n\n"));
}

// ---- Special days

Json AIIntentAnswers::specialDayItems(const QList<std::shared_ptr<CalendarEvent>>& events, const QString& action,
                                      const CalendarManager& calendar, int currentYear) {
  const QString wanted = action == QLatin1String("query_birthday")      ? QStringLiteral("birthday")
                         : action == QLatin1String("query_anniversary") ? QStringLiteral("anniversary")
                                                                        : QStringLiteral("countdown");
  struct Item {
    Json map;
    qint64 days;
  };
  std::vector<Item> items;
  for (const auto& event : events) {
    if (!event) continue;
    const CalendarEvent& e = *event;
    if (e.deletedAt() || !e.specialData || e.specialData->type == SpecialEventType::none) continue;
    const SpecialEventData& data = *e.specialData;
    const QString kind = data.type == SpecialEventType::birthday      ? QStringLiteral("birthday")
                         : data.type == SpecialEventType::anniversary ? QStringLiteral("anniversary")
                                                                      : QStringLiteral("countdown");
    if (kind != wanted) continue;
    Json m = Json::object();
    m["id"] = e.id;
    m["title"] = e.title;
    m["special_type"] = kind;
    m["start_date"] = e.start ? e.start->toIso8601() : QString();
    m["is_lunar"] = data.isLunar;
    m["is_leap_month"] = data.isLeapMonth;
    const bool birthYearUsable = data.originYear >= 1901 && data.originYear <= currentYear;
    m["origin_year"] = kind == QLatin1String("birthday") && !birthYearUsable ? 0 : data.originYear;
    m["lunar_month"] = data.lunarMonth ? Json(*data.lunarMonth) : Json(nullptr);
    m["lunar_day"] = data.lunarDay ? Json(*data.lunarDay) : Json(nullptr);
    qint64 days = 999999;
    if (kind == QLatin1String("birthday")) {
      if (const auto entry = SpecialEventEntries::getBirthdayEntry(calendar, e)) {
        m["next_occurrence"] = AIPanelTexts::formatYmd(entry->upcomingDate);
        m["days_remaining"] = days = entry->daysUntil;
        m["next_age"] = entry->turningAge;
      }
    } else {
      const auto entry = kind == QLatin1String("anniversary") ? SpecialEventEntries::getAnniversaryEntry(calendar, e)
                                                              : SpecialEventEntries::getCountdownEntry(calendar, e);
      if (entry) {
        m["next_occurrence"] = AIPanelTexts::formatYmd(entry->targetDate);
        m["days_remaining"] = days = entry->daysUntil;
        if (kind == QLatin1String("anniversary")) m["next_years"] = entry->yearsCount;
      }
    }
    items.push_back({std::move(m), days});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.days < b.days; });
  Json out = Json::array();
  for (Item& i : items) out.push_back(std::move(i.map));
  return out;
}
