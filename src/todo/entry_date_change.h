#pragma once

#include "calendar/event/items_change.h"
#include "time/date_time.h"
#include "todo/event_item_actions.h"

#include <QList>

#include <functional>
#include <optional>

class CalendarEvent;
class TodoItem;

// "设置日期…" of the calendar's entry menu: moves an entry to another day
// keeping its time of day and its length, or clears a to-do's date. A
// repeating entry asks first whether the change is for this occurrence, this
// and the later ones, or the whole series.
//
// Days are counted on the calendar (wall clock fields), never as 24-hour
// steps, so a move across a clock change keeps the clock times.
namespace EntryDateChange {

// The new end of a range whose start moved to `newStart`: the old end moved
// by the same wall-clock distance; none without an old end.
[[nodiscard]] std::optional<DateTime> shiftEndPreservingDuration(const DateTime& newStart,
                                                                 const std::optional<DateTime>& oldEnd,
                                                                 const DateTime& oldStart);
// The event (or to-do) moved by `days` calendar days, lunar special-day data
// following the new date. A to-do without a start keeps its dates.
[[nodiscard]] CalendarEvent copyCalendarEventToDate(const CalendarEvent& event, int days);
[[nodiscard]] TodoItem copyTodoToDate(const TodoItem& todo, int days);
// Calendar days from the date the entry is shown on to `day`.
[[nodiscard]] int daysToDate(const DateTime& shownStart, const DateTime& day);

// Moves the context's entry to `day` (its date is what counts). `finished`
// runs once at the end, whatever happened; `onChanged` only after a change.
void setEventLikeDate(const EventItemActions::Context& ctx, const DateTime& day, std::function<void()> finished = {});
// Saves new shown times of the context's to-do (moved or resized in a
// calendar grid): `change` writes them into its display form, from which they
// go back into the to-do's own zones. A repeating to-do asks the scope first
// (verb "修改"): one occurrence becomes a to-do of its own, a split starts a
// new series, "all" moves the series as the occurrence moved. `finished`
// runs once, true when something was saved.
void setTodoTimes(const EventItemActions::Context& ctx, const std::function<void(Event&)>& change,
                  std::function<void(bool saved)> finished = {});
// Clears the date of the context's to-do (for a series after asking the scope).
void clearTodoDate(const EventItemActions::Context& ctx, std::function<void()> finished = {});

}  // namespace EntryDateChange
