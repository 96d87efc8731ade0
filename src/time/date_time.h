#pragma once

#include "utils/floor_div.h"
#include "time/time_zone_rules.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <compare>
#include <iosfwd>
#include <optional>

class Clock;
class QDateTime;

enum class DateTimeKind { local, utc };

// The app's date-time value: an instant, exact to the microsecond, with a kind.
//
// A UTC value reads its fields in UTC. A local value reads them in the device
// zone, and throughout the app a local value doubles as a floating wall clock:
// its fields are taken as the wall clock of whatever zone the caller names.
// So a local value keeps its fields exactly as built ("plain" date-time), and
// only turning it into an instant (toUtc, microsecondsSinceEpoch, elapsed
// arithmetic, comparing with a UTC value) consults the device zone; a wall
// time that the device zone skips or repeats follows the app's one rule
// (gaps move forward, repeats take the earlier instant).
//
// The device zone is that of the process (see TimeZoneDatabase::deviceZone):
// tests pin it by setting TZ before the first use.
class DateTime final {
 public:
  // 1970-01-01T00:00:00Z.
  constexpr DateTime() = default;

  // A plain (local-kind) value from its fields; out-of-range fields carry over
  // as in date arithmetic (month 13 is January of the next year, day 0 the last
  // day of the month before).
  [[nodiscard]] static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                                     int second = 0, int millisecond = 0, int microsecond = 0);
  // A UTC value from its UTC fields, carrying over the same way.
  [[nodiscard]] static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                                   int second = 0, int millisecond = 0, int microsecond = 0);
  // The value of `kind` at an instant.
  [[nodiscard]] static DateTime fromMicros(qint64 microsSinceEpoch, DateTimeKind kind = DateTimeKind::local);
  [[nodiscard]] static DateTime fromMillis(qint64 millisSinceEpoch, DateTimeKind kind = DateTimeKind::local);
  // The local value whose wall clock is `wallMicros` (the wall fields read as UTC).
  [[nodiscard]] static DateTime fromWallMicros(qint64 wallMicros);
  // Now, from the engine's clock: `DateTime::now(engine.clock())`.
  [[nodiscard]] static DateTime now(const Clock& clock, DateTimeKind kind = DateTimeKind::local);

  // ISO-8601: "2026-03-01", "2026-03-01T08:30", "20260301T083000", "2026-03-01 08:30:00.5",
  // with "Z" or an offset (+08:00, +0800, +08) making a UTC value, none a local one.
  [[nodiscard]] static std::optional<DateTime> parseIso8601(QStringView text);
  // "2026-03-01T08:30:00.000" (local) or "...Z" (UTC); six fraction digits when
  // the microseconds are not zero.
  [[nodiscard]] QString toIso8601() const;

  [[nodiscard]] DateTimeKind kind() const { return DateTimeKind(_bits & 1); }
  [[nodiscard]] bool isUtc() const { return kind() == DateTimeKind::utc; }
  [[nodiscard]] bool isLocal() const { return kind() == DateTimeKind::local; }

  // The instant.
  [[nodiscard]] qint64 microsecondsSinceEpoch() const;
  [[nodiscard]] qint64 millisecondsSinceEpoch() const;
  // The fields as microseconds since 1970-01-01T00:00 (no zone involved).
  [[nodiscard]] qint64 wallMicros() const { return _bits >> 1; }

  [[nodiscard]] int year() const;
  [[nodiscard]] int month() const;
  [[nodiscard]] int day() const;
  [[nodiscard]] int hour() const;
  [[nodiscard]] int minute() const;
  [[nodiscard]] int second() const;
  [[nodiscard]] int millisecond() const;
  [[nodiscard]] int microsecond() const;
  // 1 = Monday … 7 = Sunday.
  [[nodiscard]] int weekday() const;
  [[nodiscard]] int dayOfYear() const;

  // A plain value with the same fields (a UTC value's UTC fields).
  [[nodiscard]] DateTime plain() const { return DateTime(wallMicros(), DateTimeKind::local); }
  [[nodiscard]] DateTime toUtc() const;
  [[nodiscard]] DateTime toLocal() const;
  // The wall clock of this instant in a zone, as a plain value.
  [[nodiscard]] DateTime toWallClockIn(const TimeZoneRules& zone) const;
  // The instant of this value's fields read as a wall clock in a zone (UTC kind).
  [[nodiscard]] std::optional<DateTime> wallClockToUtc(const TimeZoneRules& zone) const;

  // Elapsed time: the instant moves, the fields follow (across a daylight-saving
  // change a local value's clock time shifts by that change).
  [[nodiscard]] DateTime add(Duration duration) const;
  [[nodiscard]] DateTime subtract(Duration duration) const { return add(-duration); }
  [[nodiscard]] DateTime addMicros(qint64 n) const { return add(Duration(n)); }
  [[nodiscard]] DateTime addMillis(qint64 n) const { return add(Duration(n * 1000)); }
  [[nodiscard]] DateTime addSeconds(qint64 n) const { return add(Duration(n * 1'000'000)); }
  [[nodiscard]] DateTime addMinutes(qint64 n) const { return add(Duration(n * 60'000'000)); }
  [[nodiscard]] DateTime addHours(qint64 n) const { return add(Duration(n * 3'600'000'000LL)); }
  // Elapsed time from this value to another (negative when the other is earlier).
  [[nodiscard]] Duration durationTo(const DateTime& other) const {
    return Duration(other.microsecondsSinceEpoch() - microsecondsSinceEpoch());
  }

  // Calendar arithmetic on the fields: the clock time stays as it is.
  [[nodiscard]] DateTime addDays(qint64 days) const;
  // Months and years keep the day when it exists, else take the month's last day.
  [[nodiscard]] DateTime addMonths(int months) const;
  [[nodiscard]] DateTime addYears(int years) const { return addMonths(years * 12); }
  // 00:00 of the same date, same kind.
  [[nodiscard]] DateTime startOfDay() const;
  // This value's date with another clock time.
  [[nodiscard]] DateTime withTime(int hour, int minute = 0, int second = 0, int millisecond = 0,
                                  int microsecond = 0) const;
  // Calendar days from this value's date to the other's date (fields as they stand).
  [[nodiscard]] qint64 calendarDaysTo(const DateTime& other) const;
  [[nodiscard]] bool isSameDate(const DateTime& other) const;

  // Same instant, in either kind.
  [[nodiscard]] bool isAtSameMomentAs(const DateTime& other) const;
  [[nodiscard]] Q_ALWAYS_INLINE bool isBefore(const DateTime& other) const { return compare(other) < 0; }
  [[nodiscard]] Q_ALWAYS_INLINE bool isAfter(const DateTime& other) const { return compare(other) > 0; }
  // Orders by instant.
  [[nodiscard]] int compare(const DateTime& other) const;
  // Equal: same kind and same fields (so the same instant).
  bool operator==(const DateTime& other) const = default;
  std::strong_ordering operator<=>(const DateTime& other) const {
    const int c = compare(other);
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    if (kind() != other.kind()) return kind() < other.kind() ? std::strong_ordering::less : std::strong_ordering::greater;
    return wallMicros() <=> other.wallMicros();
  }

  // For Qt APIs only.
  [[nodiscard]] QDateTime toQDateTime() const;
  [[nodiscard]] static DateTime fromQDateTime(const QDateTime& value);

  // Civil calendar helpers (proleptic Gregorian).
  [[nodiscard]] static qint64 daysFromCivil(qint64 year, int month, int day);
  struct Civil {
    qint64 year;
    int month;
    int day;
  };
  [[nodiscard]] static Civil civilFromDays(qint64 days);
  [[nodiscard]] static bool isLeapYear(qint64 year);
  [[nodiscard]] static int daysInMonth(qint64 year, int month);

 private:
  constexpr DateTime(qint64 micros, DateTimeKind kind)
      : _bits(qint64(quint64(micros) << 1) | qint64(kind)) {}
  [[nodiscard]] static qint64 microsFromFields(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute,
                                               qint64 second, qint64 millisecond, qint64 microsecond);
  [[nodiscard]] int compareInstants(const DateTime& other) const;
  static constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

  // The microseconds above the kind's bit, in one word so that a value (and
  // an optional one) takes half the room. UTC: the instant. Local: the wall
  // clock (fields read as UTC). 2^62 microseconds reach 146 000 years.
  qint64 _bits = qint64(DateTimeKind::utc);
};

// The plain arithmetic below is written here, always inlined: series walks
// and range queries run it for every occurrence, in units of sources large
// enough that the compiler would otherwise leave some of it as calls.
Q_ALWAYS_INLINE DateTime DateTime::fromWallMicros(qint64 wallMicros) { return DateTime(wallMicros, DateTimeKind::local); }

Q_ALWAYS_INLINE DateTime DateTime::addDays(qint64 days) const { return DateTime(wallMicros() + days * kMicrosPerDay, kind()); }

Q_ALWAYS_INLINE DateTime DateTime::startOfDay() const {
  return DateTime(floorDiv(wallMicros(), kMicrosPerDay) * kMicrosPerDay, kind());
}

Q_ALWAYS_INLINE qint64 DateTime::calendarDaysTo(const DateTime& other) const {
  return floorDiv(other.wallMicros(), kMicrosPerDay) - floorDiv(wallMicros(), kMicrosPerDay);
}

Q_ALWAYS_INLINE bool DateTime::isSameDate(const DateTime& other) const { return calendarDaysTo(other) == 0; }

Q_ALWAYS_INLINE int DateTime::compare(const DateTime& other) const {
  // Wall clocks of one zone order as their instants do, so two values of one kind compare by fields.
  if (kind() != other.kind()) return compareInstants(other);
  const qint64 a = wallMicros(), b = other.wallMicros();
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Readable values in test failure messages.
void PrintTo(const DateTime& value, std::ostream* os);

// Elapsed-time operators.
[[nodiscard]] inline DateTime operator+(const DateTime& value, Duration d) { return value.add(d); }
[[nodiscard]] inline DateTime operator-(const DateTime& value, Duration d) { return value.subtract(d); }
[[nodiscard]] inline Duration operator-(const DateTime& a, const DateTime& b) { return b.durationTo(a); }
