#include "todo/todo_quick_date.h"

#include "calendar/event/recurrence_anchor.h"
#include "calendar/event/series_changes.h"
#include "todo/entry_date_change.h"
#include "todo/todo_manager.h"

namespace TodoQuickDate {

namespace {

DateTime pickedDay(const QuickDatePickerResult& answer) { return SeriesChanges::midnightOf(*answer.date); }

}  // namespace

Schedule schedule(const TodoItem& todo, const QuickDatePickerResult& answer) {
  if (answer.cleared || !answer.date) return {};
  const DateTime day = pickedDay(answer);
  if (todo.start && !todo.allDay) {
    // Counted on the wall clock: the time of day survives a clock change.
    const DateTime start = todo.start->addDays(int(todo.start->plain().calendarDaysTo(day.plain())));
    return {false, start, EntryDateChange::shiftEndPreservingDuration(start, todo.end, *todo.start)};
  }
  return {true, day, std::nullopt};
}

TodoItem copyWithQuickDate(const TodoItem& todo, const QuickDatePickerResult& answer) {
  if (answer.cleared) {
    TodoItem t = todo.copyWith({.reminders = QList<EventReminder>{}, .clearSchedule = true});
    t.exDates.reset();
    t.repeatOffsetDate.reset();
    t.updateCachedFields();
    return t;
  }
  const Schedule s = schedule(todo, answer);
  TodoItem t = todo;
  t.start = s.start;
  t.end = s.end;
  t.allDay = s.allDay;
  if (!s.end) {
    t.endTimezone.reset();
    t.endTimezoneDefinition.reset();
  }
  t.updateCachedFields();
  return t;
}

TodoItem newDetached(const TodoItem& display, const QuickDatePickerResult& answer) {
  TodoItem t = SeriesChanges::freshTodoFrom(display);
  const Schedule s = schedule(display, answer);
  t.start = s.start;
  t.end = s.end;
  t.allDay = s.allDay;
  t.recurrence.reset();
  t.exDates.reset();
  t.repeatOffsetDate.reset();
  t.isCompleted = false;
  t.completedAt.reset();
  if (answer.cleared) {
    t = t.copyWith({.reminders = QList<EventReminder>{}, .clearSchedule = true});
    t.specialData.reset();
  } else {
    t.specialData = CalendarItem::reanchorLunarSpecialData(display.specialData, s.start, s.end);
  }
  t.updateCachedFields();
  return t;
}

Target target(TodoManager& todos, const TodoItem& display) {
  const TodoManager::SeriesInstance series = TodoManager::parseSeriesInstance(todos, display);
  Target t;
  t.master = series.master ? series.master : todos.getTodoById(display.id);
  t.isSeries = t.master && t.master->recurrence.has_value();
  t.isInstance = series.isInstance;
  t.occurrence = series.date ? series.date : display.start;
  return t;
}

void apply(TodoManager& todos, const TodoItem& display, const QuickDatePickerResult& answer, std::optional<SeriesScope> scope,
           std::function<void(bool changed, QString error)> done) {
  const Target t = target(todos, display);
  const auto written = [done](const QString& error) { done(error.isEmpty(), error); };
  if (!t.master) return done(false, {});
  if (!t.isSeries) return todos.updateTodo(copyWithQuickDate(*t.master, answer), written);
  if (!scope) return done(false, {});
  const SeriesScope s = SeriesChanges::decide(*scope, t.isInstance);
  TodoItem m = *t.master;
  if (SeriesChanges::needsOccurrenceDay(s) && !t.occurrence) return done(false, {});
  if (SeriesChanges::detachesOccurrence(s))
    // The exclusion and the to-do that takes the day are one write.
    return SeriesChanges::applySingle(todos, m, *t.occurrence, newDetached(display, answer), written);
  if (SeriesChanges::cutsSeries(s)) {
    TodoItem next = newDetached(display, answer);
    // A series without a start of its own still ends; the picked day then takes a single to-do.
    if (!answer.cleared && next.start && m.start) {
      // A new series from the picked day; cleared, one undated to-do takes the rest.
      next.recurrence = reanchorRecurrenceToStartWithSpecialData(*m.recurrence, *next.start, m.specialData);
      next.specialData = CalendarItem::reanchorLunarSpecialData(m.specialData, next.start, next.end);
    }
    return SeriesChanges::applyFollowing(todos, m, SeriesChanges::occurrenceOn(m, *t.occurrence), next, written);
  }
  if (answer.cleared || !t.isInstance || !display.start || !m.start)
    return todos.updateTodo(copyWithQuickDate(m, answer), written);
  // The series moves as the occurrence did, on the wall clock, keeping its length.
  const Schedule sched = schedule(display, answer);
  TodoItem moved = display;
  moved.start = sched.start;
  moved.end.reset();
  moved.allDay = sched.allDay;
  SeriesChanges::shiftWholeSeries(m, *display.start, moved);
  m.allDay = sched.allDay;
  if (!m.end) {
    m.endTimezone.reset();
    m.endTimezoneDefinition.reset();
  }
  m.updateCachedFields();
  todos.updateTodo(m, written);
}

}  // namespace TodoQuickDate
