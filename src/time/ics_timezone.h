#pragma once

#include "time/date_time.h"
#include "time/time_zone_rules.h"

#include <QString>
#include <QStringList>

#include <optional>

// VTIMEZONE blocks (RFC 5545): reading one into zone rules for a year,
// writing one for any rules, the app's one rule for turning a wall clock into
// an instant, and the small text helpers the calendar reader shares.
//
// Failures are values: the operations that can fail return an absent result
// and, when asked, the error text ("VTIMEZONE requires TZID", "Invalid
// UTC-OFFSET: +2400" …).
class IcsTimezone final {
 public:
  IcsTimezone() = delete;

  // Rules built per (definition, year) are kept in a process-wide cache of
  // this many entries, oldest out first; they are pure functions of the text.
  static constexpr int cacheSize = 256;
  // What one block may hold: real zones change a few hundred times in their
  // whole history. A block past either bound is refused, naming its zone.
  static constexpr int maxObservances = 2'000;    // STANDARD and DAYLIGHT components
  static constexpr int maxTransitions = 100'000;  // changes, every rule expanded

  // The text with every line break that is followed by a blank or tab removed together with it.
  [[nodiscard]] static QString unfold(const QString& text);
  // Every component of that name, BEGIN and END lines included, each ending in CRLF.
  [[nodiscard]] static QStringList components(const QString& text, const QString& name);
  // The trimmed value of the first line of a property, or absent.
  [[nodiscard]] static std::optional<QString> property(const QString& text, const QString& name);
  // The TZID parameter of a property's first line; "UTC" for a UTC value; else absent.
  [[nodiscard]] static std::optional<QString> timezoneId(const QString& text, const QString& name);

  // A VTIMEZONE clock (YYYYMMDDTHHMMSS, "Z" allowed and meaningless) as a UTC-kind value.
  [[nodiscard]] static std::optional<DateTime> parseClock(const QString& text, QString* error = nullptr);
  // A UTC offset (+hhmm, -hhmm, ±hhmmss) in seconds.
  [[nodiscard]] static std::optional<qint64> parseOffset(const QString& text, QString* error = nullptr);
  [[nodiscard]] static QString clock(const DateTime& value);
  [[nodiscard]] static QString offset(qint64 offsetSeconds);

  // The rules of a VTIMEZONE block, complete through the end of year + 1 at
  // least (rules already built for a year or two later serve). Null on a
  // format error.
  [[nodiscard]] static TimeZoneRulesPtr location(const QString& definition, int year, QString* error = nullptr);

  // The instant of a wall clock (the value's fields as they stand) in the
  // rules: a repeated time takes the earlier instant, a time in a gap moves
  // forward by the gap. Absent ("Cannot interpret timezone clock: …") only for
  // rules no consistent zone has.
  [[nodiscard]] static std::optional<DateTime> wallToUtc(const DateTime& wall, const TimeZoneRules& rules,
                                                         QString* error = nullptr);

  // A VTIMEZONE block for the rules, named `tzid`; `nowMicros` picks the offset
  // written for a zone without transitions. With `sinceMicros` the block
  // serves from that instant on: it starts at the change in force then, and a
  // yearly rule the zone still follows is one RRULE from its first change
  // needed (readers such as libical misplace times in a long history of
  // listed dates); without it the block holds the zone's whole history.
  [[nodiscard]] static QString exportLocation(const QString& tzid, const TimeZoneRules& rules, qint64 nowMicros,
                                              std::optional<qint64> sinceMicros = std::nullopt);
};
