#include "calendar/event/occurrence_date_filter.h"

OccurrenceDateFilter::OccurrenceDateFilter(const CalendarItem& item, const WorkStateLookup& workState)
    : _item(item), _workState(workState) {
  const EventRecurrence* rule = item.recurrence ? &*item.recurrence : nullptr;
  _takesEveryDate = !(rule && (rule->dateFilter() || rule->skipHolidays() || rule->skipAdjustedWorkdays()));
}

// A wall clock that the start zone skips (a daylight-saving gap) still
// carries its occurrence: RFC 5545 reads it with the offset before the gap,
// which is what the conversion to UTC does, so 02:30 on a spring-forward
// night is shown at 03:30, as other calendar clients show it.
bool OccurrenceDateFilter::matchesDate(const DateTime& dateIn, bool includeSkip) {
  const DateTime date = dateIn.isUtc() ? dateIn.toLocal() : dateIn;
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
