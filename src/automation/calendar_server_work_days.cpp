// The calendar and work-day methods of the automation server.

#include "automation/calendar_server.h"

#include "calendar/calendar_manager.h"
#include "engine/engine.h"
#include "lunar/calendar/calendar_error.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using Server = CalendarServer;

struct WorkDay {
  qint64 year = 0;
  int month = 0;
  int day = 0;
  qint64 number = 0;  // DateTime::daysFromCivil
  qint64 timeOfDay = 0;  // microseconds after midnight, as written (0 for a date alone)
};

WorkDay dayOf(qint64 year, int month, int day) { return WorkDay{year, month, day, DateTime::daysFromCivil(year, month, day)}; }

// The calendar date a date param names, as written: a time and a zone
// designator after it do not move it to another day.
std::optional<WorkDay> writtenDay(const Json& value) {
  const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
  if (!DateTime::parseIso8601(text)) return std::nullopt;
  qsizetype cut = text.size();
  for (qsizetype i = 1; i < text.size(); ++i) {
    if (text[i] == u'T' || text[i] == u't' || text[i] == u' ') {
      cut = i;
      break;
    }
  }
  const auto date = DateTime::parseIso8601(text.left(cut));
  if (!date) return std::nullopt;
  WorkDay day = dayOf(date->year(), date->month(), date->day());
  if (cut < text.size()) {
    // The time of day as written: a zone designator after it is left unapplied, as for the date.
    static const QRegularExpression zone(QStringLiteral("(?:[Zz]|\\s*[+-]\\d\\d(?::?\\d\\d)?)$"));
    QString time = text.mid(cut + 1).trimmed();
    time.remove(zone);
    const QString written = text.left(cut) + u'T' + time;
    if (const auto wall = DateTime::parseIso8601(written))
      day.timeOfDay = ((qint64(wall->hour()) * 60 + wall->minute()) * 60 + wall->second()) * 1000000 +
                      qint64(wall->millisecond()) * 1000 + wall->microsecond();
  }
  return day;
}

// "start" and "end" of the range methods, or the failure reply.
struct Range {
  WorkDay start, end;
  std::optional<Json> failure;
};
Range rangeOf(const Json& params) {
  if (!Automation::present(params, "start") || !Automation::present(params, "end"))
    return Range{{}, {}, Automation::failure(QStringLiteral("请传递 start 和 end 参数"))};
  const auto start = writtenDay(params["start"]);
  const auto end = writtenDay(params["end"]);
  if (!start || !end) return Range{{}, {}, Automation::failure(QStringLiteral("日期格式错误"))};
  return Range{*start, *end, std::nullopt};
}

// A number param by its text form as a decimal integer; none when absent or not one.
std::optional<int> intParam(const Json& params, const char* key) {
  if (!Automation::present(params, key)) return std::nullopt;
  const auto text = Automation::textForm(params[key]);
  if (!text) return std::nullopt;
  bool ok = false;
  const int value = text->toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

Json CalendarServer::_workStateJson(Engine& engine, qint64 year, int month, int day) {
  const QString state = year >= 1900 && year <= 2100
                            ? engine.get<CalendarManager>().getWorkState(int(year), month, day)
                            : QString();
  const bool rest = state == QStringLiteral("休");
  const bool work = state == QStringLiteral("班");
  const char* type = rest ? "holiday" : work ? "adjusted_workday" : "normal";
  return Json{{"success", true},
              {"date", Automation::isoDate(year, month, day).toStdString()},
              {"work_state", state.toStdString()},
              {"desc", rest ? "法定节假日" : work ? "法定调休上班" : "普通日期"},
              {"type", type},
              {"state", type},
              {"name", state.toStdString()},
              {"is_special", rest || work},
              {"is_holiday", rest},
              {"is_adjusted_workday", work}};
}

Json CalendarServer::handleGetWorkState(Engine& engine, const Json& params) {
  if (!Automation::present(params, "date")) return Automation::failure(QStringLiteral("请传递 date 参数"));
  const auto day = writtenDay(params["date"]);
  if (!day) return Automation::failure(QStringLiteral("日期格式错误"));
  return _workStateJson(engine, day->year, day->month, day->day);
}

Json CalendarServer::handleListSpecialWorkdays(Engine& engine, const Json& params) {
  const Range range = rangeOf(params);
  if (range.failure) return *range.failure;
  const WorkDay start = range.start, end = range.end;
  // The range runs from the start a day at a time while the value is not after the
  // end: a start later in the day than the end leaves the end's day out.
  const qint64 last = end.number - (start.timeOfDay > end.timeOfDay ? 1 : 0);
  // Only the table's days can be special: walk them, not the range.
  std::vector<WorkDay> days;
  for (const auto& [key, mark] : engine.get<CalendarManager>().workStateEntries()) {
    const WorkDay day = dayOf(key.left(4).toInt(), key.mid(4, 2).toInt(), key.mid(6, 2).toInt());
    if (day.number >= start.number && day.number <= last) days.push_back(day);
  }
  std::sort(days.begin(), days.end(), [](const WorkDay& a, const WorkDay& b) { return a.number < b.number; });
  Json list = Json::array();
  for (const WorkDay& day : days) {
    Json record = _workStateJson(engine, day.year, day.month, day.day);
    if (!record["is_special"].get<bool>()) continue;
    record.erase("success");
    list.push_back(std::move(record));
  }
  return Json{{"success", true}, {"workday_list", std::move(list)}};
}

Json CalendarServer::handleCountWorkdays(Engine& engine, const Json& params) {
  const Range range = rangeOf(params);
  if (range.failure) return *range.failure;
  const WorkDay start = range.start, end = range.end;
  // Counted by arithmetic over calendar days, both ends included.
  const PassedWorkdays counts = engine.get<CalendarManager>().countWorkdaysBetween(start.number, end.number);
  return Json{{"success", true},
              {"workday_count", counts.workdayCount},
              {"weekend_count", counts.weekendCount},
              {"holiday_count", counts.holidayCount},
              {"makeup_workday_count", counts.makeupWorkdayCount},
              {"total_days", counts.totalDays},
              {"workday", counts.workdayCount},
              {"weekday", counts.weekendCount},
              {"holiday", counts.holidayCount},
              {"banday", counts.makeupWorkdayCount}};
}

Json CalendarServer::handleSolarToLunar(Engine& engine, const Json& params) {
  // A value that does not read as an integer (2025.0, "abc") counts as missing.
  const auto y = intParam(params, "year"), m = intParam(params, "month"), d = intParam(params, "day");
  const int given = int(y.has_value()) + int(m.has_value()) + int(d.has_value());
  int year = 0, month = 0, day = 0;
  if (given == 0) {
    const DateTime today = DateTime::now(engine.clock());
    year = today.year();
    month = today.month();
    day = today.day();
  } else if (given < 3) {
    return Automation::failure(QStringLiteral("请传递 year, month, day 参数，或全部不传表示今天"));
  } else {
    // Out of range, the month and the day roll over as date arithmetic does:
    // month 13 is January of the next year, day 0 the last day of the month before.
    const qint64 months = qint64(*y) * 12 + (*m - 1);
    const qint64 first = DateTime::daysFromCivil(months >= 0 ? months / 12 : (months - 11) / 12,
                                                 int(((months % 12) + 12) % 12) + 1, 1);
    const DateTime::Civil rolled = DateTime::civilFromDays(first + (*d - 1));
    if (rolled.year < 1 || rolled.year > 9999) return Automation::failure(QStringLiteral("日期格式错误"));
    year = int(rolled.year);
    month = rolled.month;
    day = rolled.day;
  }
  const auto info = CalendarManager::getLunarInfo(year, month, day);
  if (!info) return Automation::failure(QStringLiteral("无法换算该日期的农历：") + Automation::isoDate(year, month, day));
  Json reply{{"success", true}};
  for (auto it = info->begin(); it != info->end(); ++it) reply[it.key()] = it.value();
  return reply;
}

Json CalendarServer::handleLunarToSolar(Engine&, const Json& params) {
  const auto year = intParam(params, "year"), month = intParam(params, "month"), day = intParam(params, "day");
  if (!year || !month || !day) return Automation::failure(QStringLiteral("请传递 year, month, day 参数"));
  const Json& leapValue = params.contains("is_leap_month") ? params["is_leap_month"] : Json();
  const bool leap = (leapValue.is_boolean() && leapValue.get<bool>()) || (leapValue.is_string() && leapValue == "true");
  try {
    const Lunar lunar = Lunar::fromYmdHms(*year, leap ? -*month : *month, *day, 0);
    const Solar& solar = lunar.getSolar();
    return Json{{"success", true},
                {"lunar", Json{{"year", *year}, {"month", *month}, {"day", *day}, {"is_leap_month", leap}}},
                {"solar", Json{{"year", solar.getYear()},
                               {"month", solar.getMonth()},
                               {"day", solar.getDay()},
                               {"date_str", Automation::isoDate(solar.getYear(), solar.getMonth(), solar.getDay()).toStdString()}}},
                {"week", CalendarManager::getWeek(solar.getYear(), solar.getMonth(), solar.getDay()).toStdString()}};
  } catch (const CalendarError& error) {
    return Automation::failure(error.message());
  } catch (const std::exception& error) {
    return Automation::failure(QString::fromUtf8(error.what()));
  }
}
