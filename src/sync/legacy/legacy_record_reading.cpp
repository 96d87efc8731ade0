#include "sync/legacy/legacy_record_reading.h"

#include "calendar/event/lunar_helper.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

qint64 legacyFloorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
qint64 legacyFloorMod(qint64 a, qint64 b) { return a - legacyFloorDiv(a, b) * b; }

// Optional sign and decimal digits, nothing else.
std::optional<qint64> legacyParseDecimal(QStringView text) {
  if (text.isEmpty()) return std::nullopt;
  qsizetype i = 0;
  if (text[0] == u'-' || text[0] == u'+') i = 1;
  if (i == text.size()) return std::nullopt;
  for (qsizetype k = i; k < text.size(); ++k)
    if (text[k] < u'0' || text[k] > u'9') return std::nullopt;
  bool ok = false;
  const qint64 v = text.toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

int legacyClampToInt(qint64 v) {
  return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void legacyAddMonthDay(QList<int>& days, qint64 day) {
  if (day == 0 || day > 31 || day < -31) return;
  if (!days.contains(int(day))) days << int(day);
}

void legacyAddMonthDaysOfList(QList<int>& days, const Json& list) {
  for (const Json& e : list) {
    if (e.is_number_integer()) {
      if (const auto v = legacy::readInt(e)) legacyAddMonthDay(days, *v);
    } else if (e.is_number_float()) {
      const double r = e.get<double>();
      if (std::isfinite(r) && std::abs(r) < 1e9) legacyAddMonthDay(days, qint64(std::round(r)));
    } else if (const auto v = legacyParseDecimal(legacy::textForm(e))) {
      legacyAddMonthDay(days, *v);
    }
  }
}

Json legacyMember(const Json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  return it == record.end() ? Json(nullptr) : *it;
}

}  // namespace

namespace legacy {

std::optional<qint64> readInt(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<quint64>();
    if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(u);
  }
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_null()) return std::nullopt;
  return legacyParseDecimal(textForm(value));
}

qint64 readInt(const Json& record, const char* key, qint64 fallback) {
  return readInt(legacyMember(record, key)).value_or(fallback);
}

bool readFlag(const Json& record, const char* key) {
  const Json v = legacyMember(record, key);
  if (v.is_boolean()) return v.get<bool>();
  return v.is_number_integer() && readInt(v) == 1;
}

QString textForm(const Json& value) {
  if (value.is_string()) return json::toQ(value.get<std::string>());
  return json::dump(value);
}

std::optional<QString> readText(const Json& record, const char* key) {
  const Json v = legacyMember(record, key);
  if (v.is_null()) return std::nullopt;
  return textForm(v);
}

std::optional<DateTime> wallClock(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second,
                                  qint64 millisecond) {
  // Far beyond any calendar; below it every sum here stays exact.
  constexpr qint64 kPartLimit = 1'000'000'000'000LL;
  for (const qint64 v : {year, month, day, hour, minute, second, millisecond})
    if (v > kPartLimit || v < -kPartLimit) return std::nullopt;
  const qint64 monthIndex = month - 1;
  const qint64 y = year + legacyFloorDiv(monthIndex, 12);
  const int m = int(legacyFloorMod(monthIndex, 12)) + 1;
  const qint64 clockMs = millisecond + 1000 * (second + 60 * (minute + 60 * hour));
  const qint64 days = DateTime::daysFromCivil(y, m, 1) + (day - 1) + legacyFloorDiv(clockMs, 86'400'000);
  const DateTime::Civil civil = DateTime::civilFromDays(days);
  if (civil.year < 1 || civil.year > 9999) return std::nullopt;
  const qint64 ms = legacyFloorMod(clockMs, 86'400'000);
  return DateTime::local(int(civil.year), civil.month, civil.day, int(ms / 3'600'000), int(ms / 60'000 % 60),
                         int(ms / 1000 % 60), int(ms % 1000));
}

std::optional<DateTime> fromSeconds(qint64 seconds) {
  // 9999-12-31T23:59:59Z.
  constexpr qint64 kLastSecond = 253'402'300'799LL;
  if (seconds <= 0 || seconds > kLastSecond) return std::nullopt;
  return DateTime::fromMillis(seconds * 1000, DateTimeKind::local);
}

std::optional<QList<DateTime>> readExcludedDates(const Json& record) {
  const QString text = readText(record, "exclude_date").value_or(QString());
  if (text.isEmpty()) return std::nullopt;
  QList<DateTime> dates;
  for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
    if (piece.size() != 8) continue;
    const auto y = legacyParseDecimal(QStringView(piece).mid(0, 4));
    const auto m = legacyParseDecimal(QStringView(piece).mid(4, 2));
    const auto d = legacyParseDecimal(QStringView(piece).mid(6, 2));
    if (!y || !m || !d) continue;
    if (const auto date = wallClock(*y, *m, *d)) dates << *date;
  }
  return dates;
}

std::optional<Json> decodeObject(const Json& value) {
  if (value.is_object()) return value;
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
  auto parsed = json::parse(std::string_view(value.get_ref<const std::string&>()));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

std::optional<Json> eventSyncExtension(const Json& record) {
  std::optional<Json> ext = decodeObject(legacyMember(record, "ext_data"));
  if (!ext) return std::nullopt;
  if (const auto it = ext->find("specialData"); it != ext->end())
    if (auto data = decodeObject(*it)) *it = std::move(*data);
  return ext;
}

// ---- repeat rule

QList<int> parseLegacyMonthDays(const Json& value) {
  QList<int> days;
  if (value.is_null()) return days;
  if (value.is_number_integer()) {
    if (const auto v = readInt(value)) legacyAddMonthDay(days, *v);
    return days;
  }
  if (value.is_number_float()) {
    legacyAddMonthDaysOfList(days, Json::array({value}));
    return days;
  }
  if (value.is_array()) {
    legacyAddMonthDaysOfList(days, value);
    return days;
  }
  const QString text = textForm(value).trimmed();
  if (text.isEmpty() || text == QLatin1String("null")) return days;
  if (text.startsWith(u'[') && text.endsWith(u']')) {
    if (const auto list = json::parse(text); list && list->is_array()) {
      legacyAddMonthDaysOfList(days, *list);
      return days;
    }
  }
  for (const QString& piece : text.split(u','))
    if (const auto v = legacyParseDecimal(piece.trimmed())) legacyAddMonthDay(days, *v);
  return days;
}

MonthlyType legacyMonthlyType(const Json& record, const DateTime& start, const std::optional<SpecialEventData>& data) {
  const QList<int> days = parseLegacyMonthDays(legacyMember(record, "repeat_month_days"));
  if (days.size() == 1) return MonthlyDay(days.first());
  if (!days.isEmpty()) return MonthlyDay::multiple(days);
  const qint64 ordinal = readInt(record, "repeat_month_week_ordinal", 0);
  const qint64 weekday = readInt(record, "repeat_month_week_day", -1);
  if (ordinal != 0 && weekday >= 0 && weekday <= 6)
    return MonthlyWeekday{legacyClampToInt(ordinal), Weekday(int(weekday))};
  if (data && data->isLunar && data->lunarDay) return MonthlyDay(*data->lunarDay);
  return MonthlyDay(start.day());
}

Json readRecurrenceSkip(const Json& record) {
  const Json ext = legacyMember(record, "ext_data");
  if (!ext.is_object()) return Json::object();
  Json skip = legacyMember(ext, "recurrenceSkip");
  if (skip.is_null()) skip = legacyMember(ext, "recurrence");
  return skip.is_object() ? skip : Json::object();
}

std::optional<EventRecurrence> convertLegacyRecurrence(const Json& record, qint64 repeatType, const DateTime& start,
                                                       const std::optional<SpecialEventData>& data) {
  EventRecurrence::Options o;
  FrequencyType frequency = FrequencyType::daily;
  switch (repeatType) {
    case 1: break;
    case 2: {
      frequency = FrequencyType::weekly;
      QList<Weekday> weekdays;
      const QStringList pieces = readText(record, "repeat_week_days").value_or(QString()).split(u',');
      if (pieces.size() == 7)
        for (int i = 0; i < 7; ++i)
          if (pieces[i] == QLatin1String("1")) weekdays << Weekday(i);
      if (weekdays.isEmpty()) weekdays << weekdayFromIso(start.weekday());
      o.byWeekdays = weekdays;
      break;
    }
    case 3:
      frequency = FrequencyType::monthly;
      o.monthlyType = legacyMonthlyType(record, start, data);
      break;
    case 4:
      frequency = FrequencyType::yearly;
      o.byMonths = QList<Month>{Month(start.month() - 1)};
      o.monthlyType = legacyMonthlyType(record, start, data);
      break;
    case 5:
      frequency = FrequencyType::weekly;
      o.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr};
      break;
    case 6:
      frequency = FrequencyType::weekly;
      o.byWeekdays = QList<Weekday>{Weekday::sa, Weekday::su};
      break;
    case 7: o.dateFilter = RecurrenceDateFilter::legalWorkday; break;
    case 8: o.dateFilter = RecurrenceDateFilter::legalHoliday; break;
    default: return std::nullopt;
  }
  o.interval = legacyClampToInt(readInt(record, "repeat_every", 1));
  const qint64 count = readInt(record, "repeat_end_count", 0);
  const qint64 endYear = readInt(record, "repeat_end_year", 0);
  const qint64 endMonth = readInt(record, "repeat_end_month", 0);
  const qint64 endDay = readInt(record, "repeat_end_day", 0);
  if (count > 0) {
    o.count = legacyClampToInt(count);
  } else if (endYear > 0 && endMonth > 0 && endDay > 0) {
    std::optional<DateTime> until;
    if (data && data->isLunar && endYear <= 1'000'000 && endMonth <= 1'000'000 && endDay <= 1'000'000)
      if (const auto solar = LunarHelper::lunarToSolar(int(endYear), int(endMonth), int(endDay),
                                                       readFlag(record, "repeat_end_leap_month")))
        until = solar->withTime(23, 59, 59, 999);
    if (!until) until = wallClock(endYear, endMonth, endDay, 23, 59, 59, 999);
    o.until = until;
  }
  const Json skip = readRecurrenceSkip(record);
  const auto skipFlag = [&skip](const char* key) {
    const auto it = skip.find(key);
    return it != skip.end() && it->is_boolean() && it->get<bool>();
  };
  o.skipHolidays = skipFlag("skipHolidays");
  o.skipAdjustedWorkdays = skipFlag("skipAdjustedWorkdays");
  o.weekStart = Weekday::mo;
  return EventRecurrence(frequency, std::move(o));
}

std::optional<EventRecurrence> applyExtRecurrenceOverlay(const std::optional<EventRecurrence>& flat,
                                                         const Json& record) {
  const Json ext = legacyMember(record, "ext_data");
  if (!ext.is_object()) return flat;
  const Json recurrence = legacyMember(ext, "recurrence");
  if (!recurrence.is_object()) return flat;
  try {
    Json withSkip = recurrence;
    const Json skip = readRecurrenceSkip(record);
    for (const auto& [key, value] : skip.items()) withSkip[key] = value;
    return mergeLegacyAndExtRecurrence(flat, EventRecurrence::fromJson(withSkip), recurrence);
  } catch (const std::exception&) {
    return flat;
  }
}

EventRecurrence mergeLegacyAndExtRecurrence(const std::optional<EventRecurrence>& flat, const EventRecurrence& ext,
                                            const Json& extRecurrence) {
  if (!flat) return ext;
  Json merged = ext.toJson();
  const Json flatJson = flat->toJson();
  for (const char* key : {"monthlyType", "byWeekdays", "byMonths"})
    if (!extRecurrence.contains(key)) merged[key] = flatJson[key];
  return EventRecurrence::fromJson(merged);
}

// ---- reminders

EventReminder convertLegacyReminder(qint64 code, bool countdownContext) {
  using std::chrono::hours;
  using std::chrono::seconds;
  ReminderTrigger trigger;
  if (countdownContext && code >= 9 && code <= 13) {
    // 09:00 on the day 0, 1, 2, 3 or 7 days before a start at midnight.
    static constexpr int kDaysBefore[] = {0, 1, 2, 3, 7};
    const int h = 9 - 24 * kDaysBefore[code - 9];
    trigger = h > 0 ? ReminderTrigger::relative(hours(h), ReminderTriggerType::afterStart)
                    : ReminderTrigger::relative(hours(-h), ReminderTriggerType::beforeStart);
  } else {
    static constexpr qint64 kSeconds[] = {0, 60, 300, 600, 900, 1800, 3600, 86400, 54000, 140400, 226800, 313200, 658800};
    const qint64 s = code >= 1 && code <= 13 ? kSeconds[code - 1] : 900;
    trigger = ReminderTrigger::relative(seconds(s), ReminderTriggerType::beforeStart);
  }
  return EventReminder(trigger, ReminderAction::notification);
}

QList<EventReminder> convertLegacyReminders(const QString& list, bool countdownContext) {
  QList<EventReminder> out;
  for (const QString& piece : list.split(u','))
    if (const auto code = legacyParseDecimal(piece.trimmed()); code && *code > 0)
      out << convertLegacyReminder(*code, countdownContext);
  return out;
}

}  // namespace legacy
