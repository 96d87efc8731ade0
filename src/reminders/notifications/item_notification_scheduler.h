#pragma once

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/notification_manager_port.h"

#include <QList>

#include <memory>
#include <optional>

class Engine;
class ReminderOperationQueue;

// Turns the reminders of events and to-dos into local notification requests
// for their next occurrences, and cancels them again. Work for one item runs
// in order on the engine's reminder queue; every step checks that its
// scheduling generation is still current, so a rebuild or a sign-out stops
// older runs without locks.
//
// Horizons: a single item, and the first occurrence of a series, get the
// reminders that fire within a year; later occurrences of a series those of
// the occurrences that start within the next ten days.
class ItemNotificationScheduler final : public ItemNotifications,
                                        public std::enable_shared_from_this<ItemNotificationScheduler> {
 public:
  static constexpr int horizonDays = 365;
  static constexpr int seriesWindowDays = 10;

  // An event without reminders of its own reminds with its calendar's
  // defaults, as the engine's calendar registry gives them.
  ItemNotificationScheduler(Engine& engine, std::shared_ptr<NotificationManagerPort> notifications);

  [[nodiscard]] bool hasSchedulableNotification(const CalendarItem& item, const DateTime& now) const override;
  void createNotification(const CalendarItem& item, bool resetExisting = true, Done done = {}) override;
  void cancelNotifications(const QString& itemId, Done done = {}) override;
  void cancelNotificationBatch(const QStringList& itemIds, Done done = {}) override;

  // The requests a run at `now` hands over, in order. A series walk that hits
  // its iteration limit ends the list there and sets `error`.
  struct Plan {
    QList<NotificationRequest> requests;
    std::optional<QString> error;
  };
  [[nodiscard]] Plan plan(const CalendarItem& item, const DateTime& now) const;

  // The instant one reminder fires for one occurrence (start and end as the
  // item stores them), read with the item's own zones; none when it cannot
  // be computed.
  [[nodiscard]] std::optional<DateTime> reminderNotifyTime(const CalendarItem& item, const EventReminder& reminder,
                                                           const DateTime& start,
                                                           const std::optional<DateTime>& end) const;

 private:
  struct Context;
  [[nodiscard]] Context context(const DateTime& now) const;
  [[nodiscard]] std::optional<DateTime> fireTime(const CalendarItem& item, const EventReminder& reminder,
                                                 const DateTime& start, const std::optional<DateTime>& end,
                                                 const Context& ctx) const;
  void planInto(const CalendarItem& item, const Context& ctx, Plan& out) const;
  [[nodiscard]] bool hasSchedulable(const CalendarItem& item, const Context& ctx) const;
  // The reminders of an item, after the checks that stop every run of it.
  [[nodiscard]] std::optional<QList<EventReminder>> activeReminders(const CalendarItem& item) const;
  void handOver(QList<NotificationRequest> requests, int index, int generation, Done done);

  Engine& _engine;
  std::shared_ptr<NotificationManagerPort> _notifications;
  CategoryDefaultReminders _categoryDefaults;  // through the engine's calendar registry
  ReminderOperationQueue& _queue;
};
