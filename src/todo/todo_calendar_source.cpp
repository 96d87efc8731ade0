#include "todo/todo_calendar_source.h"

#include "calendar/event/event_manager.h"
#include "todo/todo_manager.h"

TodoCalendarSource::TodoCalendarSource(TodoManager& manager) : _manager(&manager) {}

void TodoCalendarSource::connectTo(EventManager& store) {
  if (!_manager) return;
  QObject::connect(&_manager->changeCounter, &ChangeCounter::changed, &store, [&store] { store.todoEventsChanged(); });
}

QList<std::shared_ptr<CalendarItem>> TodoCalendarSource::itemsInRange(const DateTime& start, const DateTime& end) {
  QList<std::shared_ptr<CalendarItem>> out;
  if (!_manager) return out;
  for (const TodoPtr& todo : _manager->getAllTodos()) {
    if (!todo->start) continue;
    // One-off to-dos that end before the range or start after it cannot touch it.
    if (!todo->recurrence) {
      const DateTime e = todo->end.value_or(*todo->start);
      if (e.addDays(2).isBefore(start) || todo->start->addDays(-2).isAfter(end)) continue;
    }
    out << todo;
  }
  return out;
}

QString TodoCalendarSource::categoryIdOf(const CalendarItem&) const { return QStringLiteral("default_category_todo"); }

bool TodoCalendarSource::isCompletedAt(const CalendarItem& item, const DateTime& at) const {
  const auto* todo = dynamic_cast<const TodoItem*>(&item);
  if (!todo) return false;
  return todo->recurrence ? todo->isCompletedInstance(at) : todo->isCompleted;
}

void TodoCalendarSource::prepareOccurrence(const CalendarItem& master, CalendarItem& copy, const DateTime& at) const {
  const auto* m = dynamic_cast<const TodoItem*>(&master);
  auto* c = dynamic_cast<TodoItem*>(&copy);
  if (m && c && m->recurrence) c->isCompleted = m->isCompletedInstance(at);
}

CalendarItemSource::RefreshHint TodoCalendarSource::consumeCalendarRefreshHint() {
  if (!_manager) return {};
  const TodoCalendarRefreshHint hint = _manager->consumeCalendarRefreshHint();
  return RefreshHint{hint.refreshAll, hint.ranges};
}
