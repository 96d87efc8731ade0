#pragma once

#include "calendar/event/event_recurrence.h"
#include "time/date_time.h"

#include <functional>
#include <optional>

class Engine;

// Whether a day is a statutory working day (year, month, day).
using LegalWorkdayLookup = std::function<bool(int year, int month, int day)>;

// The engine's statutory table as a lookup.
[[nodiscard]] LegalWorkdayLookup legalWorkdayLookup(Engine& engine);

// The one "smart skip" switch of a repeat rule: a rule that lives on working
// days skips rest days (skipHolidays), one that lives on rest days skips
// working days (skipAdjustedWorkdays). True: the rule counts working days.
[[nodiscard]] bool recurrenceSkipsRestDays(const EventRecurrence& rule, const std::optional<DateTime>& start,
                                           const LegalWorkdayLookup& isLegalWorkday);

// The rule with at most one skip flag, the one that fits it, and none beside a
// date filter. A rule with neither flag comes back as it is.
[[nodiscard]] std::optional<EventRecurrence> normalizeRecurrenceSkip(const std::optional<EventRecurrence>& rule,
                                                                     const std::optional<DateTime>& start,
                                                                     const LegalWorkdayLookup& isLegalWorkday);

// The switch's state and its two answers.
struct RecurrenceSkipSwitch {
  bool visible = false;
  QString title;  // "智能跳过休息日" / "智能跳过工作日"
  bool on = false;
};
[[nodiscard]] RecurrenceSkipSwitch recurrenceSkipSwitch(const std::optional<EventRecurrence>& rule,
                                                        const std::optional<DateTime>& start, bool allowDateSkip,
                                                        const LegalWorkdayLookup& isLegalWorkday);
// The rule after the switch was turned on or off.
[[nodiscard]] EventRecurrence toggleRecurrenceSkip(const EventRecurrence& rule, bool on,
                                                   const std::optional<DateTime>& start,
                                                   const LegalWorkdayLookup& isLegalWorkday);
