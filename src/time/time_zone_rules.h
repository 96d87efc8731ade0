#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// A length of time, exact to the microsecond (offsets, durations between instants).
using Duration = std::chrono::microseconds;

// One local time type of a zone: its UTC offset, daylight flag and abbreviation.
struct TimeZoneOffset {
  qint64 offsetSeconds = 0;
  bool isDst = false;
  QString abbreviation;

  [[nodiscard]] Duration offset() const { return std::chrono::seconds(offsetSeconds); }
  bool operator==(const TimeZoneOffset&) const = default;
};

// The history of a zone: from each transition instant on, one offset is in
// effect until the next. The first transition is always at the earliest
// representable instant, so every instant has a zone.
//
// Immutable once built; shared between engines and threads as TimeZoneRulesPtr.
class TimeZoneRules final {
 public:
  // Milliseconds since the epoch of the earliest representable instant.
  static constexpr qint64 earliestMillis = -8'640'000'000'000'000LL;

  struct Transition {
    qint64 atMillis = earliestMillis;
    int zone = 0;  // index into zones()
    bool operator==(const Transition&) const = default;
  };

  // `transitions` must be ascending and start at earliestMillis (one is put
  // in front when missing, pointing at zone 0). `recurringThroughYear` is the
  // last year that rules built from a yearly recurrence were expanded through;
  // 0 when the rules are a plain list (the VTIMEZONE writer relies on it to
  // tell a rule still in force from one the zone abandoned).
  TimeZoneRules(QString name, std::vector<Transition> transitions, std::vector<TimeZoneOffset> zones,
                int recurringThroughYear = 0);

  // One offset for all time, abbreviated as the name.
  [[nodiscard]] static TimeZoneRules fixed(const QString& name, qint64 offsetSeconds);

  [[nodiscard]] const QString& name() const { return _name; }
  [[nodiscard]] const std::vector<Transition>& transitions() const { return _transitions; }
  [[nodiscard]] const std::vector<TimeZoneOffset>& zones() const { return _zones; }
  [[nodiscard]] int recurringThroughYear() const { return _recurringThroughYear; }
  // One offset for all time (UTC, a fixed offset): every wall clock has exactly one instant.
  [[nodiscard]] bool hasSingleOffset() const { return _distinctOffsets.size() == 1; }

  // The zone in effect at an instant: that of the last transition not after it.
  [[nodiscard]] const TimeZoneOffset& zoneAtMillis(qint64 millis) const;
  [[nodiscard]] const TimeZoneOffset& zoneAtMicros(qint64 micros) const;
  [[nodiscard]] qint64 offsetSecondsAtMicros(qint64 micros) const { return zoneAtMicros(micros).offsetSeconds; }
  [[nodiscard]] int transitionIndexAtMillis(qint64 millis) const;

  // The wall clock (microseconds of the wall fields read as UTC) at an instant.
  [[nodiscard]] qint64 wallMicrosAt(qint64 utcMicros) const { return utcMicros + offsetSecondsAtMicros(utcMicros) * 1'000'000; }

  // The instant of a wall clock, by the one rule of the whole app: a repeated
  // wall time takes the earlier instant, a wall time in a gap moves forward by
  // the size of the gap. Absent only for inconsistent hand-built rules.
  [[nodiscard]] std::optional<qint64> utcMicrosOfWall(qint64 wallMicros) const;

  bool operator==(const TimeZoneRules& other) const;

 private:
  QString _name;
  std::vector<Transition> _transitions;
  std::vector<TimeZoneOffset> _zones;
  int _recurringThroughYear = 0;
  std::vector<qint64> _distinctOffsets;  // seconds, ascending
};

using TimeZoneRulesPtr = std::shared_ptr<const TimeZoneRules>;
