#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/event_reminder.h"
#include "engine/automation_methods.h"

#include <QString>

#include <optional>

// A repeat phrase that no rule reads; its text is the reason for the caller.
class UnreadableRepeatPhrase final : public AutomationError {
 public:
  explicit UnreadableRepeatPhrase(const QString& phrase);
};

// The Chinese reminder and repeat phrases of automation requests
// ("提前15分钟", "每周一三五"), for events and to-dos alike; none when the
// phrase names none. They throw AutomationError for a number beyond 64 bits
// or a month outside 1–12.
namespace AutomationPhrases {

[[nodiscard]] std::optional<EventReminder> parseReminderDesc(const QString& text);
[[nodiscard]] std::optional<EventRecurrence> parseRecurrenceDesc(const QString& text);

// The repeat rule a request's phrase asks for. A phrase that names no rule is
// refused with UnreadableRepeatPhrase, so a request never reports success
// while it drops the repetition it was given; a blank phrase asks for none.
[[nodiscard]] std::optional<EventRecurrence> readRecurrenceDesc(const QString& text);

}  // namespace AutomationPhrases
