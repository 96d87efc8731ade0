#pragma once

#include "time/time_zone_rules.h"

#include <QtGlobal>

#include <optional>

// The two conversions of one zone's rules (TimeZoneRules::wallMicrosAt and
// utcMicrosOfWall), with the same answers, for loops that convert many
// values of that zone: between two transitions the offset holds, so the
// span the last value fell in is kept, and a value inside it is converted
// without searching the transitions. A series' occurrences in a month
// mostly share one span. Not thread-safe: one per thread.
class ZoneOffsetSpan final {
 public:
  // Keeps a reference to the rules: they must outlive it.
  explicit ZoneOffsetSpan(const TimeZoneRules& rules);

  [[nodiscard]] const TimeZoneRules& rules() const { return *_rules; }

  // The wall clock (microseconds of the wall fields read as UTC) at an instant.
  [[nodiscard]] qint64 wallMicrosAt(qint64 utcMicros) {
    if (utcMicros >= _instants.from && utcMicros < _instants.until) return utcMicros + _instants.offsetMicros;
    return wallMicrosAtNewSpan(utcMicros);
  }
  // The instant of a wall clock, by the rules' one reading of repeated and skipped times.
  [[nodiscard]] std::optional<qint64> utcMicrosOfWall(qint64 wallMicros) {
    if (wallMicros >= _walls.from && wallMicros < _walls.until) return wallMicros - _walls.offsetMicros;
    return utcMicrosOfWallInNewSpan(wallMicros);
  }

 private:
  // The values [from, until) that one offset converts; empty at first.
  struct Span {
    qint64 from = 0;
    qint64 until = 0;
    qint64 offsetMicros = 0;
  };

  qint64 wallMicrosAtNewSpan(qint64 utcMicros);
  std::optional<qint64> utcMicrosOfWallInNewSpan(qint64 wallMicros);
  // The instants from transition `index` up to the next one.
  Span instantSpan(int index) const;

  const TimeZoneRules* _rules;
  // The least and greatest offset the zone ever has, in microseconds.
  qint64 _leastOffset = 0, _greatestOffset = 0;
  Span _instants, _walls;
};
