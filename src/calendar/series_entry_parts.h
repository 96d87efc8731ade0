#pragma once

#include "utils/date_time.h"

#include <QList>

#include <memory>
#include <optional>

class CalendarEvent;
class CalendarItem;
class TodoItem;

// The pieces that changing one occurrence, or this and the later ones, of a
// series is made of: the exclusion on the master, where a cut falls, and the
// new item split off it.
namespace SeriesEntryParts {

[[nodiscard]] DateTime midnightOf(const DateTime& d);
// Adds the occurrence's day to the series' exclusions unless it is there.
void excludeDay(CalendarItem& master, const DateTime& date);
// The occurrence on `date` as the series' own wall clock (where a cut falls).
[[nodiscard]] DateTime occurrenceOn(const CalendarItem& master, const DateTime& date);
// The exclusions from the cut on, moved onto a new series that starts at
// `newStart` in place of `occurrence`, at the new time of day; none when empty.
[[nodiscard]] std::optional<QList<DateTime>> exDatesForNewPart(const CalendarItem& master, const DateTime& newStart,
                                                               const DateTime& occurrence);
// A new event made from an occurrence: what the user sees of it comes along
// under a new identity, no repeat rule.
[[nodiscard]] std::shared_ptr<CalendarEvent> freshEventFrom(const CalendarEvent& occurrence, const DateTime& start,
                                                            const std::optional<DateTime>& end);
// A new to-do split off a series: a fresh id (never "<master>__<date>", which
// reads as an occurrence of the old series), no remote id, no series progress.
[[nodiscard]] TodoItem freshTodoFrom(const TodoItem& occurrence);

}  // namespace SeriesEntryParts
