#include "todo/todo_event_converter.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

std::shared_ptr<TodoItem> TodoEventConverter::toTodoItem(Engine& engine, TodoManager& manager, const Event& event) {
  const TodoPtr stored = manager.getTodoById(event.id);
  const auto [start, end] = EventConverter::storedTimes(engine, stored.get(), event);
  logLine(QStringLiteral("toTodoItem: ") + (stored ? stored->listId : QStringLiteral("null")));
  std::shared_ptr<TodoItem> todo = stored ? std::make_shared<TodoItem>(*stored) : std::make_shared<TodoItem>();
  if (!stored) todo->id = event.id;
  todo->title = event.title;
  todo->description = event.desc;
  todo->location = event.location;
  todo->allDay = event.fullDay;
  todo->color = event.color;
  todo->start = start;
  todo->end = end;
  if (!stored) {
    todo->startTimezone = QString();
    todo->endTimezone = QString();
  }
  todo->categoryId = QStringLiteral("default_category_todo");
  return todo;
}

std::shared_ptr<TodoItem> TodoEventConverter::toEditableTodoItem(Engine& engine, TodoManager& manager,
                                                                 const Event& event) {
  auto result = toTodoItem(engine, manager, event);
  EventConverter::makeAllDayDatesPlain(*result, event);
  return result;
}

std::shared_ptr<const CalendarItem> TodoEventConverter::toStoredItem(Engine& engine, const Event& entry,
                                                                     EventManager& events, TodoManager& todos) {
  if (entry.eventType == EventType::todo) return toTodoItem(engine, todos, entry);
  return EventConverter::toCalendarEvent(engine, events, entry);
}
