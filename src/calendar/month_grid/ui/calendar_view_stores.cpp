#include "calendar/month_grid/ui/calendar_view_stores.h"

#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"

CalendarViewStores calendarViewStores(Engine& engine, EventManager* events, TodoManager* todos, bool isPreview) {
  return {events ? *events : engine.get<EventManager>(),
          todos ? todos : (isPreview ? nullptr : &engine.get<TodoManager>())};
}
