#pragma once

#include "time/date_time.h"
#include "utils/json.h"
#include "time/zoned_date_time.h"

#include <QString>

#include <optional>

class Engine;

// Items keep their start and end as wall clocks of their own zones (a zone
// text plus, from ICS files, its VTIMEZONE definition). These convert such
// values and keep ranges consistent. A null or empty zone text means "no zone";
// an unknown zone never fails: each operation falls back as documented.
//
// "Device zone" is the process's zone (how local values are read), "local
// zone" the engine's (TimeZoneHelper::localZone, the one items are shown in).
namespace Utils {

// The instant of a value: a UTC value is one already; a plain value is a wall
// clock in the zone (gaps move forward, repeats take the earlier instant), or
// in the device zone when the zone is unknown.
[[nodiscard]] DateTime toUtcWithTimezone(const DateTime& value, const QString& zone, const QString& definition = {});
[[nodiscard]] DateTime toUtcWithTimezone(const ZonedDateTime& value, const QString& zone, const QString& definition = {});

// The wall clock in the zone, as a plain value. A plain value is one already;
// without a zone the value's own fields; a UTC value in an unknown zone is
// read in the device zone.
[[nodiscard]] DateTime toTimezoneWallClock(const DateTime& value, const QString& zone, const QString& definition = {});
[[nodiscard]] DateTime toTimezoneWallClock(const ZonedDateTime& value, const QString& zone,
                                           const QString& definition = {});
// The same two conversions with the zone's rules already resolved (null for a
// zone that resolveTimezoneLocation does not know, and a zone text that is not
// empty), for loops that convert many values of one zone.
[[nodiscard]] DateTime toUtcWithRules(const DateTime& value, const TimeZoneRules* rules);
[[nodiscard]] DateTime toWallClockWithRules(const DateTime& value, const TimeZoneRules* rules);
[[nodiscard]] inline DateTime toEventTimezoneWallClock(const DateTime& value, const QString& zone,
                                                       const QString& definition = {}) {
  return toTimezoneWallClock(value, zone, definition);
}

// A value as shown in the engine's local zone, as the wall clock of another zone.
[[nodiscard]] DateTime localDisplayToTimezoneWallClock(Engine& engine, const DateTime& value, const QString& zone,
                                                       const QString& definition = {});

// A zone's wall clock as the same instant in the engine's local zone (its
// wall clock there, as a plain value). Without a zone the value unchanged;
// with an unknown one (logged) a UTC value in the device zone, else unchanged.
[[nodiscard]] DateTime toLocalWithTimezone(Engine& engine, const DateTime& value, const QString& zone,
                                           const QString& definition = {});
// The same two with the zone's rules (null: `zone` is unknown) and the local
// zone's at hand: for loops over many values of one zone, and for threads
// that convert without the engine.
[[nodiscard]] DateTime localDisplayToWallClockWithRules(const DateTime& value, const TimeZoneRules* rules,
                                                        const TimeZoneRules& local);
[[nodiscard]] DateTime toLocalWithRules(const DateTime& value, const QString& zone, const TimeZoneRules* rules,
                                        const TimeZoneRules& local);

// A time a client sends (the automation socket's texts) as the wall clock it means:
// a text with an offset or "Z" is that instant, shown in the item's zone when it
// has one, else in the engine's local zone; a text without one is a wall clock
// already. None when the text is no date-time.
[[nodiscard]] std::optional<DateTime> clientWallClock(Engine& engine, QStringView text, const QString& zone = {},
                                                      const QString& definition = {});
// A time a client sends, read strictly, with the zone that keeps its instant.
struct ClientTime {
  DateTime wallClock;  // plain: the wall clock the text means
  // Set for a text with an offset or "Z" when no zone was given: the zone in
  // which `wallClock` is that instant for good, whatever the device's zone
  // becomes. Empty for a plain text (a floating wall clock) and when a zone was given.
  QString zone;
};
// None when the text is no date-time: 24:00, a sixtieth second, an offset past
// ±23:59, a day its month lacks, any typo. A text without an offset is the wall
// clock as given. One with an offset or "Z" is that instant: the wall clock of
// `zone` when one is given; else that of the engine's local zone, which is then
// its zone, unless that wall clock names another instant there (the repeated
// hour of a clock change): then the wall clock as sent, in the fixed zone of the
// offset sent ("UTC-05:00").
[[nodiscard]] std::optional<ClientTime> readClientTime(Engine& engine, QStringView text, const QString& zone = {},
                                                       const QString& definition = {});
// The same for a JSON member: a text with an offset becomes the wall clock's text;
// any other value comes back unchanged.
[[nodiscard]] Json clientWallClockJson(Engine& engine, const Json& value, const QString& zone = {},
                                       const QString& definition = {});

// 00:00 of the value's date: a UTC value's date in the zone (device zone when unknown).
[[nodiscard]] DateTime normalizeAllDayDate(const DateTime& value, const QString& zone);
[[nodiscard]] DateTime normalizeAllDayDate(const ZonedDateTime& value, const QString& zone);

// A stored start or end: a date-time, ISO-8601 text (null text: absent) or a
// JSON value (null: absent; other values are read as their text).
[[nodiscard]] std::optional<DateTime> parseStoredDateTime(const std::optional<DateTime>& stored, const QString& zone,
                                                          bool allDay = false, const QString& definition = {});
[[nodiscard]] std::optional<DateTime> parseStoredDateTime(const QString& stored, const QString& zone,
                                                          bool allDay = false, const QString& definition = {});
[[nodiscard]] std::optional<DateTime> parseStoredDateTime(const Json& stored, const QString& zone,
                                                          bool allDay = false, const QString& definition = {});

// The definition that belongs to the end: its own; none when the end names
// another zone than the start; else the start's. A null text means none. It is
// one of the texts given (or a null one), not a copy: an item's own fields read
// for every series a range query expands stay uncopied.
[[nodiscard]] const QString& resolveEndTimezoneDefinition(const QString& endZone, const QString& endDefinition,
                                                          const QString& startZone, const QString& startDefinition);

struct TimeRange {
  DateTime start;
  DateTime end;
  bool operator==(const TimeRange&) const = default;
};

struct AdjustEventTimesOptions {
  std::optional<DateTime> newStart;  // wins when both are given
  std::optional<DateTime> newEnd;
  QString startTimezone;
  QString startTimezoneDefinition;
  QString endTimezone;
  QString endTimezoneDefinition;
};

// Moves one end of a range: a new start keeps the length; a new end keeps the
// start unless it falls before it, then the length. Zoned ranges are moved in UTC.
[[nodiscard]] TimeRange adjustEventTimes(const DateTime& start, const DateTime& end,
                                         const AdjustEventTimesOptions& options);

// Repairs an end that was stored before its start (see the .cpp for the rule).
[[nodiscard]] std::optional<DateTime> normalizeLoadedRangeEnd(bool allDay, const std::optional<DateTime>& end,
                                                              const QString& endZone, const QString& endDefinition,
                                                              bool lunar, const std::optional<DateTime>& start,
                                                              const QString& startZone, const QString& startDefinition);

struct ShiftedRange {
  DateTime start;
  std::optional<DateTime> end;
  bool operator==(const ShiftedRange&) const = default;
};
// The range moved to another date, its start's time of day and length kept.
[[nodiscard]] ShiftedRange shiftRangeToDatePreservingDuration(const DateTime& start, const std::optional<DateTime>& end,
                                                              const DateTime& targetDate);

// `value` moved by the step from `from` to `to` on the wall clock (so a move
// by days keeps the hours across clock changes); by the time between them
// when one is a UTC value and the other is not.
[[nodiscard]] DateTime moveByWallClock(const DateTime& value, const DateTime& from, const DateTime& to);

// The date of `dateSource` with the time of `timeSource`, as a plain value.
[[nodiscard]] DateTime copyTimeToDate(const DateTime& timeSource, const DateTime& dateSource);
// Both absent, or the same year, month, day, hour and minute.
[[nodiscard]] bool isSameDateTime(const std::optional<DateTime>& a, const std::optional<DateTime>& b);
[[nodiscard]] bool isSameDisplayedMinute(const DateTime& a, const DateTime& b);

}  // namespace Utils
