#pragma once

#include "time/date_time.h"
#include "time/time_zone_rules.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Zone texts as items store them: an IANA id, a Windows zone name, a fixed
// offset ("UTC+08:00", "GMT-5", "+0800", "(UTC+08:00)"), an id behind a path
// prefix, quoted, or empty; with it, optionally, the VTIMEZONE block it came with.
//
// Canonical ids are "UTC", "UTC±hh:mm" or IANA ids; unknown texts are kept as
// they came. Nothing here fails on bad text: it resolves to nothing.
namespace Utils {

// The offset a fixed-offset text names ("+8", "GMT-05:30", "(UTC+08:00)", "Z"), or absent.
[[nodiscard]] std::optional<Duration> parseFixedTimezoneOffset(const QString& zone);
// The database id a zone text names (exact id, Windows name, path suffix), or absent.
[[nodiscard]] std::optional<QString> resolveIanaTimezone(const QString& zone);
// "UTC", "UTC±hh:mm", an IANA id, or the trimmed text; absent for blank text.
[[nodiscard]] std::optional<QString> canonicalizeTimezoneId(const QString& zone);
// The zone as an ICS TZID parameter value (RFC 6868 escapes, quoted when needed).
[[nodiscard]] QString icsTimezoneParameterValue(const QString& zone);
// The rules of a zone text; a VTIMEZONE definition, when given and readable,
// wins, and is read for `year`. Null when the zone is blank or unknown.
[[nodiscard]] TimeZoneRulesPtr resolveTimezoneLocation(const QString& zone, const QString& definition, int year);

// resolveTimezoneLocation for one zone text and definition, remembered: only a
// definition is read for a year, so a loop over many values of one zone
// resolves the zone once (once per year with a definition). Not thread-safe.
class TimezoneLocationResolver final {
 public:
  TimezoneLocationResolver(QString zone, QString definition);
  // The rules to read a value with (resolved for its year); null when the zone resolves to none.
  [[nodiscard]] const TimeZoneRules* rulesFor(const DateTime& value);

 private:
  QString _zone;
  QString _definition;
  // The rules of each year met, by its span of wall clocks; without a
  // definition, one entry spans them all.
  struct Resolved {
    TimeZoneRulesPtr rules;
    qint64 from, until;
  };
  std::vector<Resolved> _byYear;
  // The span of the year the last value fell in, and its rules.
  qint64 _lastYearFrom = 0, _lastYearUntil = 0;
  const TimeZoneRules* _lastRules = nullptr;
};

// The rules of a database id; "UTC" and "GMT" exist even when the database
// lacks them (but has zones at all). Null when unknown.
[[nodiscard]] TimeZoneRulesPtr databaseTimezone(const QString& id);
// Whether databaseTimezone knows the id (without reading its rules).
[[nodiscard]] bool hasDatabaseTimezone(const QString& id);

}  // namespace Utils
