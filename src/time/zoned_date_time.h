#pragma once

#include "time/date_time.h"
#include "time/time_zone_rules.h"

// An instant seen in a zone: its fields are the zone's wall clock at that instant.
class ZonedDateTime final {
 public:
  ZonedDateTime(const DateTime& instant, TimeZoneRulesPtr zone)
      : _utc(instant.toUtc()), _zone(std::move(zone)), _wall(_utc.toWallClockIn(*_zone)) {}

  [[nodiscard]] const TimeZoneRulesPtr& zone() const { return _zone; }
  [[nodiscard]] const TimeZoneOffset& zoneOffset() const { return _zone->zoneAtMicros(_utc.microsecondsSinceEpoch()); }
  [[nodiscard]] Duration offset() const { return zoneOffset().offset(); }

  [[nodiscard]] DateTime toUtc() const { return _utc; }
  [[nodiscard]] qint64 microsecondsSinceEpoch() const { return _utc.microsecondsSinceEpoch(); }
  // The wall clock in the zone as a plain value.
  [[nodiscard]] const DateTime& wallClock() const { return _wall; }

  [[nodiscard]] int year() const { return _wall.year(); }
  [[nodiscard]] int month() const { return _wall.month(); }
  [[nodiscard]] int day() const { return _wall.day(); }
  [[nodiscard]] int hour() const { return _wall.hour(); }
  [[nodiscard]] int minute() const { return _wall.minute(); }
  [[nodiscard]] int second() const { return _wall.second(); }
  [[nodiscard]] int millisecond() const { return _wall.millisecond(); }
  [[nodiscard]] int microsecond() const { return _wall.microsecond(); }
  [[nodiscard]] int weekday() const { return _wall.weekday(); }

  bool operator==(const ZonedDateTime& other) const {
    return _utc == other._utc && (_zone == other._zone || *_zone == *other._zone);
  }

 private:
  DateTime _utc;
  TimeZoneRulesPtr _zone;
  DateTime _wall;
};
