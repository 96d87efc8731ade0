#pragma once

#include "calendar/event/series_changes.h"
#include "calendar/event/todo_item.h"
#include "picker/quick_date_picker_model.h"

#include <functional>
#include <optional>

class TodoManager;

// The row's quick date change: a picked day (or "清除日期") applied to a
// plain to-do, or to one occurrence, the following ones or the whole of a
// series. The series' part is written together with the change of the
// series (one transaction), so a failed write never leaves the series cut
// or a day excluded without the to-do that replaces it; the series ends on
// the calendar day before the occurrence, not 24 hours before it.
namespace TodoQuickDate {

struct Schedule {
  bool allDay = true;
  std::optional<DateTime> start;
  std::optional<DateTime> end;
};
// Cleared: undated. A timed to-do keeps its time of day and its length on
// the picked day; otherwise an all-day to-do on that single day.
[[nodiscard]] Schedule schedule(const TodoItem& todo, const QuickDatePickerResult& answer);
// The to-do with the new schedule; cleared also drops its repeat, excluded
// days, progress and reminders.
[[nodiscard]] TodoItem copyWithQuickDate(const TodoItem& todo, const QuickDatePickerResult& answer);
// A new to-do (fresh id, open, no repeat) for one occurrence on the picked day.
[[nodiscard]] TodoItem newDetached(const TodoItem& display, const QuickDatePickerResult& answer);

// What the change needs to know first: whether the display to-do belongs to
// a series (then the scope is asked), and whether it is an occurrence copy.
struct Target {
  TodoPtr master;       // the stored to-do or the series' master; null when gone
  bool isSeries = false;
  bool isInstance = false;
  std::optional<DateTime> occurrence;
};
[[nodiscard]] Target target(TodoManager& todos, const TodoItem& display);

// Writes the change. `scope` is for a series only ("future" on the series'
// own first occurrence is "all"). `done(changed, error)`.
void apply(TodoManager& todos, const TodoItem& display, const QuickDatePickerResult& answer,
           std::optional<SeriesScope> scope, std::function<void(bool changed, QString error)> done);

}  // namespace TodoQuickDate
