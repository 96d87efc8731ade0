#include "todo/todo_completion.h"

#include "calendar/event/series_changes.h"
#include "engine/engine.h"
#include "todo/todo_completion_sound.h"
#include "todo/todo_manager.h"

#include <algorithm>

namespace {

using TodoToggleDone = std::function<void(bool, QString)>;

struct TodoToggleRun {
  Engine& engine;
  TodoManager& manager;
  TodoToggleOptions options;
  TodoToggleDone done;

  [[nodiscard]] DateTime now() const { return DateTime::now(engine.clock()); }

  // The same run whose success plays the completion sound: the completion is
  // stored first and the sound follows, so a sound that cannot play never
  // costs the completion.
  [[nodiscard]] TodoToggleRun soundOnceStored() const {
    TodoToggleRun run = *this;
    run.done = [&engine = engine, done = done](bool ok, QString error) {
      if (ok) engine.get<TodoCompletionSound>().play();
      done(ok, std::move(error));
    };
    return run;
  }

  // The store has told the lists, the calendar and the widgets of its write.
  void changed() const {
    if (options.onChanged) options.onChanged();
    done(true, {});
  }

  [[nodiscard]] std::function<void(const QString&)> thenChanged() const {
    return [self = *this](const QString& error) {
      if (!error.isEmpty()) return self.done(false, error);
      self.changed();
    };
  }

  // Saves the master with the progress moved (empty: nothing done) and reopened.
  void setRepeatOffsetDate(const TodoItem& master, const std::optional<DateTime>& date,
                           std::function<void(const QString&)> then) const {
    TodoItem copy = master;
    copy.isCompleted = false;
    copy.completedAt.reset();
    copy.repeatOffsetDate = date;
    for (ChecklistItem& c : copy.checklist) c = c.resetCompletion();
    manager.updateTodo(copy, std::move(then));
  }

  void setOffsetAndMaybeFinish(const TodoItem& master, const DateTime& occurrenceStart) const {
    setRepeatOffsetDate(master, occurrenceStart, [self = *this, master, occurrenceStart](const QString& error) {
      if (!error.isEmpty()) return self.done(false, error);
      TodoItem covered = master;
      covered.repeatOffsetDate = occurrenceStart;
      if (!covered.isSeriesFullyCovered(true, self.manager.seriesContext().workState)) return self.changed();
      covered.isCompleted = true;
      covered.completedAt = self.now();
      self.manager.updateTodo(covered, self.thenChanged());
    });
  }

  void splitRecurrenceFromCurrent(const TodoItem& master, const DateTime& date) const {
    TodoItem shortened = master;
    // The old series ends before the occurrence as any split does (a counted
    // series keeps the count before it).
    SeriesChanges::endBefore(shortened, date, manager.seriesContext().workState);
    const auto end = master.endForOccurrence(date);
    TodoItem added = master.copyWith({.id = newItemId(), .start = date, .end = end.value_or(date)},
                                     manager.seriesContext());
    added.specialData = CalendarItem::reanchorLunarSpecialData(master.specialData, date, end);
    added.repeatOffsetDate = date;
    added.exDates.reset();
    added.isCompleted = false;
    added.completedAt.reset();
    for (ChecklistItem& c : added.checklist) c = c.resetCompletion();
    manager.splitTodoSeries(shortened, added, master.tagIds, thenChanged());
  }
};

}  // namespace

QList<TodoOccurrence> _getAllRecurrenceInstances(const TodoItem& master, const TodoSeriesContext& context) {
  if (!master.start || !master.recurrence) return {TodoOccurrence{master.id, master.start.value_or(context.now)}};
  const int n = std::max(1, master.recurrence->interval());
  const qint64 days = master.recurrence->frequency() == FrequencyType::yearly ? 1095LL * n : 365LL * n;
  const DateTime horizon = context.now.addDays(days);
  QList<TodoOccurrence> out;
  if (master.matchesRecurrenceDateFilter(*master.start, true, context.workState)) out << TodoOccurrence{master.id, *master.start};
  for (const DateTime& o : master.generateOccurrencesSafely(horizon, *master.start, context.workState)) {
    if (o.isSameDate(*master.start) || master.isExcludedDay(o)) continue;
    out << TodoOccurrence{todoOccurrenceId(master.id, o), o};
  }
  std::stable_sort(out.begin(), out.end(), [](const TodoOccurrence& a, const TodoOccurrence& b) { return a.start.isBefore(b.start); });
  return out;
}

void toggleCompleted(Engine& engine, TodoManager& manager, const TodoItem& todo, TodoToggleOptions options,
                     std::function<void(bool, QString)> done) {
  const TodoToggleRun t{engine, manager, options, std::move(done)};
  const qsizetype cut = todo.id.indexOf(QLatin1String("__"));
  const TodoPtr held = manager.getTodoById(cut < 0 ? todo.id : todo.id.left(cut));
  const TodoItem master = held ? *held : todo;
  const bool repeating = todo.recurrence || master.recurrence;
  const TodoSeriesContext context = manager.seriesContext();

  if (!repeating) {
    const bool completing = !todo.isCompleted;
    TodoItem copy = todo;
    copy.isCompleted = completing;
    if (completing) copy.completedAt = t.now();
    else copy.completedAt.reset();
    t.manager.updateTodo(copy, (completing ? t.soundOnceStored() : t).thenChanged());
    return;
  }

  std::optional<DateTime> date = options.occurrenceDate;
  if (!date && todo.isSeriesInstance()) date = todo.start;
  if (!date) date = master.nextUncompletedOccurrenceDate(context);
  if (!date) date = master.start;
  if (!date) date = todo.start;
  if (!date) return t.done(true, {});
  if (!master.recurrence) return t.done(true, {});

  const QList<TodoOccurrence> all = _getAllRecurrenceInstances(master, context);
  int current = -1;
  for (int i = 0; i < all.size() && current < 0; ++i)
    if (all[i].start.isSameDate(*date)) current = i;
  for (int i = 0; i < all.size() && current < 0; ++i)
    if (all[i].id == todo.id) current = i;
  if (current < 0) current = 0;
  const DateTime occurrenceStart = all.isEmpty() ? *date : all[current].start;

  if (!master.isCompletedInstance(*date)) {
    bool earlierOpen = false;
    for (int i = 0; i < current; ++i)
      if (!master.isExcludedDay(all[i].start) && !master.isCompletedInstance(all[i].start)) earlierOpen = true;
    const TodoToggleRun completing = t.soundOnceStored();
    if (!earlierOpen) return completing.setOffsetAndMaybeFinish(master, occurrenceStart);
    if (!options.askAboutEarlierOccurrences) return t.done(false, {});
    options.askAboutEarlierOccurrences([t, completing, master, occurrenceStart](EarlierOpenOccurrencesChoice choice) {
      switch (choice) {
        case EarlierOpenOccurrencesChoice::skipEarlier:
          return completing.splitRecurrenceFromCurrent(master, occurrenceStart);
        case EarlierOpenOccurrencesChoice::completeAllEarlier:
          return completing.setOffsetAndMaybeFinish(master, occurrenceStart);
        case EarlierOpenOccurrencesChoice::cancel: break;
      }
      t.done(false, {});
    });
    return;
  }
  // Reopening: the progress goes back to the end of the latest earlier day still done.
  std::optional<DateTime> offset;
  for (int i = current - 1; i >= 0 && !offset; --i)
    if (!master.isExcludedDay(all[i].start) && master.isCompletedInstance(all[i].start))
      offset = DateTime::local(all[i].start.year(), all[i].start.month(), all[i].start.day(), 23, 59, 59);
  t.setRepeatOffsetDate(master, offset, t.thenChanged());
}
