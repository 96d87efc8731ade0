#include "calendar/event/event_recurrence.h"

#include <algorithm>
#include <climits>

namespace {

bool isValidMonthDay(qint64 d) { return (d >= 1 && d <= 31) || (d >= -31 && d <= -1); }

QList<int> normalizeMonthDays(const QList<int>& days) {
  QList<int> out;
  for (int d : days)
    if (isValidMonthDay(d) && !out.contains(d)) out << d;
  return out;
}

template <class T>
std::optional<QList<T>> dedupeNullablePreservingOrder(const std::optional<QList<T>>& list) {
  if (!list) return std::nullopt;
  QList<T> out;
  for (const T& v : *list)
    if (!out.contains(v)) out << v;
  return out;
}

std::optional<MonthlyType> normalizeMonthlyType(const std::optional<MonthlyType>& type) {
  if (!type) return std::nullopt;
  if (const auto* day = std::get_if<MonthlyDay>(&*type)) {
    const QList<int> days = normalizeMonthDays(day->days);
    if (days.isEmpty()) return std::nullopt;
    if (days.size() == 1) return MonthlyType(MonthlyDay(days.first()));
    return MonthlyType(MonthlyDay::multiple(days));
  }
  return type;
}

[[noreturn]] void failRecurrence(const std::string& what) { throw RecurrenceFormatError("recurrence: " + what); }

std::optional<qint64> strictInt(const Json& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  return std::nullopt;
}

template <class E>
std::optional<QList<E>> readIndexList(const Json& map, const char* key, int count) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) failRecurrence(std::string(key) + " must be a list");
  QList<E> out;
  for (const auto& v : *it) {
    auto i = strictInt(v);
    if (!i || *i < 0 || *i >= count) failRecurrence(std::string(key) + " holds an invalid index");
    out << E(*i);
  }
  return out;
}

std::optional<MonthlyType> monthlyTypeFromJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  const QString type = json::getString(v, "type");
  if (type == QLatin1String("MonthlyDay")) {
    auto it = v.find("days");
    if (it == v.end() || !it->is_array()) return std::nullopt;
    QList<int> days;
    for (const auto& d : *it) {
      if (d.is_number_integer()) {
        const qint64 n = d.get<qint64>();
        if (isValidMonthDay(n)) days << int(n);
        continue;
      }
      // Anything else by its text form.
      const QString text = d.is_string() ? QString::fromStdString(d.get<std::string>())
                                         : QString::fromStdString(d.dump());
      bool ok = false;
      const int n = text.trimmed().toInt(&ok);
      if (ok) days << n;
    }
    days = normalizeMonthDays(days);
    if (days.isEmpty()) return std::nullopt;
    return MonthlyType(MonthlyDay::multiple(days));
  }
  if (type == QLatin1String("MonthlyWeekday")) {
    auto wd = v.find("weekday");
    if (wd == v.end()) return std::nullopt;
    auto w = strictInt(*wd);
    if (!w || *w < 0 || *w > 6) return std::nullopt;
    auto wn = v.find("weekNumber");
    std::optional<qint64> n = wn == v.end() ? std::nullopt : strictInt(*wn);
    if (!n) failRecurrence("weekNumber must be an integer");
    return MonthlyType(MonthlyWeekday{int(*n), Weekday(*w)});
  }
  return std::nullopt;
}

}  // namespace

namespace WeekdayIcs {

QString icsCode(Weekday w) {
  static const char* const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  return QString::fromLatin1(codes[int(w)]);
}

std::optional<Weekday> fromIcs(const QString& code) {
  const QString upper = code.toUpper();
  for (int i = 0; i < 7; ++i)
    if (upper == icsCode(Weekday(i))) return Weekday(i);
  return std::nullopt;
}

}  // namespace WeekdayIcs

MonthlyDay MonthlyDay::multiple(const QList<int>& days) {
  MonthlyDay m;
  m.days = normalizeMonthDays(days);
  return m;
}

EventRecurrence::EventRecurrence(FrequencyType frequency) : EventRecurrence(frequency, Options{}) {}

EventRecurrence::EventRecurrence(FrequencyType frequency, Options options) : _frequency(frequency), _o(std::move(options)) {
  if (_o.interval < 1) _o.interval = 1;
  _o.byWeekdays = dedupeNullablePreservingOrder(_o.byWeekdays);
  _o.byMonths = dedupeNullablePreservingOrder(_o.byMonths);
  _o.monthlyType = normalizeMonthlyType(_o.monthlyType);
}

Json EventRecurrence::toJson() const {
  Json j = Json::object();
  j["frequency"] = int(_frequency);
  j["interval"] = _o.interval;
  if (_o.byWeekdays) {
    Json list = Json::array();
    for (Weekday w : *_o.byWeekdays) list.push_back(int(w));
    j["byWeekdays"] = list;
  } else {
    j["byWeekdays"] = nullptr;
  }
  j["weekStart"] = int(_o.weekStart);
  if (!_o.monthlyType) {
    j["monthlyType"] = nullptr;
  } else if (const auto* day = std::get_if<MonthlyDay>(&*_o.monthlyType)) {
    Json m = Json::object();
    m["type"] = "MonthlyDay";
    Json days = Json::array();
    for (int d : day->days) days.push_back(d);
    m["days"] = days;
    j["monthlyType"] = m;
  } else {
    const auto& wd = std::get<MonthlyWeekday>(*_o.monthlyType);
    Json m = Json::object();
    m["type"] = "MonthlyWeekday";
    m["weekNumber"] = wd.weekNumber;
    m["weekday"] = int(wd.weekday);
    j["monthlyType"] = m;
  }
  if (_o.byMonths) {
    Json list = Json::array();
    for (Month m : *_o.byMonths) list.push_back(int(m));
    j["byMonths"] = list;
  } else {
    j["byMonths"] = nullptr;
  }
  j["until"] = _o.until ? Json(_o.until->toIso8601()) : Json(nullptr);
  j["count"] = _o.count ? Json(*_o.count) : Json(nullptr);
  j["dateFilter"] = _o.dateFilter ? Json(int(*_o.dateFilter)) : Json(nullptr);
  j["skipHolidays"] = _o.skipHolidays;
  j["skipAdjustedWorkdays"] = _o.skipAdjustedWorkdays;
  if (_o.icsRuleText) j["icsRuleText"] = _o.icsRuleText->toStdString();
  return j;
}

EventRecurrence EventRecurrence::fromJson(const Json& map) {
  if (!map.is_object()) failRecurrence("a map is expected");
  Options o;
  if (auto it = map.find("count"); it != map.end() && !it->is_null()) {
    auto n = strictInt(*it);
    if (!n) failRecurrence("count must be an integer");
    o.count = int(*n);
  }
  if (auto it = map.find("interval"); it != map.end() && !it->is_null()) {
    auto n = strictInt(*it);
    if (!n) failRecurrence("interval must be an integer");
    o.interval = *n == 0 ? 1 : int(std::clamp<qint64>(*n, INT_MIN, INT_MAX));
  }
  if (auto it = map.find("dateFilter"); it != map.end()) {
    if (auto n = strictInt(*it); n && (*n == 0 || *n == 1)) o.dateFilter = RecurrenceDateFilter(*n);
    else if (it->is_string() && it->get<std::string>() == "legalWorkday") o.dateFilter = RecurrenceDateFilter::legalWorkday;
    else if (it->is_string() && it->get<std::string>() == "legalHoliday") o.dateFilter = RecurrenceDateFilter::legalHoliday;
  }
  auto freq = map.find("frequency");
  std::optional<qint64> f = freq == map.end() ? std::nullopt : strictInt(*freq);
  if (!f || *f < 0 || *f > 3) failRecurrence("frequency must be an index 0 to 3");
  o.byWeekdays = readIndexList<Weekday>(map, "byWeekdays", 7);
  if (auto it = map.find("weekStart"); it != map.end() && !it->is_null()) {
    auto n = strictInt(*it);
    if (!n || *n < 0 || *n > 6) failRecurrence("weekStart must be an index 0 to 6");
    o.weekStart = Weekday(*n);
  }
  if (auto it = map.find("monthlyType"); it != map.end()) o.monthlyType = monthlyTypeFromJson(*it);
  o.byMonths = readIndexList<Month>(map, "byMonths", 12);
  if (auto it = map.find("until"); it != map.end() && !it->is_null()) {
    if (!it->is_string()) {
      if (!QString::fromStdString(it->dump()).isEmpty()) failRecurrence("until must be text");
    } else {
      const QString text = QString::fromStdString(it->get<std::string>());
      if (!text.isEmpty()) {
        o.until = DateTime::parseIso8601(text);
        if (!o.until) failRecurrence("until is not an ISO-8601 date");
      }
    }
  }
  if (auto it = map.find("skipHolidays"); it != map.end()) o.skipHolidays = it->is_boolean() && it->get<bool>();
  if (auto it = map.find("skipAdjustedWorkdays"); it != map.end())
    o.skipAdjustedWorkdays = it->is_boolean() && it->get<bool>();
  if (auto it = map.find("icsRuleText"); it != map.end() && it->is_string() && !it->get<std::string>().empty())
    o.icsRuleText = QString::fromStdString(it->get<std::string>());
  return EventRecurrence(FrequencyType(*f), std::move(o));
}

DateTime EventRecurrence::untilWithTime(const DateTime& until) {
  return until.isLocal() && until == until.startOfDay() ? until.addMicros(1) : until;
}

EventRecurrence EventRecurrence::copyWith(const Changes& c) const {
  Options o = _o;
  if (c.interval) o.interval = *c.interval;
  if (c.byWeekdays) o.byWeekdays = c.byWeekdays;
  if (c.weekStart) o.weekStart = *c.weekStart;
  if (c.monthlyType) o.monthlyType = c.monthlyType;
  if (c.byMonths) o.byMonths = c.byMonths;
  if (c.until) o.until = c.until;
  if (c.count) o.count = c.count;
  if (c.dateFilter) o.dateFilter = c.dateFilter;
  if (c.clearDateFilter) o.dateFilter.reset();
  if (c.skipHolidays) o.skipHolidays = *c.skipHolidays;
  if (c.skipAdjustedWorkdays) o.skipAdjustedWorkdays = *c.skipAdjustedWorkdays;
  if (c.keptRdateLines && o.icsRuleText) {
    QStringList lines;
    if (const QString rrule = keptRrule(); !rrule.isEmpty()) lines << QStringLiteral("RRULE:") + rrule;
    lines << *c.keptRdateLines;
    o.icsRuleText = lines.join(u'\n');
  }
  EventRecurrence changed(c.frequency.value_or(_frequency), std::move(o));
  // A kept RRULE text stays only while the shape it stands for is unchanged.
  if (changed._o.icsRuleText &&
      (changed._frequency != _frequency || changed._o.interval != _o.interval || changed._o.byWeekdays != _o.byWeekdays ||
       changed._o.weekStart != _o.weekStart || changed._o.monthlyType != _o.monthlyType ||
       changed._o.byMonths != _o.byMonths))
    changed._o.icsRuleText.reset();
  return changed;
}

EventRecurrence EventRecurrence::toStandardRecurrenceFallback() const {
  if (!_o.dateFilter) return *this;
  if (_frequency != FrequencyType::daily) return copyWith({.clearDateFilter = true});
  Options o;
  o.byWeekdays = *_o.dateFilter == RecurrenceDateFilter::legalWorkday
                     ? QList<Weekday>{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr}
                     : QList<Weekday>{Weekday::sa, Weekday::su};
  o.weekStart = _o.weekStart;
  o.until = _o.until;
  o.count = _o.count;
  return EventRecurrence(FrequencyType::weekly, std::move(o));
}

bool EventRecurrence::operator==(const EventRecurrence& other) const {
  const auto sameUntil = [](const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
    if (!a || !b) return !a && !b;
    return a->isUtc() == b->isUtc() && a->toIso8601() == b->toIso8601();
  };
  return _frequency == other._frequency && _o.interval == other._o.interval && _o.byWeekdays == other._o.byWeekdays &&
         _o.weekStart == other._o.weekStart && _o.monthlyType == other._o.monthlyType &&
         _o.byMonths == other._o.byMonths && sameUntil(_o.until, other._o.until) && _o.count == other._o.count &&
         _o.dateFilter == other._o.dateFilter && _o.skipHolidays == other._o.skipHolidays &&
         _o.skipAdjustedWorkdays == other._o.skipAdjustedWorkdays && _o.icsRuleText == other._o.icsRuleText;
}
