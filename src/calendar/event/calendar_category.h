#pragma once

#include "calendar/event/event_reminder.h"
#include "sync/sync_item.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// Where the reminders of events pulled from a subscription come from. Stored by value name.
enum class SubscriptionReminderMode { source = 0, ovDefault = 1 };
[[nodiscard]] QString subscriptionReminderModeName(SubscriptionReminderMode mode);
// "源提醒" / "默认提醒".
[[nodiscard]] QString subscriptionReminderModeLabel(SubscriptionReminderMode mode);

// A category map that cannot be read.
class CalendarCategoryFormatError : public std::runtime_error {
 public:
  explicit CalendarCategoryFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One calendar inside an account; every event and to-do names its calendar by id.
class CalendarCategory final : public SyncItem {
 public:
  static constexpr quint32 defaultColor = 0xFF2196F3u;

  QString id;
  QString accountId;
  QString name;
  bool isEnabled = true;
  bool isWritable = true;
  SubscriptionReminderMode subscriptionReminderMode = SubscriptionReminderMode::source;
  bool isDeletable = true;
  std::optional<QString> ctag;
  std::optional<QString> calDavSyncToken;
  std::optional<QString> googleSyncToken;
  std::optional<QList<EventReminder>> googleDefaultReminders;
  quint32 color = defaultColor;
  // The server's colour as the last listing gave it: a listing takes the
  // server's colour only when it differs from this one, so a colour the user
  // picked in the app stays until the server's own changes.
  std::optional<quint32> listedColor;
  std::optional<QString> calendarUrl;
  // One of the app's built-in calendars.
  bool isSystem = false;

  CalendarCategory() = default;
  CalendarCategory(QString id, QString accountId, QString name, bool isEnabled = true, bool isWritable = true);

  // The category object of accounts.db, the popup snapshot and queued cloud tasks.
  [[nodiscard]] Json toJson() const;
  // Builds nothing and throws CalendarCategoryFormatError for a map it cannot
  // read; missing keys take the reading rules (not the defaults): a map
  // without "isEnabled" is a switched-off calendar. `now` stands for dates
  // that are missing or unreadable.
  [[nodiscard]] static CalendarCategory fromJson(const Json& map, const DateTime& now);

  bool operator==(const CalendarCategory&) const = default;
};
