#pragma once

#include "time/date_time.h"
#include "time/utils_wall_clock.h"

#include <QString>

#include <optional>

// The zone conversions of Utils, taking the optional zone texts and
// definitions that items store (absent = none).
namespace itemzones {

inline QString text(const std::optional<QString>& v) { return v.value_or(QString()); }

inline DateTime wallClock(const DateTime& v, const std::optional<QString>& zone,
                          const std::optional<QString>& definition = std::nullopt) {
  return Utils::toTimezoneWallClock(v, text(zone), text(definition));
}
inline DateTime toUtc(const DateTime& v, const std::optional<QString>& zone,
                      const std::optional<QString>& definition = std::nullopt) {
  return Utils::toUtcWithTimezone(v, text(zone), text(definition));
}
inline DateTime allDayDate(const DateTime& v, const std::optional<QString>& zone) {
  return Utils::normalizeAllDayDate(v, text(zone));
}
inline std::optional<QString> nonEmpty(const QString& v) {
  if (v.isEmpty()) return std::nullopt;
  return v;
}

}  // namespace itemzones
