#pragma once

#include "calendar/event/calendar_event.h"
#include "utils/json.h"

#include <QString>

// What a move between accounts must carry over of an event, one deterministic
// text for any JSON value and for a repeat rule, the day key of an occurrence,
// the journal form of an event and the ids of the copies a move makes. All pure.

// "YYYY-MM-DD" from the value's own fields, no zone conversion (year padded to four).
[[nodiscard]] QString transferDay(const DateTime& value);
// Compact JSON with every map's keys in ascending UTF-16 order; lists keep theirs.
[[nodiscard]] QString transferCanonicalJson(const Json& value);
// The RRULE parts upper case, sorted, without the parts the two writers spell
// differently for the same rule (INTERVAL=1, WKST=MO, defaults the start implies).
[[nodiscard]] QString canonicalTransferRule(const QString& rule, const CalendarItem& item);
// The part of an event a copy must keep; `ruleOnly`: only when it happens.
[[nodiscard]] Json transferContent(const CalendarItem& item, bool ruleOnly = false);
// The full row form plus the recurrence id and its date.
[[nodiscard]] Json transferEventJson(const CalendarEvent& event);
// Throws what the row reader throws on malformed values.
[[nodiscard]] CalendarEvent transferEventFromJson(const Json& map);
// A detached copy (a round trip through the journal form).
[[nodiscard]] CalendarEvent transferDetached(const CalendarEvent& event);
// The name-based id (UUID v5, URL namespace) of "<key>/<entry key>".
[[nodiscard]] QString transferCopyId(const QString& key, const QString& entryKey);
// A fresh transfer key: a random UUID v4, lower case.
[[nodiscard]] QString newTransferKey();
// An entity tag as the server meant it: without "W/" and without its quotes.
[[nodiscard]] QString transferEtagValue(const QString& tag);
