#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>

#include <optional>

class TimeZoneRules;

// The excluded days of a desktop-calendar series, from its exclusion record:
// "exdate" (EXDATE lines: UTC date-times, or values that begin with a date)
// and "exceptionStartsMs" (the starts of detached occurrences). UTC instants
// fall on their day in `zone`; other values count by the date they name. The
// days come at local midnight, one per day, ascending. None when the record is
// malformed ("exceptionStartsMs" not a list, or a start out of all range).
[[nodiscard]] std::optional<QList<DateTime>> parseSystemCalendarExclusions(const Json& record, const TimeZoneRules& zone);
