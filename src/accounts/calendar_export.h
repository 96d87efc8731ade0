#pragma once

#include "calendar/event/calendar_event.h"
#include "time/date_time.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

class Engine;

// Writing one calendar's events of a date range to an ICS or CSV file: every
// series becomes one plain event per occurrence, zoned times become local wall
// clock times. Plain values in, texts out; the screen only asks and saves.
namespace CalendarExport {

enum class RangePreset { month1, month3, month6, year1, all, custom };
inline constexpr RangePreset kRangePresets[] = {RangePreset::month1, RangePreset::month3, RangePreset::month6,
                                                RangePreset::year1,  RangePreset::all,    RangePreset::custom};
[[nodiscard]] QString presetLabel(RangePreset preset);

// Local dates (midnight).
struct Range {
  DateTime start, end;
  [[nodiscard]] bool operator==(const Range&) const = default;
};

// 00:00 and 23:59:59.999 of a value's local date.
[[nodiscard]] DateTime startOfDay(const DateTime& value);
[[nodiscard]] DateTime endOfDay(const DateTime& value);
// Both as local dates, earlier first.
[[nodiscard]] Range normalizeRange(const DateTime& a, const DateTime& b);

// The span of "全部": the first day of the calendar's events to the last day any
// of them reaches (five years from now for a series without an end).
[[nodiscard]] Range buildCategoryRange(Engine& engine, const QList<std::shared_ptr<CalendarEvent>>& events,
                                       const DateTime& now);
[[nodiscard]] Range presetRange(RangePreset preset, const Range& bounds, const DateTime& now);

// Zoned start and end as local wall clock times, the zones dropped.
[[nodiscard]] CalendarEvent normalizeEventForExport(Engine& engine, const CalendarEvent& event);
// What to write for the range, sorted; throws RecurrenceLimitError when a series cannot be expanded.
[[nodiscard]] QList<CalendarEvent> collectEvents(Engine& engine, const QList<std::shared_ptr<CalendarEvent>>& events,
                                                 const DateTime& start, const DateTime& end);
[[nodiscard]] int compareEvents(const CalendarEvent& a, const CalendarEvent& b);

// "tavuri_<name>_<yyyyMMdd>", the characters no file name may hold replaced by "_".
[[nodiscard]] QString baseFileName(const QString& categoryName, const DateTime& now);
// One calendar of the events, as UTF-8: each zone block a time still names
// written once, before its first event.
[[nodiscard]] QByteArray icsText(const QList<CalendarEvent>& events);
// With the byte-order mark, so spreadsheet programs read it as UTF-8.
[[nodiscard]] QString csvText(const QList<CalendarEvent>& events);

}  // namespace CalendarExport
