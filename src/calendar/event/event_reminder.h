#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

// What a reminder's offset counts from, or an absolute moment. Stored by index.
enum class ReminderTriggerType { beforeStart = 0, afterStart = 1, beforeEnd = 2, absoluteTime = 3 };

// What a reminder does. Stored by index.
enum class ReminderAction { notification = 0, email = 1, audio = 2, custom = 3 };


// Raised by the reminder decoders on malformed JSON.
class ReminderFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// When a reminder fires: an offset from the start or end, or a moment.
class ReminderTrigger final {
 public:
  ReminderTriggerType type = ReminderTriggerType::beforeStart;
  Duration offset{0};
  std::optional<DateTime> absoluteTime;

  ReminderTrigger() = default;
  // Before-start and before-end offsets are kept non-negative.
  static ReminderTrigger relative(Duration offset, ReminderTriggerType type);
  static ReminderTrigger absolute(std::optional<DateTime> moment);

  [[nodiscard]] Json toJson() const;
  static ReminderTrigger fromJson(const Json& map);  // throws ReminderFormatError

  // Absolute triggers compare by moment only; relative ones by type and offset.
  bool operator==(const ReminderTrigger& other) const;
  [[nodiscard]] size_t hashCode() const;

  // The Chinese display text; `allDay` tells whether the item is all-day.
  [[nodiscard]] QString describe(bool allDay) const;
};

// One reminder of an item.
class EventReminder final {
 public:
  ReminderTrigger trigger;
  ReminderAction action = ReminderAction::notification;
  std::optional<QString> description;
  bool continuous = false;
  std::optional<int> repeatCount;
  std::optional<Duration> repeatInterval;

  EventReminder() = default;
  EventReminder(ReminderTrigger trigger, ReminderAction action, std::optional<QString> description = std::nullopt,
                bool continuous = false, std::optional<int> repeatCount = std::nullopt,
                std::optional<Duration> repeatInterval = std::nullopt)
      : trigger(std::move(trigger)), action(action), description(std::move(description)), continuous(continuous),
        repeatCount(repeatCount), repeatInterval(repeatInterval) {}

  [[nodiscard]] Json toJson() const;
  static EventReminder fromJson(const Json& map);  // throws ReminderFormatError

  // Lays an incoming list (none, JSON text or a JSON list of maps) over the
  // existing reminders so that surviving reminders keep their local fields.
  // Throws ReminderFormatError on malformed input.
  static std::optional<QList<EventReminder>> mergeUpdate(const std::optional<QList<EventReminder>>& existing,
                                                         const Json& incoming);

  // The VALARM block, every line ended by CR LF, unfolded. `eventTitle`
  // is the unescaped title (the default text of a notification).
  [[nodiscard]] QString toIcsString(const QString& eventTitle) const;
  // Reads the lines of one VALARM (without BEGIN/END); nullopt for an alarm
  // without a usable trigger or with ACTION:NONE. Never throws.
  static std::optional<EventReminder> fromIcsBlock(const QStringList& lines);
  // The VALARMs of the first VEVENT of a text. Never throws.
  static QList<EventReminder> fromIcs(const QString& veventText);

  bool operator==(const EventReminder&) const = default;
};

// Reminder list helpers used by the item rows.
namespace reminders {
[[nodiscard]] Json toJsonList(const QList<EventReminder>& list);
QList<EventReminder> fromJsonList(const Json& list);  // throws ReminderFormatError
}  // namespace reminders
