#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>

class CalendarEvent;
class CalendarItem;
class Engine;
class EventReminder;
class TodoItem;

// When the reminders of an event or a to-do fire in the coming week, as the
// pushed rows and the server's reminder set carry them. They read the item,
// its calendar, the work-day table and the engine's local zone, and change
// nothing. `clock` is the instant "now" stands for.
//
// The window: from five minutes before the clock (inclusive) to seven days
// after it (exclusive).
struct ReminderWindow {
  qint64 startMs = 0;
  qint64 endMs = 0;
  static constexpr qint64 leadMs = 300'000;
  static constexpr qint64 spanMs = 604'800'000;
  [[nodiscard]] static ReminderWindow around(const DateTime& clock) {
    const qint64 now = clock.millisecondsSinceEpoch();
    return {now - leadMs, now + spanMs};
  }
  [[nodiscard]] bool contains(qint64 ms) const { return ms >= startMs && ms < endMs; }
};

// The distinct fire times (UTC milliseconds, ascending) of the event's
// reminders inside the window; an event of a switched-off calendar has none.
// A series is expanded only over the days that can give a time in the window.
[[nodiscard]] QList<qint64> buildEventReminderUtcMs(Engine& engine, const CalendarEvent& event, const DateTime& clock);

// The fire time of one reminder for the occurrence that starts at `start`
// (a wall clock of the item's start zone). A timed item of solar dates gives
// an instant (UTC); an all-day item or a lunar special day a wall clock of
// the local zone. None for a before-end reminder without a duration or an
// absolute one without a time.
[[nodiscard]] std::optional<DateTime> eventReminderFireTime(const EventReminder& reminder, const DateTime& start,
                                                            const std::optional<Duration>& duration,
                                                            const CalendarItem& item);

// The to-do's fire times in the window for its one current occurrence: its
// start, or a series' next open occurrence. None for a completed to-do, one
// without reminders, or an occurrence that its date filter or an excluded
// date removes.
[[nodiscard]] QList<qint64> buildTodoReminderUtcMs(Engine& engine, const TodoItem& todo, const DateTime& clock);

// The zone a reminder row shows: the reliable local zone for a blank name
// (maybe ""), else the name's IANA id (Windows names too), else the trimmed
// name as given.
[[nodiscard]] QString reminderDisplayTimezone(Engine& engine, const std::optional<QString>& zone);
[[nodiscard]] QString reminderDisplayTimezoneForTodo(Engine& engine, const TodoItem& todo);

// The server reminder rows of one event, earliest first: the event itself
// (an anniversary without its milestone settings, when it repeats yearly)
// and each of its milestones; rows of one instant are merged, their titles
// joined with " / ".
[[nodiscard]] QList<Json> buildEventReminderItems(Engine& engine, const CalendarEvent& event, const DateTime& clock);
