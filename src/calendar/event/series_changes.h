#pragma once

#include "utils/date_time.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CalendarEvent;
class CalendarItem;
class EventManager;
class EventRecurrence;
class TodoItem;

// How far a change of one occurrence of a repeating entry reaches: the
// occurrence alone, it and the later ones, or the whole series.
enum class SeriesScope { single, future, all };
// "single", "future", "all"; none for any other text.
[[nodiscard]] std::optional<SeriesScope> seriesScopeFromText(const QString& text);
[[nodiscard]] QString seriesScopeText(SeriesScope scope);

// Changes of repeating events and to-dos, built in one place: the exclusion
// of one day, the cut before an occurrence and the part that follows it.
// Every road that changes a series (dragging, the editor, the move menu,
// set-date, delete) builds its rows here; the event writes go to the store
// as one transaction, so a new part never lands without the series' cut or
// exclusion, nor the other way round.
namespace SeriesChanges {

using Done = std::function<void(const QString& error)>;  // empty: written

// --- rows, for events and to-dos alike ---

[[nodiscard]] DateTime midnightOf(const DateTime& d);
// The occurrence on `date` as the series' own wall clock (its zone's clock at
// the start's time of day; midnight for an all-day series): where an
// exclusion or a cut falls.
[[nodiscard]] DateTime occurrenceOn(const CalendarItem& master, const DateTime& date);
// Adds the occurrence on `date` to the series' exclusions unless that day is there.
void excludeDay(CalendarItem& master, const DateTime& date);

// The series cut before `occurrence`: the rule the old part keeps and what
// the part starting at `newStart` takes over (see EventManager::splitSeriesBefore).
struct Cut {
  std::optional<int> remainingCount;
  std::optional<QList<DateTime>> followingExDates;
  // A counted series cut past its end: nothing follows the cut.
  [[nodiscard]] bool nothingFollows() const { return remainingCount && *remainingCount <= 0; }
};
// Ends `master`'s rule before `occurrence` (a counted series keeps the count
// before it) and answers what the following part takes over.
Cut cutBefore(const EventManager& store, CalendarItem& master, const DateTime& occurrence, const DateTime& newStart,
              bool newAllDay);
// The following part's rule: `rule` with the rest of a counted series' total,
// unless the caller gave it another end than the series had.
[[nodiscard]] EventRecurrence followingRule(const EventRecurrence& seriesRule, const EventRecurrence& rule,
                                            const Cut& cut);
// The series without the occurrence on `date` (single) or without it and the
// later ones (future); `all` changes nothing here.
void dropOccurrences(const EventManager& store, CalendarItem& master, SeriesScope scope, const DateTime& date);

// A new event made from an occurrence: what the user sees of it comes along
// under a new identity, no repeat rule.
[[nodiscard]] std::shared_ptr<CalendarEvent> freshEventFrom(const CalendarEvent& occurrence, const DateTime& start,
                                                            const std::optional<DateTime>& end);
// A new to-do split off a series: a fresh id (never "<master>__<date>", which
// reads as an occurrence of the old series), no remote id, no series progress.
[[nodiscard]] TodoItem freshTodoFrom(const TodoItem& occurrence);

// --- event writes (one transaction each) ---

// A replacement on a local calendar marked as the series' exception: the
// series gets an iCalendar UID if it has none, the replacement that UID with
// "_EXCLUDE_DATE_" and the day's eight digits.
struct ExceptionLink {
  // The recurrence id as "yyyy-mm-dd" (else eight digits).
  bool isoRecurrenceId = false;
  // The occurrence's old start as shown; the excluded date when none.
  std::optional<DateTime> recurrenceIdDate;
};
struct WriteOptions {
  // Whether the series' row and the new part go to the app's cloud.
  bool syncSeries = true;
  bool syncNewPart = true;
  std::optional<ExceptionLink> link;
};
// The occurrence on `date` becomes `replacement` (an event without a rule);
// the series leaves out that day.
void applySingle(EventManager& store, const CalendarEvent& master, const DateTime& date,
                 std::shared_ptr<CalendarEvent> replacement, WriteOptions options, Done done = {});
// The series ends before its occurrence `occurrence` (its own wall clock) and
// `next` (start, end and rule given) follows with the rest of a counted
// series' total and the exclusions after the cut. A cut past the end of a
// counted series writes only the cut.
void applyFollowing(EventManager& store, const CalendarEvent& master, const DateTime& occurrence,
                    std::shared_ptr<CalendarEvent> next, WriteOptions options, Done done = {});
// The whole series, as changed by the caller.
void applyAll(EventManager& store, std::shared_ptr<CalendarEvent> master, Done done = {});
// Deletes the occurrence on `date`, it and the later ones, or the series.
void deleteOccurrences(EventManager& store, const QString& masterId, SeriesScope scope, const DateTime& date,
                       Done done = {});

}  // namespace SeriesChanges
