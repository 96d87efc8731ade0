#pragma once

#include "calendar/event/calendar_event.h"
#include "time/date_time.h"

#include <memory>

class Engine;

// The unsaved entries the calendar grids draft before the creation sheet
// opens on them: a fresh id, the default calendar, no title, the draft
// colour. The grids keep them in memory only until the sheet saves them.
namespace CalendarDrafts {

inline constexpr quint32 draftColor = 0xFF448AFFu;

// A timed draft from `start` to `end`.
[[nodiscard]] std::shared_ptr<CalendarEvent> timed(Engine& engine, const DateTime& start, const DateTime& end);
// An all-day draft over the days of `first` to `last` (either order), with
// the default all-day reminder.
[[nodiscard]] std::shared_ptr<CalendarEvent> allDay(Engine& engine, const DateTime& first, const DateTime& last);

}  // namespace CalendarDrafts
