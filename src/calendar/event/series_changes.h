#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/work_day_rules.h"
#include "time/date_time.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CalendarEvent;
class CalendarItem;
class CalendarTodoStore;
class EventManager;
class TodoItem;

// How far a change of one occurrence of a repeating entry reaches: the
// occurrence alone, it and the later ones, or the whole series.
enum class SeriesScope { single, future, all };
// "single", "future", "all"; none for any other text.
[[nodiscard]] std::optional<SeriesScope> seriesScopeFromText(const QString& text);
[[nodiscard]] QString seriesScopeText(SeriesScope scope);

// Changes of repeating events and to-dos, decided and built in one place:
// which occurrences a change reaches, the exclusion of one day, the cut before
// an occurrence and the part that follows it, and the whole series moved as
// one occurrence moved. Every road that changes a series (dragging, both
// editors, the move menu, set-date, completion, delete, automation) asks its
// scope through here and builds its rows here; the event writes go to the
// store as one transaction, so a new part never lands without the series' cut
// or exclusion, nor the other way round. Nothing here needs a screen.
namespace SeriesChanges {

using Done = std::function<void(const QString& error)>;  // empty: written

// --- the scope ---

using ScopeAnswer = std::function<void(std::optional<SeriesScope>)>;
// Puts the question to the user (or a script) and answers once; none: cancelled.
using ScopeQuestion = std::function<void(ScopeAnswer answer)>;
// The scope a change takes for the scope asked: "future" on the series' own
// first entry (the master itself, not an occurrence of it) is the whole series.
[[nodiscard]] SeriesScope decide(SeriesScope asked, bool isOccurrence);
// Asks once and answers the decided scope (none when cancelled or when there
// is nobody to ask).
void askScope(const ScopeQuestion& question, bool isOccurrence, ScopeAnswer then);

// What a scope does, asked here by every road so that each scope means one
// thing everywhere. Exactly one of the first three holds for each scope.
// The occurrence leaves the series as an entry of its own (a copy of the
// occurrence); the series leaves out that day and keeps every other date.
[[nodiscard]] bool detachesOccurrence(SeriesScope scope);
// The series ends before the occurrence (the dates before it stay) and a new
// part, when anything follows, takes the occurrence and the later ones.
[[nodiscard]] bool cutsSeries(SeriesScope scope);
// The series itself (its master) changes as one: no day left out, no cut,
// no new entry.
[[nodiscard]] bool changesWholeSeries(SeriesScope scope);
// The change falls on the occurrence's day (a day left out or a cut there):
// without that day there is nothing to change.
[[nodiscard]] bool needsOccurrenceDay(SeriesScope scope);

// --- rules (plain values in, plain values out) ---

// The rule with a count and no end date (or an end date and no count).
[[nodiscard]] EventRecurrence withEnd(const EventRecurrence& rule, std::optional<int> count,
                                      std::optional<DateTime> until);
// Cutting a series before one occurrence: the rule the old part keeps and,
// for a series limited by a count, how many occurrences the new part has
// left, so that both parts together keep the total (a count never stands
// beside an end date). `occurrence` is the series' own wall clock of the
// occurrence where the cut falls; the new part starts at `newStart`. The new
// part's excluded dates are the old ones from the cut day on, counted in
// whole periods from the cut occurrence and moved with it, at the new part's
// time of day (none when none are left). `workState` is the statutory
// work-day table of a work-day filter (empty: ordinary weeks).
struct SeriesSplit {
  EventRecurrence before;
  std::optional<int> remainingCount;
  std::optional<QList<DateTime>> followingExDates;
};
[[nodiscard]] SeriesSplit splitSeriesBefore(const CalendarItem& master, const DateTime& occurrence,
                                            const DateTime& newStart, bool newAllDay,
                                            const WorkStateLookup& workState = {});

// --- rows, for events and to-dos alike ---

[[nodiscard]] DateTime midnightOf(const DateTime& d);
// The occurrence on `date` as the series' own wall clock (its zone's clock at
// the start's time of day; midnight for an all-day series): where an
// exclusion or a cut falls.
[[nodiscard]] DateTime occurrenceOn(const CalendarItem& master, const DateTime& date);
// Adds the occurrence on `date` to the series' exclusions unless that day is there.
void excludeDay(CalendarItem& master, const DateTime& date);

// The series cut before `occurrence`: the rule the old part keeps and what
// the part starting at `newStart` takes over (see splitSeriesBefore).
struct Cut {
  std::optional<int> remainingCount;
  std::optional<QList<DateTime>> followingExDates;
  // A counted series cut past its end: nothing follows the cut.
  [[nodiscard]] bool nothingFollows() const { return remainingCount && *remainingCount <= 0; }
};
// Ends `master`'s rule before `occurrence` (a counted series keeps the count
// before it) and answers what the following part takes over.
Cut cutBefore(CalendarItem& master, const DateTime& occurrence, const DateTime& newStart, bool newAllDay,
              const WorkStateLookup& workState = {});
// The following part's rule: `rule` with the rest of a counted series' total,
// unless the caller gave it another end than the series had.
[[nodiscard]] EventRecurrence followingRule(const EventRecurrence& seriesRule, const EventRecurrence& rule,
                                            const Cut& cut);
// The series ends before its occurrence on `date` (a counted series keeps the
// count before it); one without a rule stays as it is.
void endBefore(CalendarItem& master, const DateTime& date, const WorkStateLookup& workState = {});
// The series without the occurrence on `date` (single) or without it and the
// later ones (future); `all` changes nothing here.
void dropOccurrences(CalendarItem& master, SeriesScope scope, const DateTime& date,
                     const WorkStateLookup& workState = {});

// The whole series moved as one of its occurrences moved: `from` is that
// occurrence's start before the move and `moved` the occurrence after it
// (its start, end, zones and all-day flag), both on the wall clock of the
// series' start zone. The series' start steps by the same wall-clock
// distance, so a move across a clock change keeps the clock times of every
// occurrence; its end is the moved occurrence's length at the new start (its
// own length when the moved occurrence has no end); its
// excluded dates (and a to-do's done-through date) step with the start; the
// rule and lunar special-day data follow the new start. An editor that sets
// its own rule or special data sets them afterwards.
void shiftWholeSeries(CalendarItem& series, const DateTime& from, const CalendarItem& moved);
void shiftWholeSeries(TodoItem& series, const DateTime& from, const CalendarItem& moved);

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
// the series leaves out that day. On a calendar whose server keeps an
// occurrence changed alone inside its series (CalDAV), the replacement is
// that exception, and only it is sent.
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

// --- to-do writes (one transaction each) ---

// The occurrence on `date` becomes `replacement` (a to-do without a rule); the
// series leaves out that day.
void applySingle(CalendarTodoStore& todos, const TodoItem& master, const DateTime& date, TodoItem replacement,
                 Done done = {});
// The series ends before its occurrence `occurrence` (its own wall clock) and
// `next` follows: a dated `next` with the rest of a counted series' total and
// the exclusions after the cut, an undated one as it is. A cut past the end
// of a counted series writes only the cut.
void applyFollowing(CalendarTodoStore& todos, const TodoItem& master, const DateTime& occurrence, TodoItem next,
                    Done done = {});

}  // namespace SeriesChanges
