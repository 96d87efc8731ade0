#pragma once
// The calendar parser's way into EventReminder's VALARM reading: the lines
// as it parsed them, without writing them out and reading them again.

#include "calendar/event/event_reminder.h"
#include "ics/format/ics_text.h"

#include <QList>

#include <optional>

// As EventReminder::fromIcsBlock, from the parsed lines of one VALARM.
[[nodiscard]] std::optional<EventReminder> reminderFromIcsProperties(const QList<ics::ContentLine>& properties);
