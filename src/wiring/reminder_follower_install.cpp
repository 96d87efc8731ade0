#include "wiring/reminder_follower_install.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "engine/store_changes.h"
#include "todo/todo_item.h"
#include "todo/todo_store_ports.h"

namespace {

// Marks an engine whose reminders follow its stores already.
struct ReminderFollowing final {
  explicit ReminderFollowing(Engine&) {}
  bool connected = false;
};

// The items' local notifications: an item that can still fire is scheduled
// anew (which drops what it had), the others lose theirs; a new item that
// may not schedule has none to lose.
template <class T>
void followLocalReminders(Engine& engine, const StoreChange& change, const StoreVersions<T>& versions) {
  const auto& local = engine.get<EventStorePorts>().notifications;
  if (!local || change.reminders == StoreChange::Reminders::keep) return;
  const DateTime at = DateTime::now(engine.clock());
  QStringList cancel;
  QList<std::shared_ptr<const T>> schedule;
  for (const StoreVersion<T>& v : versions) {
    if (!v.after) cancel << v.before->id;
    else if (change.reminders == StoreChange::Reminders::follow && local->hasSchedulableNotification(*v.after, at))
      schedule << v.after;
    else if (v.step != StoreVersion<T>::Step::added)
      cancel << v.after->id;
  }
  if (cancel.size() == 1) local->cancelNotifications(cancel.first());
  else if (!cancel.isEmpty()) local->cancelNotificationBatch(cancel);
  for (const auto& item : schedule) local->createNotification(*item, true);
}

// The server's reminder rows: the saved items reported, the removed ones'
// rows dropped (`dataType`: 1 events, 2 to-dos).
template <class T, class Server>
void followServerReminders(Server* server, const StoreChange& change, const StoreVersions<T>& versions, int dataType) {
  if (!server || change.serverReminders == StoreChange::ServerReminders::keep) return;
  QList<T> report;
  QStringList drop;
  for (const StoreVersion<T>& v : versions) {
    if (v.after) {
      if (change.serverReminders == StoreChange::ServerReminders::follow) report << *v.after;
    } else if (const QString id = v.before->id.trimmed(); !id.isEmpty()) {
      drop << id;
    }
  }
  if (!report.isEmpty()) server->reportIncremental(report);
  if (!drop.isEmpty()) server->cancelClientIds(drop, dataType);
}

}  // namespace

void installReminderFollower(Engine& engine) {
  auto& following = engine.get<ReminderFollowing>();
  if (following.connected) return;
  following.connected = true;
  auto& changes = engine.get<StoreChanges>();
  QObject::connect(&changes, &StoreChanges::changed, &changes, [&engine](const StoreChange& change) {
    switch (change.store) {
      case StoreKind::events: {
        const auto versions = change.versionsOf<CalendarEvent>();
        followLocalReminders(engine, change, versions);
        followServerReminders(engine.get<EventStorePorts>().serverReminders.get(), change, versions, 1);
        return;
      }
      case StoreKind::todos: {
        const auto versions = change.versionsOf<TodoItem>();
        followLocalReminders(engine, change, versions);
        followServerReminders(engine.get<TodoStorePorts>().serverReminders.get(), change, versions, 2);
        return;
      }
      default: return;
    }
  });
}
