// The date and work-day answers: the service turns the user's words into
// dates and ranges, and the answer is worked out here with the calendar engine
// and the work-state table.
#include "ai/service/ai_service.h"

#include "calendar/calendar_manager.h"
#include "engine/engine.h"
#include "lunar/calendar/calendar_error.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_month.h"
#include "lunar/calendar/solar.h"
#include "utils/log.h"

#include <cstdlib>

namespace {

const QString& aiDatesRangeTooLong() {
  static const QString text = QStringLiteral("日期范围过长，请缩小到十年以内。");
  return text;
}

Json aiDatesFailure(const QString& error) { return Json{{"success", false}, {"error", error}}; }

bool aiDatesSucceeded(const Json& reply) {
  return reply.is_object() && reply.contains("success") && reply["success"].is_boolean() && reply["success"].get<bool>();
}

// A date (with or without a time) read as its calendar date at local midnight.
std::optional<DateTime> aiDatesParseDay(const QString& text) {
  const std::optional<DateTime> parsed = DateTime::parseIso8601(text.trimmed());
  if (!parsed) return std::nullopt;
  return DateTime::local(parsed->year(), parsed->month(), parsed->day());
}

QString aiDatesTwo(int n) { return QString::number(n).rightJustified(2, u'0'); }

QString aiDatesDayKey(const DateTime& day) {
  return QString::number(day.year()) + aiDatesTwo(day.month()) + aiDatesTwo(day.day());
}

QString aiDatesWeekday(const DateTime& day) {
  static const char16_t* const names[] = {u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六", u"星期日"};
  return QString::fromUtf16(names[day.weekday() - 1]);
}

// "农历" + month name + "月" + day name.
QString aiDatesLunarText(const DateTime& day) {
  const Lunar lunar = Lunar::fromSolar(Solar::fromYmd(day.year(), day.month(), day.day()));
  return QStringLiteral("农历") + lunar.getMonthInChinese() + QStringLiteral("月") + lunar.getDayInChinese();
}

// An optional text field of a reply: a text, absent (or null), or the wrong kind.
std::optional<QString> aiDatesTextField(const Json& object, const char* key, bool* wrongType) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    *wrongType = true;
    return std::nullopt;
  }
  return it->get<QString>();
}

std::optional<int> aiDatesIntField(const Json& object, const char* key, bool* wrongType) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer()) {
    *wrongType = true;
    return std::nullopt;
  }
  return int(it->get<qint64>());
}

AiResult<Json> aiDatesTypeError(const QString& what) {
  return {AiError::format(QStringLiteral("TypeError: ") + what), {}};
}

// One date object of a "days-between" reply, as a local date.
AiResult<Json> aiDatesDateOf(const Json& object, DateTime* out) {
  const QString type = json::getString(object, "type");
  if (type == QLatin1String("solar")) {
    const std::optional<DateTime> day = aiDatesParseDay(json::getString(object, "value"));
    if (!day) return {AiError::format(QStringLiteral("Invalid date format: ") + json::getString(object, "value")), {}};
    *out = *day;
    return {};
  }
  if (type == QLatin1String("lunar") && object.contains("lunar") && object["lunar"].is_object()) {
    const Json& lunar = object["lunar"];
    bool wrong = false;
    const int year = aiDatesIntField(lunar, "year", &wrong).value_or(0);
    const int month = aiDatesIntField(lunar, "month", &wrong).value_or(0);
    const int day = aiDatesIntField(lunar, "day", &wrong).value_or(0);
    if (wrong) return aiDatesTypeError(QStringLiteral("lunar date fields are not integers"));
    const bool leap = lunar.contains("is_leap_month") && lunar["is_leap_month"].is_boolean() &&
                      lunar["is_leap_month"].get<bool>();
    const int engineMonth = leap ? -month : month;
    try {
      const Solar solar = Lunar::fromYmdHms(year, engineMonth, day).getSolar();
      *out = DateTime::local(solar.getYear(), solar.getMonth(), solar.getDay());
      return {};
    } catch (const CalendarError&) {
    }
    // A day past the month's end moves to its last day.
    try {
      const std::optional<LunarMonth> lunarMonth = LunarMonth::fromYm(year, engineMonth);
      const int lastDay = lunarMonth ? lunarMonth->getDayCount() : day;
      const Solar solar = Lunar::fromYmdHms(year, engineMonth, lastDay).getSolar();
      *out = DateTime::local(solar.getYear(), solar.getMonth(), solar.getDay());
      return {};
    } catch (const CalendarError& error) {
      return {AiError::format(QStringLiteral("农历日期无效，且无法自动修正: ") + error.message()), {}};
    }
  }
  return {AiError::format(QStringLiteral("未知日期类型")), {}};
}

}  // namespace

// ---- The requests: the local time and the words as typed, not wrapped

namespace {

Json aiDatesRequest(const AIService& service, const QString& text) {
  Json body = Json::object();
  body["localTime"] = service.getLocalTime();
  body["inputText"] = text;
  return body;
}

}  // namespace

void AIService::calculateDate(const QString& text, CancelToken token, QObject* context, JsonDone done) const {
  postJson(QStringLiteral("calculate-date"), aiDatesRequest(*this, text), std::move(token), context, std::move(done),
           calculateDateFromReply);
}

void AIService::daysBetweenNL(const QString& text, CancelToken token, QObject* context, JsonDone done) const {
  postJson(QStringLiteral("days-between"), aiDatesRequest(*this, text), std::move(token), context, std::move(done),
           daysBetweenFromReply);
}

void AIService::solarToLunarNL(const QString& text, CancelToken token, QObject* context, JsonDone done) const {
  postJson(QStringLiteral("solar-to-lunar"), aiDatesRequest(*this, text), std::move(token), context, std::move(done),
           solarToLunarFromReply);
}

void AIService::lunarToSolarNL(const QString& text, CancelToken token, QObject* context, JsonDone done) const {
  postJson(QStringLiteral("lunar-to-solar"), aiDatesRequest(*this, text), std::move(token), context, std::move(done),
           lunarToSolarFromReply);
}

// The readers below walk the engine's calendar when the reply comes; by then the
// AIService that asked (often a temporary) may be gone, so each keeps a copy of it.
void AIService::listSpecialWorkdaysNL(const QString& text, CancelToken token, QObject* context, JsonDone done) const {
  postJson(QStringLiteral("list-special-workdays"), aiDatesRequest(*this, text), std::move(token), context,
           std::move(done), [service = *this](const Json& reply) { return service.listSpecialWorkdaysFromReply(reply); });
}

void AIService::countWorkdaysNL(const QString& text, QObject* context, JsonDone done) const {
  postJson(QStringLiteral("count-workdays"), aiDatesRequest(*this, text), {}, context, std::move(done),
           [service = *this](const Json& reply) {
             logLine(QStringLiteral("countWorkdaysNL raw result: ") + json::dump(reply));
             return service.countWorkdaysFromReply(reply);
           });
}

// ---- Reading the replies

AiResult<Json> AIService::calculateDateFromReply(const Json& reply) {
  if (!reply.is_object() || !reply.contains("target_date") || reply["target_date"].is_null())
    return {AiError::format(QStringLiteral("未能推算出目标日期")), {}};
  const QString target = reply["target_date"].is_string() ? reply["target_date"].get<QString>() : json::dump(reply["target_date"]);
  const std::optional<DateTime> day = aiDatesParseDay(target);
  if (!day) return {AiError::format(QStringLiteral("Invalid date format: ") + target), {}};
  const QString weekday = aiDatesWeekday(*day);
  const QString lunar = aiDatesLunarText(*day);
  return {std::nullopt, Json{{"target_date", target},
                             {"weekday", weekday},
                             {"lunar", lunar},
                             {"desc", target + u' ' + weekday + QStringLiteral("（") + lunar + QStringLiteral("）")}}};
}

AiResult<Json> AIService::daysBetweenFromReply(const Json& reply) {
  logLine(QStringLiteral("daysBetweenNL result: ") + json::dump(reply));
  if (!reply.is_object() || !reply.contains("date1") || !reply["date1"].is_object() || !reply.contains("date2") ||
      !reply["date2"].is_object())
    return aiDatesTypeError(QStringLiteral("\"date1\" and \"date2\" must be objects"));
  DateTime first, second;
  if (auto r = aiDatesDateOf(reply["date1"], &first); r.error) return r;
  if (auto r = aiDatesDateOf(reply["date2"], &second); r.error) return r;
  return {std::nullopt, Json{{"success", true},
                             {"date1", reply["date1"]},
                             {"date2", reply["date2"]},
                             {"days_between", first.calendarDaysTo(second)}}};
}

AiResult<Json> AIService::solarToLunarFromReply(const Json& reply) {
  if (aiDatesSucceeded(reply)) return {std::nullopt, reply};
  if (!reply.is_object()) return {std::nullopt, aiDatesFailure(QStringLiteral("无法解析公历日期"))};
  bool wrong = false;
  const auto year = aiDatesIntField(reply, "year", &wrong);
  const auto month = aiDatesIntField(reply, "month", &wrong);
  const auto day = aiDatesIntField(reply, "day", &wrong);
  if (wrong) return aiDatesTypeError(QStringLiteral("\"year\", \"month\" and \"day\" must be integers"));
  if (!year || !month || !day) return {std::nullopt, aiDatesFailure(QStringLiteral("公历日期参数不完整"))};
  return {std::nullopt, solarToLunar(*year, *month, *day)};
}

AiResult<Json> AIService::lunarToSolarFromReply(const Json& reply) {
  if (aiDatesSucceeded(reply)) return {std::nullopt, reply};
  if (!reply.is_object()) return {std::nullopt, aiDatesFailure(QStringLiteral("无法解析农历日期"))};
  bool wrong = false;
  const auto year = aiDatesIntField(reply, "year", &wrong);
  const auto month = aiDatesIntField(reply, "month", &wrong);
  const auto day = aiDatesIntField(reply, "day", &wrong);
  if (wrong) return aiDatesTypeError(QStringLiteral("\"year\", \"month\" and \"day\" must be integers"));
  if (!year || !month || !day) return {std::nullopt, aiDatesFailure(QStringLiteral("农历日期参数不完整"))};
  const bool leap = reply.contains("is_leap_month") && reply["is_leap_month"].is_boolean() &&
                    reply["is_leap_month"].get<bool>();
  return {std::nullopt, lunarToSolar(*year, *month, *day, leap)};
}

AiResult<Json> AIService::listSpecialWorkdaysFromReply(const Json& reply) const {
  if (aiDatesSucceeded(reply)) return {std::nullopt, reply};
  if (!reply.is_array()) return {std::nullopt, aiDatesFailure(QStringLiteral("无法解析日期区间"))};
  QStringList order;                // dates in first-seen order
  QHash<QString, Json> byDate;      // the latest entry of each date
  for (const Json& range : reply) {
    if (!range.is_object()) continue;
    bool wrong = false;
    const auto start = aiDatesTextField(range, "start", &wrong);
    const auto end = aiDatesTextField(range, "end", &wrong);
    const auto holiday = aiDatesTextField(range, "holiday_date", &wrong);
    if (wrong) return aiDatesTypeError(QStringLiteral("\"start\", \"end\" and \"holiday_date\" must be texts"));
    if (!start || !end) continue;
    const Json result = listSpecialWorkdays(*start, *end, holiday);
    if (!aiDatesSucceeded(result)) return {std::nullopt, result};
    for (const Json& entry : result["workday_list"]) {
      if (!entry.is_object()) continue;
      const QString date = json::getString(entry, "date");
      if (date.isEmpty()) continue;
      if (!byDate.contains(date)) order.append(date);
      byDate.insert(date, entry);
    }
  }
  order.sort();  // "yyyy-MM-dd" texts sort as dates
  Json list = Json::array();
  for (const QString& date : order) list.push_back(byDate.value(date));
  return {std::nullopt, Json{{"success", true}, {"workday_list", list}}};
}

AiResult<Json> AIService::countWorkdaysFromReply(const Json& reply) const {
  if (aiDatesSucceeded(reply)) return {std::nullopt, reply};
  if (!reply.is_object()) return {std::nullopt, aiDatesFailure(QStringLiteral("无法解析日期范围"))};
  bool wrong = false;
  const auto start = aiDatesTextField(reply, "start", &wrong);
  const auto end = aiDatesTextField(reply, "end", &wrong);
  if (wrong) return aiDatesTypeError(QStringLiteral("\"start\" and \"end\" must be texts"));
  if (!start || !end) return {std::nullopt, aiDatesFailure(QStringLiteral("无法解析日期范围"))};
  return {std::nullopt, countWorkdays(*start, *end)};
}

// ---- The local answers

Json AIService::solarToLunar(int year, int month, int day) {
  const DateTime date = DateTime::local(year, month, day);  // overflow carries, as date arithmetic does
  const std::optional<Json> info = CalendarManager::getLunarInfo(date);
  if (!info) return aiDatesFailure(QStringLiteral("日期超出农历可换算的范围"));
  Json out{{"success", true}};
  for (auto& [key, value] : info->items()) out[key] = value;
  return out;
}

Json AIService::lunarToSolar(int year, int month, int day, bool isLeapMonth) {
  try {
    const Solar solar = Lunar::fromYmdHms(year, isLeapMonth ? -month : month, day).getSolar();
    const QString dateText = QString::number(solar.getYear()).rightJustified(4, u'0') + u'-' +
                             aiDatesTwo(solar.getMonth()) + u'-' + aiDatesTwo(solar.getDay());
    return Json{{"success", true},
                {"lunar", Json{{"year", year}, {"month", month}, {"day", day}, {"is_leap_month", isLeapMonth}}},
                {"solar", Json{{"year", solar.getYear()},
                               {"month", solar.getMonth()},
                               {"day", solar.getDay()},
                               {"date_str", dateText}}},
                {"week", CalendarManager::getWeek(solar.getYear(), solar.getMonth(), solar.getDay())}};
  } catch (const CalendarError& error) {
    return aiDatesFailure(error.message());
  }
}

Json AIService::listSpecialWorkdays(const QString& start, const QString& end,
                                    const std::optional<QString>& holidayDate) const {
  const std::optional<DateTime> first = aiDatesParseDay(start);
  const std::optional<DateTime> last = aiDatesParseDay(end);
  if (!first || !last) return aiDatesFailure(QStringLiteral("日期格式错误"));
  const std::optional<DateTime> holiday = holidayDate ? aiDatesParseDay(*holidayDate) : std::nullopt;
  if (first->calendarDaysTo(*last) + 1 > maxWalkDays) return aiDatesFailure(aiDatesRangeTooLong());
  CalendarManager& calendar = _engine.get<CalendarManager>();
  Json list = Json::array();
  // Calendar days, never 24-hour steps: a daylight-saving change must not skip or repeat a day.
  for (DateTime day = *first; !day.isAfter(*last); day = day.addDays(1)) {
    const QString state = calendar.getWorkState(day.year(), day.month(), day.day());
    if (state.isEmpty()) continue;
    const bool makeup = state == QStringLiteral("班");
    if (makeup && holiday && !_isMakeupDayForHoliday(day, *holiday)) continue;
    list.push_back(Json{{"date", QString::number(day.year()) + u'-' + aiDatesTwo(day.month()) + u'-' + aiDatesTwo(day.day())},
                        {"work_state", state},
                        {"desc", makeup ? QStringLiteral("法定调休上班") : QStringLiteral("法定节假日")}});
  }
  return Json{{"success", true}, {"workday_list", list}};
}

bool AIService::_isMakeupDayForHoliday(const DateTime& day, const DateTime& holidayDate) const {
  CalendarManager& calendar = _engine.get<CalendarManager>();
  const auto isRest = [&calendar](const DateTime& d) {
    return calendar.getWorkState(d.year(), d.month(), d.day()) == QStringLiteral("休");
  };
  std::optional<DateTime> anchor;
  if (const std::optional<QString> key = CalendarManager::getMakeupHolidayDate(aiDatesDayKey(day)); key && key->size() == 8)
    anchor = DateTime::local(key->left(4).toInt(), key->mid(4, 2).toInt(), key->mid(6, 2).toInt());
  if (!anchor) {
    std::optional<int> after, before;
    for (int n = 1; n <= 30 && !after; ++n)
      if (isRest(day.addDays(n))) after = n;
    for (int n = 1; n <= 30 && !before; ++n)
      if (isRest(day.addDays(-n))) before = n;
    if (!after && !before) return true;
    if (after && (!before || *after <= *before)) anchor = day.addDays(*after);
    else anchor = day.addDays(-*before);
  }
  DateTime blockStart = *anchor, blockEnd = *anchor;
  while (isRest(blockStart.addDays(-1))) blockStart = blockStart.addDays(-1);
  while (isRest(blockEnd.addDays(1))) blockEnd = blockEnd.addDays(1);
  const DateTime target = DateTime::local(holidayDate.year(), holidayDate.month(), holidayDate.day());
  return !target.isBefore(blockStart) && !target.isAfter(blockEnd);
}

Json AIService::countWorkdays(const QString& start, const QString& end) const {
  const std::optional<DateTime> first = aiDatesParseDay(start);
  const std::optional<DateTime> last = aiDatesParseDay(end);
  if (!first || !last) return aiDatesFailure(QStringLiteral("日期格式错误"));
  const qint64 difference = first->calendarDaysTo(*last);
  if (std::llabs(difference) + 1 > maxWalkDays) return aiDatesFailure(aiDatesRangeTooLong());
  const std::optional<PassedWorkdays> counts =
      _engine.get<CalendarManager>().getPassedWorkdays(first->year(), first->month(), first->day(), int(difference));
  if (!counts) return aiDatesFailure(QStringLiteral("日期格式错误"));
  Json out{{"success", true}};
  const Json map = counts->toMap();
  for (const auto& [key, value] : map.items()) out[key] = value;
  return out;
}
