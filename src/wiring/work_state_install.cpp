#include "wiring/work_state_install.h"

#include "app/root_app_state.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "reminders/notifications/notification_manager.h"
#include "todo/todo_manager.h"
#include "todo/todo_store_ports.h"

namespace {

// The repeating items: the days they keep or skip may have moved.
template <class T, class Ptr>
QList<T> repeatingOf(const QList<Ptr>& items) {
  QList<T> out;
  for (const Ptr& item : items)
    if (item->recurrence) out << *item;
  return out;
}

void followWorkStateTable(Engine& engine) {
  auto& events = engine.get<EventManager>();
  events.refreshPrivateProjection();
  events.queryInputsChanged();
  engine.get<WidgetManager>().updateForChange(std::nullopt, /*debounced=*/true);
  engine.get<RootAppState>().schedulePopupRefresh();
  if (auto& notifications = engine.get<NotificationManager>(); notifications.initialized())
    notifications.rebuildForSettingsChange();
  if (const auto& server = engine.get<EventStorePorts>().serverReminders)
    if (const auto repeating = repeatingOf<CalendarEvent>(events.getAllEvents()); !repeating.isEmpty())
      server->reportIncremental(repeating);
  if (const auto& server = engine.get<TodoStorePorts>().serverReminders)
    if (const auto repeating = repeatingOf<TodoItem>(engine.get<TodoManager>().getAllTodos()); !repeating.isEmpty())
      server->reportIncremental(repeating);
}

}  // namespace

void installWorkStateFollowers(Engine& engine) {
  if (!engine.isMain()) return;
  QObject::connect(&engine.get<CalendarManager>(), &CalendarManager::workStateChanged, &engine.get<RootAppState>(),
                   [&engine] { followWorkStateTable(engine); });
}
