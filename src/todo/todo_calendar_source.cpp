#include "todo/todo_calendar_source.h"

#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "todo/todo_manager.h"

namespace {

// The days a to-do change touches, added to `hint`.
void addTodoChangeDays(CalendarItemSource::RefreshHint& hint, const StoreChange& change) {
  const TodoVersions versions = change.versionsOf<TodoItem>();
  if (change.kind == StoreChange::Kind::reloaded || versions.size() > TodoCalendarSource::rangedChangeLimit ||
      (versions.isEmpty() && change.whole)) {
    hint.fullRefresh = true;
    return;
  }
  if (versions.isEmpty()) hint.ranges << change.ranges;
  for (const TodoVersion& v : versions)
    for (const auto& t : {v.before, v.after}) {
      if (!t) continue;
      if (t->recurrence) {
        hint.fullRefresh = true;
        return;
      }
      if (t->start) hint.ranges << DateRange{*t->start, t->end.value_or(*t->start)};
    }
}

}  // namespace

TodoCalendarSource::TodoCalendarSource(TodoManager& manager) : _manager(&manager) {}

TodoCalendarSource::~TodoCalendarSource() { QObject::disconnect(_changes); }

void TodoCalendarSource::connectTo(EventManager& store) {
  if (!_manager) return;
  QObject::disconnect(_changes);
  _changes = QObject::connect(&store.engine().get<StoreChanges>(), &StoreChanges::changed, &store,
                   [this, &store](const StoreChange& change) {
                     if (change.store != StoreKind::todos || !change.shown) return;
                     addTodoChangeDays(_hint, change);
                     store.todoEventsChanged();
                   });
}

QList<std::shared_ptr<CalendarItem>> TodoCalendarSource::itemsInRange(const DateTime& start, const DateTime& end) {
  QList<std::shared_ptr<CalendarItem>> out;
  if (!_manager) return out;
  for (const TodoPtr& todo : _manager->todosNear(start, end)) {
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

CalendarItemSource::RefreshHint TodoCalendarSource::consumeCalendarRefreshHint() { return std::exchange(_hint, {}); }
