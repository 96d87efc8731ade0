#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/special_event_data.h"
#include "time/date_time.h"

#include <functional>
#include <optional>

// Keeping a repeat rule consistent with a series' start when the start moves
// (drags, editors, exports). Weekdays, days and months come from the start's
// own fields.

// A weekly rule without weekdays gets the start's; a yearly rule without
// months gets the start's month.
[[nodiscard]] EventRecurrence normalizeRecurrenceForStart(const EventRecurrence& rule, const DateTime& start);

// Moves the single-valued parts of a rule (one weekday, one month day, the
// N-th weekday, one month) to a new start; parts with several values stay.
[[nodiscard]] EventRecurrence reanchorRecurrenceToStart(const EventRecurrence& rule, const DateTime& newStart);

// The lunar form: a monthly or yearly rule on one (lunar) month day follows
// the new start's lunar day. `lunarDayOf` gives the lunar day of a date, or
// none when the date cannot be converted (the rule then stays).
[[nodiscard]] EventRecurrence reanchorRecurrenceToLunarStart(const EventRecurrence& rule, const DateTime& newStart,
                                                             const std::function<std::optional<int>(const DateTime&)>& lunarDayOf);

// 1 to 4 for the week of the month the date lies in, or -1 when it lies in the
// month's last seven days ("the last" such weekday).
[[nodiscard]] int recurrenceWeekNumberInMonth(const DateTime& date);

// Parts that named exactly the old start's weekday, month day or month name
// the new start's instead.
[[nodiscard]] EventRecurrence shiftRecurrenceToLocalStart(const EventRecurrence& rule, const DateTime& oldStart,
                                                          const DateTime& newStart);

// The forms that know the item's special-day data: a lunar series follows the
// new start's lunar day (from the lunar calendar), any other the solar start.
// What every road that moves or saves a series start uses.
[[nodiscard]] EventRecurrence reanchorRecurrenceToStartWithSpecialData(const EventRecurrence& rule, const DateTime& newStart,
                                                                       const std::optional<SpecialEventData>& data);
// normalizeRecurrenceForStart, then for a lunar series the start's lunar day.
[[nodiscard]] EventRecurrence normalizeRecurrenceForStartWithSpecialData(const EventRecurrence& rule, const DateTime& start,
                                                                         const std::optional<SpecialEventData>& data);
