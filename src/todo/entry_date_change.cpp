#include "todo/entry_date_change.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/recurrence_anchor.h"
#include "calendar/event/series_changes.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "time/utils_wall_clock.h"
#include "todo/todo_event_converter.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <memory>
#include <utility>

namespace EntryDateChange {

namespace edc_detail {

using EventItemActions::Context;
using namespace SeriesChanges;

// One date change in progress; ends by calling `finished` once.
struct DateRun : std::enable_shared_from_this<DateRun> {
  Context ctx;
  std::function<void(bool changed)> finished;
  bool applied = false;
  // The verb of the scope question.
  QString verb = QStringLiteral("编辑");

  void end() {
    if (auto f = std::exchange(finished, {})) f(applied);
  }
  void changed() {
    applied = true;
    if (ctx.onChanged) ctx.onChanged();
    end();
  }
  void toast(const QString& m) {
    if (ctx.prompts.toast) ctx.prompts.toast(m);
    end();
  }
  // Asks the scope once (the changer decides what it reaches).
  void askScope(const QString& label, bool isInstance, std::function<void(SeriesScope)> then) {
    if (!ctx.prompts.askScope) return end();
    auto self = shared_from_this();
    const SeriesChanges::ScopeQuestion question = [self, label](SeriesChanges::ScopeAnswer answer) {
      self->ctx.prompts.askScope(label, self->verb, std::move(answer));
    };
    SeriesChanges::askScope(question, isInstance, [self, then = std::move(then)](std::optional<SeriesScope> scope) {
      if (!scope || self->ctx.context.isNull()) return self->end();
      then(*scope);
    });
  }
  // The views follow the stores' change signals; this only ends the run
  // (`todoLists`: after the to-do lists took the change in).
  EventManager::Done afterSave(bool todoLists = false) {
    auto self = shared_from_this();
    return [self, todoLists](const QString& error) {
      if (!error.isEmpty()) return self->end();  // the store told the user and put things back
      if (todoLists) self->ctx.todos->refresh();
      self->changed();
    };
  }

  void start(const DateTime& day);
  void moveVirtual(const DateTime& day, bool note);
  void moveEvent(const std::shared_ptr<CalendarEvent>& converted, int days);
  void applyEvent(SeriesScope scope, const CalendarEvent& o, const QString& masterId, const DateTime& p, int days);
  void moveTodo(int days, const DateTime& day);
  void moveTodoTimes(const std::function<void(Event&)>& change);
  void applyTodo(SeriesScope scope, const TodoItem& o, const TodoItem& moved, const QString& masterId,
                 const std::optional<DateTime>& p, const DateTime& day);
  void clearTodo();
  void applyClear(SeriesScope scope, const TodoItem& o, const QString& masterId, const std::optional<DateTime>& p);
};

void DateRun::start(const DateTime& day) {
  const Event& e = ctx.event;
  const int days = daysToDate(e.start, day);
  if (e.eventType == EventType::todo) {
    if (!ctx.todos) return end();
    return moveTodo(days, day);
  }
  auto converted = EventConverter::toCalendarEvent(*ctx.engine, *ctx.events, e);
  const QString& category = converted->categoryId;
  if (category == QLatin1String("default_category_record")) return moveVirtual(day, false);
  if (category == QLatin1String("default_category_note")) return moveVirtual(day, true);
  if (category == QLatin1String("default_category_holiday") || category == QLatin1String("default_category_solar_term"))
    return end();
  moveEvent(converted, days);
}

void DateRun::moveVirtual(const DateTime& day, bool note) {
  auto& entries = ctx.engine->get<CalendarVirtualEntries>();
  const auto id = EventItemActions::parseVirtualItemLocalId(ctx.event.id, note ? QStringLiteral("note_")
                                                                               : QStringLiteral("record_"));
  const auto& exists = note ? entries.noteExists : entries.recordExists;
  const auto& move = note ? entries.setNoteDate : entries.setRecordDate;
  if (!id || !exists || !move || !exists(*id))
    return toast(note ? QStringLiteral("找不到便签") : QStringLiteral("找不到追踪记录"));
  auto self = shared_from_this();
  move(*id, midnightOf(day), [self](bool ok) {
    if (!ok) return self->end();
    self->changed();
  });
}

void DateRun::moveEvent(const std::shared_ptr<CalendarEvent>& converted, int days) {
  EventManager& store = *ctx.events;
  const EventManager::SeriesInstance series = store.parseSeriesInstance(*converted);
  if (!series.master || !series.master->recurrence) {
    // Saved as stored now, with only its dates changed.
    const EventPtr stored = store.storedEvent(converted->id);
    if (!stored || !stored->start) return end();
    auto moved = std::make_shared<CalendarEvent>(copyCalendarEventToDate(*stored, days));
    store.updateEvent(moved, afterSave());
    return;
  }
  const DateTime p = series.date.value_or(converted->start.value_or(ctx.event.start));
  auto self = shared_from_this();
  askScope(QStringLiteral("日程"), series.isInstance, [self, converted, masterId = series.masterId, p, days](SeriesScope s) {
    self->applyEvent(s, *converted, masterId, p, days);
  });
}

void DateRun::applyEvent(SeriesScope scope, const CalendarEvent& o, const QString& masterId, const DateTime& p,
                         int days) {
  EventManager& store = *ctx.events;
  // The series as stored now: the dialog took time.
  const EventPtr stored = store.storedEvent(masterId);
  if (!stored || !stored->recurrence || !stored->start || !o.start) return changed();
  auto m = std::make_shared<CalendarEvent>(*stored);
  const DateTime s2 = o.start->addDays(days);
  const std::optional<DateTime> e2 = shiftEndPreservingDuration(s2, o.end, *o.start);
  if (detachesOccurrence(scope))
    // The moved occurrence and the exclusion are one write.
    return applySingle(store, *stored, p, freshEventFrom(o, s2, e2), {}, afterSave());
  if (cutsSeries(scope)) {
    auto next = freshEventFrom(o, s2, e2);
    next->recurrence = reanchorRecurrenceToStartWithSpecialData(*m->recurrence, s2, m->specialData);
    next->specialData = CalendarItem::reanchorLunarSpecialData(m->specialData, s2, e2);
    return applyFollowing(store, *stored, occurrenceOn(*m, p), next, {}, afterSave());
  }
  CalendarEvent moved = o;
  moved.start = s2;
  moved.end = e2;
  shiftWholeSeries(*m, *o.start, moved);
  applyAll(store, m, afterSave());
}

void DateRun::moveTodo(int days, const DateTime& day) {
  TodoManager& todos = *ctx.todos;
  auto todo = TodoEventConverter::toTodoItem(*ctx.engine, todos, ctx.event);
  const TodoManager::SeriesInstance series = TodoManager::parseSeriesInstance(todos, *todo);
  if (!series.master || !series.master->recurrence) {
    const TodoPtr stored = todos.getTodoById(todo->id);
    if (!stored) return changed();
    todos.updateTodo(copyTodoToDate(*stored, days), afterSave());
    return;
  }
  auto self = shared_from_this();
  const std::optional<DateTime> p = series.date ? series.date : todo->start;
  const TodoItem moved = copyTodoToDate(*todo, days);
  askScope(QStringLiteral("待办"), series.isInstance, [self, todo, moved, masterId = series.masterId, p, day](SeriesScope s) {
    self->applyTodo(s, *todo, moved, masterId, p, day);
  });
}

void DateRun::moveTodoTimes(const std::function<void(Event&)>& change) {
  TodoManager& todos = *ctx.todos;
  const TodoPtr shown = todos.getTodoById(ctx.event.id);
  if (!shown) return end();
  // The new shown times go back into the to-do's own zones.
  Event target = EventConverter::toEvent(*ctx.engine, *shown);
  change(target);
  TodoItem moved = *shown;
  EventConverter::applyDisplayTimes(*ctx.engine, moved, target);
  if (!EventManager::shouldHandleRecurrenceEventMove(*shown)) {
    // The write is asynchronous: the views read the moved to-do once it is done.
    todos.updateTodo(moved, afterSave(true));
    return;
  }
  const TodoManager::SeriesInstance series = TodoManager::parseSeriesInstance(todos, *shown);
  if (!series.master || !series.master->recurrence) return end();
  verb = QStringLiteral("修改");
  const std::optional<DateTime> p = series.date ? series.date : shown->start;
  const DateTime day = midnightOf(moved.start.value_or(target.start));
  auto self = shared_from_this();
  askScope(QStringLiteral("待办"), series.isInstance,
           [self, shown, moved, masterId = series.masterId, p, day](SeriesScope s) {
             self->applyTodo(s, *shown, moved, masterId, p, day);
           });
}

// `o` is the occurrence as it was, `moved` the same carrying its new times
// (and all-day flag); `day` stands for them when the to-do has no start.
void DateRun::applyTodo(SeriesScope scope, const TodoItem& o, const TodoItem& moved, const QString& masterId,
                        const std::optional<DateTime>& p, const DateTime& day) {
  TodoManager& todos = *ctx.todos;
  const TodoPtr stored = todos.getTodoById(masterId);
  if (!stored || !stored->recurrence) return changed();
  TodoItem m = *stored;
  const std::optional<DateTime> s2 = o.start ? moved.start : std::nullopt;
  const std::optional<DateTime> e2 = s2 ? moved.end : std::nullopt;
  if (detachesOccurrence(scope)) {
    if (!p) return end();
    TodoItem copy = freshTodoFrom(moved);
    copy.start = s2;
    copy.end = e2;
    copy.specialData = CalendarItem::reanchorLunarSpecialData(o.specialData, s2, e2);
    // The exclusion and the separate to-do are one write.
    return applySingle(todos, m, *p, copy, afterSave(true));
  }
  if (cutsSeries(scope)) {
    if (!p || !m.start) return end();
    TodoItem next = freshTodoFrom(moved);
    next.start = s2;
    next.end = e2;
    next.recurrence = s2 ? reanchorRecurrenceToStartWithSpecialData(*m.recurrence, *s2, m.specialData) : *m.recurrence;
    next.specialData = CalendarItem::reanchorLunarSpecialData(m.specialData, s2, e2);
    // A new series starts open, whatever the clicked occurrence was.
    next.isCompleted = false;
    next.completedAt.reset();
    // The cut and the new series are one write.
    return applyFollowing(todos, m, occurrenceOn(m, *p), next, afterSave(true));
  }
  // The series moves as the occurrence did (a resize changes only one
  // end); an undated one moves by the days to `day`.
  TodoItem after = moved;
  if (!s2 && m.start) {
    after.start = m.start->addDays(int(m.start->calendarDaysTo(day)));
    after.end = shiftEndPreservingDuration(*after.start, m.end, *m.start);
  }
  if (m.start && after.start) {
    shiftWholeSeries(m, s2 ? *o.start : *m.start, after);
  } else if (moved.allDay != m.allDay) {
    // Dropped on the all-day row (or off it): the series takes the kind and its zones.
    m.allDay = moved.allDay;
    m.startTimezone = moved.startTimezone;
    m.endTimezone = moved.endTimezone;
  }
  todos.updateTodo(m, afterSave(true));
}

void DateRun::clearTodo() {
  if (!ctx.todos) return end();
  TodoManager& todos = *ctx.todos;
  auto todo = TodoEventConverter::toTodoItem(*ctx.engine, todos, ctx.event);
  const TodoManager::SeriesInstance series = TodoManager::parseSeriesInstance(todos, *todo);
  if (!series.master || !series.master->recurrence) {
    const TodoPtr stored = todos.getTodoById(todo->id);
    if (!stored) return changed();
    todos.updateTodo(stored->copyWith({.clearSchedule = true}), afterSave());
    return;
  }
  // One occurrence must not wipe the whole series' schedule: ask.
  auto self = shared_from_this();
  askScope(QStringLiteral("待办"), series.isInstance, [self, todo, masterId = series.masterId, p = series.date](SeriesScope s) {
    self->applyClear(s, *todo, masterId, p);
  });
}

void DateRun::applyClear(SeriesScope scope, const TodoItem& o, const QString& masterId, const std::optional<DateTime>& p) {
  TodoManager& todos = *ctx.todos;
  const TodoPtr stored = todos.getTodoById(masterId);
  if (!stored) return changed();
  if (changesWholeSeries(scope) || !stored->recurrence || !p) {
    if (needsOccurrenceDay(scope)) return end();
    todos.updateTodo(stored->copyWith({.clearSchedule = true}), afterSave(true));
    return;
  }
  TodoItem m = *stored;
  dropOccurrences(m, scope, *p, todos.seriesContext().workState);
  // The occurrence goes on as one to-do without a date.
  TodoItem undated = freshTodoFrom(o).copyWith({.clearSchedule = true});
  undated.exDates.reset();
  // Standing for the occurrence alone, it keeps that occurrence's done state;
  // taking the rest of the series, it starts open.
  undated.isCompleted = detachesOccurrence(scope) && o.isCompleted;
  if (!undated.isCompleted) undated.completedAt.reset();
  todos.splitTodoSeries(m, undated, m.tagIds, afterSave(true));
}

}  // namespace edc_detail

using namespace edc_detail;

std::optional<DateTime> shiftEndPreservingDuration(const DateTime& newStart, const std::optional<DateTime>& oldEnd,
                                                   const DateTime& oldStart) {
  if (!oldEnd) return std::nullopt;
  return Utils::moveByWallClock(*oldEnd, oldStart, newStart);
}

namespace edc_detail {
template <class Item>
Item movedByDays(const Item& item, int days) {
  Item out = item;
  if (!item.start) return out;
  out.start = item.start->addDays(days);
  out.end = shiftEndPreservingDuration(*out.start, item.end, *item.start);
  out.specialData = CalendarItem::reanchorLunarSpecialData(item.specialData, out.start, out.end);
  return out;
}
}  // namespace edc_detail

CalendarEvent copyCalendarEventToDate(const CalendarEvent& event, int days) { return movedByDays(event, days); }

TodoItem copyTodoToDate(const TodoItem& todo, int days) { return movedByDays(todo, days); }

int daysToDate(const DateTime& shownStart, const DateTime& day) { return int(shownStart.plain().calendarDaysTo(day.plain())); }

namespace edc_detail {
std::function<void(bool)> ignoringResult(std::function<void()> f) {
  return [f = std::move(f)](bool) {
    if (f) f();
  };
}
}  // namespace edc_detail

void setEventLikeDate(const EventItemActions::Context& ctx, const DateTime& day, std::function<void()> finished) {
  auto run = std::make_shared<DateRun>();
  run->ctx = ctx;
  run->finished = ignoringResult(std::move(finished));
  logLine(QStringLiteral("setEventLikeDate: ") + ctx.event.id + QStringLiteral(" -> ") + day.toIso8601());
  run->start(day);
}

void clearTodoDate(const EventItemActions::Context& ctx, std::function<void()> finished) {
  auto run = std::make_shared<DateRun>();
  run->ctx = ctx;
  run->finished = ignoringResult(std::move(finished));
  run->clearTodo();
}

void setTodoTimes(const EventItemActions::Context& ctx, const std::function<void(Event&)>& change,
                  std::function<void(bool saved)> finished) {
  auto run = std::make_shared<DateRun>();
  run->ctx = ctx;
  run->finished = std::move(finished);
  if (!ctx.todos || !ctx.events || !ctx.engine) return run->end();
  run->moveTodoTimes(change);
}

}  // namespace EntryDateChange
