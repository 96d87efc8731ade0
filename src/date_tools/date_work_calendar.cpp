#include "date_tools/date_work_calendar.h"

#include <cstdlib>

namespace {

constexpr qint64 kMaxAmount = 999'999;

int weekdayOfDayNumber(qint64 days) {
  // 1970-01-01 was a Thursday (4); 1 = Monday … 7 = Sunday.
  const qint64 r = ((days % 7) + 7 + 3) % 7;
  return int(r) + 1;
}

}  // namespace

QString dateCountModeLabel(DateCountMode mode) {
  switch (mode) {
    case DateCountMode::both: return QStringLiteral("起止日均计入");
    case DateCountMode::excludeStart: return QStringLiteral("不计起始日");
    case DateCountMode::excludeEnd: return QStringLiteral("不计结束日");
    case DateCountMode::neither: return QStringLiteral("起止日均不计");
  }
  return {};
}

QString dateCountModeKey(DateCountMode mode) {
  switch (mode) {
    case DateCountMode::both: return QStringLiteral("both");
    case DateCountMode::excludeStart: return QStringLiteral("excludeStart");
    case DateCountMode::excludeEnd: return QStringLiteral("excludeEnd");
    case DateCountMode::neither: return QStringLiteral("neither");
  }
  return {};
}

QString dateOffsetUnitLabel(DateOffsetUnit unit) {
  switch (unit) {
    case DateOffsetUnit::day: return QStringLiteral("天");
    case DateOffsetUnit::week: return QStringLiteral("周");
    case DateOffsetUnit::month: return QStringLiteral("月");
    case DateOffsetUnit::year: return QStringLiteral("年");
  }
  return {};
}

QString dateRestPolicyLabel(DateRestPolicy policy) {
  switch (policy) {
    case DateRestPolicy::keep: return QStringLiteral("保持日期");
    case DateRestPolicy::next: return QStringLiteral("顺延至工作日");
    case DateRestPolicy::previous: return QStringLiteral("提前至工作日");
  }
  return {};
}

QString dateRestPolicyKey(DateRestPolicy policy) {
  switch (policy) {
    case DateRestPolicy::keep: return QStringLiteral("keep");
    case DateRestPolicy::next: return QStringLiteral("next");
    case DateRestPolicy::previous: return QStringLiteral("previous");
  }
  return {};
}

DateWorkCalendar::DateWorkCalendar(const WorkStateEntries& states, bool adjusted) : _adjusted(adjusted) {
  _states.reserve(qsizetype(states.size()));
  for (const auto& [key, value] : states) {
    if (key.size() != 8) continue;
    bool ok = false;
    const int ymd = key.toInt(&ok);
    if (!ok) continue;
    const char mark = value == QStringLiteral("休") ? 'x' : value == QStringLiteral("班") ? 'b' : 0;
    if (mark) _states.insert(DateTime::daysFromCivil(ymd / 10000, ymd / 100 % 100, ymd % 100), mark);
  }
}

char DateWorkCalendar::_state(qint64 dayNumber) const {
  if (!_adjusted) return 0;
  return _states.value(dayNumber, 0);
}

QString DateWorkCalendar::state(const DateTime& date) const {
  switch (_state(CalcDate::dayNumber(date))) {
    case 'x': return QStringLiteral("休");
    case 'b': return QStringLiteral("班");
    default: return {};
  }
}

bool DateWorkCalendar::isWorkday(qint64 dayNumber) const {
  switch (_state(dayNumber)) {
    case 'b': return true;
    case 'x': return false;
    default: return weekdayOfDayNumber(dayNumber) <= 5;
  }
}

CalcOutcome<DateWorkSummary> DateWorkCalendar::count(const DateTime& first, const DateTime& second,
                                                     DateCountMode mode) const {
  if (!CalcDate::supported(first) || !CalcDate::supported(second))
    return CalcOutcome<DateWorkSummary>::failure(CalcDate::rangeError());
  const bool includeFirst = mode == DateCountMode::both || mode == DateCountMode::excludeEnd;
  const bool includeSecond = mode == DateCountMode::both || mode == DateCountMode::excludeStart;
  qint64 a = CalcDate::dayNumber(first);
  qint64 b = CalcDate::dayNumber(second);
  bool includeA = includeFirst;
  bool includeB = includeSecond;
  if (a > b) {
    std::swap(a, b);
    std::swap(includeA, includeB);
  }
  if (!includeA) ++a;
  if (!includeB) --b;
  DateWorkSummary s;
  int weekday = weekdayOfDayNumber(a);
  for (qint64 day = a; day <= b; ++day, weekday = weekday == 7 ? 1 : weekday + 1) {
    ++s.totalDays;
    switch (_state(day)) {
      case 'b':
        ++s.makeupWorkdays;
        ++s.workdays;
        break;
      case 'x': ++s.holidayDays; break;
      default:
        if (weekday >= 6) ++s.weekendDays;
        else ++s.workdays;
    }
  }
  return {s, {}};
}

CalcOutcome<DateTime> DateWorkCalendar::addWorkdays(const DateTime& date, qint64 workdays) const {
  if (!CalcDate::supported(date)) return CalcOutcome<DateTime>::failure(CalcDate::rangeError());
  const int direction = workdays < 0 ? -1 : 1;
  qint64 remaining = std::llabs(workdays);
  qint64 day = CalcDate::dayNumber(date);
  const qint64 room = direction > 0 ? CalcDate::lastDayNumber - day : day - CalcDate::firstDayNumber;
  if (room < remaining)
    return CalcOutcome<DateTime>::failure(QStringLiteral("工作日推算超出 1900—2100 年，请减小推算量"));
  while (remaining > 0) {
    day += direction;
    if (day < CalcDate::firstDayNumber || day > CalcDate::lastDayNumber)
      return CalcOutcome<DateTime>::failure(CalcDate::rangeError());
    if (isWorkday(day)) --remaining;
  }
  return {CalcDate::fromDayNumber(day), {}};
}

CalcOutcome<DateOffsetResult> DateWorkCalendar::offset(const DateTime& start, bool backward,
                                                       const DateOffsetAmounts& amounts, bool workdays,
                                                       DateRestPolicy restPolicy) const {
  using Out = CalcOutcome<DateOffsetResult>;
  for (const qint64 amount : {amounts.years, amounts.months, amounts.weeks, amounts.days})
    if (amount < 0 || amount > kMaxAmount) return Out::failure(QStringLiteral("请输入 0—999999 之间的整数"));
  const auto from = CalcDate::checked(start);
  if (!from.ok()) return Out::failure(from.error);
  const qint64 sign = backward ? -1 : 1;
  const auto monthDate = CalcDate::addMonths(*from.value, sign * (amounts.months + 12 * amounts.years));
  if (!monthDate.ok()) return Out::failure(monthDate.error);
  const auto afterWeeks = CalcDate::addDays(*monthDate.value, sign * 7 * amounts.weeks);
  if (!afterWeeks.ok()) return Out::failure(afterWeeks.error);
  const auto raw = workdays ? addWorkdays(*afterWeeks.value, sign * amounts.days)
                            : CalcDate::addDays(*afterWeeks.value, sign * amounts.days);
  if (!raw.ok()) return Out::failure(raw.error);
  qint64 day = CalcDate::dayNumber(*raw.value);
  if (restPolicy != DateRestPolicy::keep) {
    const int step = restPolicy == DateRestPolicy::next ? 1 : -1;
    while (!isWorkday(day)) {
      day += step;
      if (day < CalcDate::firstDayNumber || day > CalcDate::lastDayNumber) return Out::failure(CalcDate::rangeError());
    }
  }
  DateOffsetResult r;
  r.date = CalcDate::fromDayNumber(day);
  r.monthDate = *monthDate.value;
  r.clamped = monthDate.value->day() != from.value->day();
  r.rawDate = *raw.value;
  r.adjusted = day != CalcDate::dayNumber(*raw.value);
  return {r, {}};
}
