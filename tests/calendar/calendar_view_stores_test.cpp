#include "calendar/month_grid/ui/calendar_view_stores.h"

#include "calendar/built_in_calendar_fixture.h"
#include "calendar/event/event_manager.h"
#include "todo/todo_manager.h"

#include <gtest/gtest.h>

TEST(CalendarViewStores, TheOwnersStoresElseTheEnginesAndNoToDosInAPreview) {
  BuiltInCalendar cal;
  EventManager ownEvents(cal.engine, EventManager::Options{.isTemp = true});
  TodoManager ownTodos(cal.engine, TodoManager::Options{.isTemp = true});
  EventManager& engineEvents = cal.engine.get<EventManager>();
  TodoManager* engineTodos = &cal.engine.get<TodoManager>();
  struct Case {
    EventManager* events;
    TodoManager* todos;
    bool preview;
    EventManager* wantEvents;
    TodoManager* wantTodos;
  } cases[] = {
      {nullptr, nullptr, false, &engineEvents, engineTodos},
      {nullptr, nullptr, true, &engineEvents, nullptr},
      {&ownEvents, nullptr, true, &ownEvents, nullptr},
      {&ownEvents, &ownTodos, true, &ownEvents, &ownTodos},
      {&ownEvents, &ownTodos, false, &ownEvents, &ownTodos},
      {nullptr, &ownTodos, false, &engineEvents, &ownTodos},
  };
  for (const Case& c : cases) {
    const CalendarViewStores stores = calendarViewStores(cal.engine, c.events, c.todos, c.preview);
    EXPECT_EQ(&stores.events, c.wantEvents) << bool(c.events) << bool(c.todos) << c.preview;
    EXPECT_EQ(stores.todos, c.wantTodos) << bool(c.events) << bool(c.todos) << c.preview;
  }
}
