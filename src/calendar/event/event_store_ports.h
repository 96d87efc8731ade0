#pragma once

#include "calendar/event/event_reminder.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CalendarEvent;
class CalendarItem;
class CalendarRegistry;
class CalendarTodoStore;
class Engine;

// What the event store needs of its neighbours: the sync queue, the server
// reminder window, local notifications, usage reports and the calendar
// accounts (the desktop widgets follow the store's announced changes). Each neighbour installs its adapter in the engine's
// EventStorePorts; a port left empty means that neighbour is absent from this
// engine, and the store skips that side effect.

// The cloud sync queue.
class EventSyncQueue {
 public:
  enum class Operation { create, update, remove };
  virtual ~EventSyncQueue() = default;
  // Whether changes of the event travel to a server at all.
  [[nodiscard]] virtual bool shouldQueueEventSyncTask(const CalendarEvent& event) const = 0;
  // Queues (or merges) a task; runs on its own, the store does not wait.
  virtual void addEventSyncTask(const CalendarEvent& event, Operation operation, bool log = true) = 0;
  // The queue's entries, in queue order.
  [[nodiscard]] virtual Json queueItems() const = 0;
  // Whether a queued change of one of these events is being sent, or may be
  // sent before a sign-in (a change made while signed out waits for one).
  [[nodiscard]] virtual bool holdsSendableEventChange(const QStringList& eventIds) const {
    for (const Json& row : queueItems())
      if (json::getString(row, "entityType") == QLatin1String("event") &&
          eventIds.contains(json::getString(row, "entityId")))
        return true;
    return false;
  }
};

// The server-side reminder window.
class ServerReminderWindow {
 public:
  virtual ~ServerReminderWindow() = default;
  // Collects the event's future reminder rows for the start-up report.
  virtual void addEvent(const CalendarEvent& event) = 0;
  // The scan of the stored events is finished.
  virtual void markEventsDone() = 0;
  // Reports changed events; not waited for.
  virtual void reportIncremental(const QList<CalendarEvent>& events) = 0;
  // Drops the rows of these ids (data type 1: events); not waited for.
  virtual void cancelClientIds(const QStringList& ids, int dataType) = 0;
};

// Local notifications of items; work for one id runs in order on the reminder queue.
class ItemNotifications {
 public:
  using Done = std::function<void()>;
  virtual ~ItemNotifications() = default;
  // Whether one of the item's reminders can still fire at `at`.
  [[nodiscard]] virtual bool hasSchedulableNotification(const CalendarItem& item, const DateTime& at) const = 0;
  virtual void createNotification(const CalendarItem& item, bool resetExisting, Done done = {}) = 0;
  virtual void cancelNotifications(const QString& itemId, Done done = {}) = 0;
  virtual void cancelNotificationBatch(const QStringList& itemIds, Done done = {}) = 0;
};

// Usage reports.
class UsageReports {
 public:
  virtual ~UsageReports() = default;
  virtual void reportFeatureUsage(const QString& feature, const Json& parameters = Json::object()) = 0;
  virtual void reportEvent(const QString& name, const Json& parameters = Json::object()) = 0;
  virtual void reportClientAction(const QString& action, const Json& parameters) = 0;
};

// The calendars (categories) and their accounts.
struct CalendarCategoryInfo {
  QString id;
  QString accountId;
  bool isEnabled = true;
  std::optional<quint32> color;
  // The account syncs with the app's cloud.
  bool isOvCloud = false;
  // The account's type name ("local", "caldav", "google", …).
  QString accountType;
};

class CalendarDirectory {
 public:
  virtual ~CalendarDirectory() = default;
  // The category of an id (built-in ids included), or none.
  [[nodiscard]] virtual std::optional<CalendarCategoryInfo> getCategory(const QString& categoryId) const = 0;
  // Switches a category on or off and saves it.
  virtual void setCategoryEnabled(const QString& categoryId, bool enabled) = 0;
  // Where the calendar's server keeps one changed occurrence of the stored
  // series `series`: the remote id of that exception inside the series' own
  // resource (its UID, and `recurrenceId` naming the occurrence). None when
  // the server keeps no such exception: the occurrence becomes an event of
  // its own.
  [[nodiscard]] virtual std::optional<QString> seriesExceptionRemoteId(const CalendarEvent& series,
                                                                       const QString& recurrenceId) const {
    (void)series;
    (void)recurrenceId;
    return std::nullopt;
  }
};

// The reminders the user set for holidays and solar terms.
struct BuiltInEventReminderTarget {
  QString categoryId;
  QString id;
  QString title;
};

class BuiltInEventReminders {
 public:
  virtual ~BuiltInEventReminders() = default;
  // Whether the target has a built-in reminder setting (holidays, solar terms).
  [[nodiscard]] virtual bool isSupportedTarget(const BuiltInEventReminderTarget& target) const = 0;
  // Copies of the reminders set for the target; empty when none.
  [[nodiscard]] virtual QList<EventReminder> remindersForTarget(const BuiltInEventReminderTarget& target) const = 0;
};

// The ports of one engine's event store.
struct EventStorePorts {
  explicit EventStorePorts(Engine&) {}

  std::shared_ptr<EventSyncQueue> syncQueue;
  std::shared_ptr<ServerReminderWindow> serverReminders;
  std::shared_ptr<ItemNotifications> notifications;
  std::shared_ptr<UsageReports> usage;
  std::shared_ptr<CalendarDirectory> calendars;
  // The engine's calendar registry (calendarRegistry() reads it), filled by the
  // accounts; none (or null) while the engine has none.
  std::function<CalendarRegistry*()> registry;
  std::shared_ptr<BuiltInEventReminders> builtInReminders;
  // The engine's to-do store, whose to-dos' reminders the notification manager
  // schedules and opens; none (or null) while the engine has none.
  std::function<CalendarTodoStore*()> todoStore;
};
