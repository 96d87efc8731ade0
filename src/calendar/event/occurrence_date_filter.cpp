#include "calendar/event/occurrence_date_filter.h"

#include "calendar/event/item_zones.h"
#include "utils/floor_div.h"

namespace {
constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kFilterDayMicros = 86'400'000'000LL;

qint64 filterDayNumber(const DateTime& v) { return floorDiv(v.wallMicros(), kFilterDayMicros); }
}  // namespace

OccurrenceDateFilter::OccurrenceDateFilter(const CalendarItem& item, const WorkStateLookup& workState)
    : _item(item), _workState(workState) {
  const EventRecurrence* rule = item.recurrence ? &*item.recurrence : nullptr;
  const bool asksWorkDays = rule && (rule->dateFilter() || rule->skipHolidays() || rule->skipAdjustedWorkdays());
  _takesEveryDate = !asksWorkDays;
  const QString zone = itemzones::text(item.startTimezone);
  if (item.allDay || item.isLunar() || !item.start || zone.isEmpty()) return;
  const QString definition = itemzones::text(item.startTimezoneDefinition);
  _zone.emplace(zone, definition);
  const DateTime& start = *item.start;
  const DateTime wall = Utils::toWallClockWithRules(start, _zone->rulesFor(start));
  _startDay = filterDayNumber(start);
  _clockMicros = floorDiv(wall.wallMicros(), kMicrosPerSecond) * kMicrosPerSecond - filterDayNumber(wall) * kFilterDayMicros;
  // A zone of one offset (rules that do not vary by year) skips no wall clock.
  const TimeZoneRules* rules = _zone->rulesFor(start);
  _checksSkippedClock = !(definition.isEmpty() && rules && rules->hasSingleOffset());
  _takesEveryDate = _takesEveryDate && !_checksSkippedClock;
}

bool OccurrenceDateFilter::matchesDate(const DateTime& dateIn, bool includeSkip) {
  const DateTime date = dateIn.isUtc() ? dateIn.toLocal() : dateIn;
  if (_checksSkippedClock && filterDayNumber(date) != _startDay) {
    // The start's clock time on that date, there and back through the zone:
    // a wall clock the zone skips (a DST gap) comes back moved.
    const DateTime plain = DateTime::fromWallMicros(filterDayNumber(date) * kFilterDayMicros + _clockMicros);
    const DateTime utc = Utils::toUtcWithRules(plain, _zone->rulesFor(plain));
    const DateTime back = Utils::toWallClockWithRules(utc, _zone->rulesFor(utc));
    const qint64 moved = back.wallMicros() - plain.wallMicros();
    if (moved < 0 || moved >= kMicrosPerSecond) return false;
  }
  return matchesWorkDayRules(_item.recurrence ? &*_item.recurrence : nullptr, date, includeSkip, _workState);
}

bool OccurrenceDateFilter::matchesWorkDayRules(const std::optional<EventRecurrence>& rule, const DateTime& date,
                                               bool includeSkip, const WorkStateLookup& workState) {
  return matchesWorkDayRules(rule ? &*rule : nullptr, date, includeSkip, workState);
}

bool OccurrenceDateFilter::matchesWorkDayRules(const EventRecurrence* rule, const DateTime& date, bool includeSkip,
                                               const WorkStateLookup& workState) {
  if (!rule) return true;
  const bool skips = includeSkip && !rule->dateFilter() && (rule->skipHolidays() || rule->skipAdjustedWorkdays());
  // Only a rule that skips days or keeps only work days or holidays asks the
  // statutory table: most series ask nothing for each of their dates.
  if (!skips && !rule->dateFilter()) return true;
  const int weekday = date.weekday();
  const QString state = workState ? workState(date.year(), date.month(), date.day()) : QString();
  if (skips) {
    if (rule->skipHolidays() && rule->skipAdjustedWorkdays()) {
      const bool weekend = weekday >= 6;
      if (!weekend && state == QStringLiteral("休")) return false;
      if (weekend && state == QStringLiteral("班")) return false;
    } else {
      const bool working = workdays::isLegalWorkday(state, weekday);
      if (rule->skipHolidays() && !working) return false;
      if (rule->skipAdjustedWorkdays() && working) return false;
    }
  }
  if (rule->dateFilter()) {
    if (*rule->dateFilter() == RecurrenceDateFilter::legalWorkday) return workdays::isLegalWorkday(state, weekday);
    return workdays::isLegalHoliday(state, weekday);
  }
  return true;
}
