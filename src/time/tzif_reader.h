#pragma once

#include "time/time_zone_rules.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reads a compiled zone file (TZif, RFC 8536) into rules named `name`. When
// the file's footer gives a recurring daylight-saving rule, its transitions
// are added after the file's last one through `throughYear`.
[[nodiscard]] std::optional<TimeZoneRules> readTzif(const QByteArray& bytes, const QString& name, int throughYear);

// Rules from a POSIX TZ text such as "CST-8" or "EST5EDT,M3.2.0,M11.1.0",
// with transitions from `fromYear` through `throughYear`.
[[nodiscard]] std::optional<TimeZoneRules> rulesFromPosixTz(const QString& text, const QString& name, int fromYear,
                                                            int throughYear);
