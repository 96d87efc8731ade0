#pragma once

#include "utils/time_zone_rules.h"

#include <QString>

#include <optional>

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

// The rules of a database id; "UTC" and "GMT" exist even when the database
// lacks them (but has zones at all). Null when unknown.
[[nodiscard]] TimeZoneRulesPtr databaseTimezone(const QString& id);
// Whether databaseTimezone knows the id (without reading its rules).
[[nodiscard]] bool hasDatabaseTimezone(const QString& id);

}  // namespace Utils
