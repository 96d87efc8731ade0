#pragma once

#include "calendar/event/calendar_item.h"
#include "time/utils_zones.h"

#include <optional>

// CalendarItem::matchesRecurrenceDateFilter for the many dates of one series
// walk, with the same answer date for date: what does not change from date to
// date is worked out once.
class OccurrenceDateFilter final {
 public:
  // Keeps references to both: they must outlive the filter.
  OccurrenceDateFilter(const CalendarItem& item, const WorkStateLookup& workState);

  [[nodiscard]] bool matches(const DateTime& date, bool includeSkip) {
    return _takesEveryDate || matchesDate(date, includeSkip);
  }
  // No date is turned down (matches is true for every date).
  [[nodiscard]] bool takesEveryDate() const { return _takesEveryDate; }

  // The rule's work-day filter and skip flags alone (they need no zone).
  [[nodiscard]] static bool matchesWorkDayRules(const std::optional<EventRecurrence>& rule, const DateTime& date,
                                                bool includeSkip, const WorkStateLookup& workState);
  // The same for a rule held elsewhere (none: no rule), without copying it.
  [[nodiscard]] static bool matchesWorkDayRules(const EventRecurrence* rule, const DateTime& date, bool includeSkip,
                                                const WorkStateLookup& workState);

 private:
  [[nodiscard]] bool matchesDate(const DateTime& date, bool includeSkip);

  const CalendarItem& _item;
  const WorkStateLookup& _workState;
  // No work-day rule can turn a date down (most series): a walk then asks
  // nothing per date.
  bool _takesEveryDate = false;
};
