#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/event_reminder.h"

#include <QString>

#include <optional>

// The Chinese reminder and repeat phrases of automation requests
// ("提前15分钟", "每周一三五"), for events and to-dos alike; none when the
// phrase names none. They throw AutomationError for a number beyond 64 bits
// or a month outside 1–12.
namespace AutomationPhrases {

[[nodiscard]] std::optional<EventReminder> parseReminderDesc(const QString& text);
[[nodiscard]] std::optional<EventRecurrence> parseRecurrenceDesc(const QString& text);

}  // namespace AutomationPhrases
