#include "time/date_time.h"

#include "engine/clock.h"
#include "time/time_zone_database.h"
#include "utils/floor_div.h"

#include <QDateTime>
#include <QTimeZone>

#include <limits>
#include <ostream>

namespace {
constexpr qint64 microsPerSecond = 1'000'000;
constexpr qint64 microsPerDay = 86'400'000'000LL;

// A stretch of time over which the device zone keeps one offset, with no
// transition within two days of it: there a wall clock and its instant differ
// by that offset alone (any two offsets a zone ever had differ by less than
// two days, so no other reading exists). Conversions come in runs over a few
// weeks (a range query's items, a series' occurrences), so each thread keeps
// the last stretch it met: a cache of derived values, never shared.
struct OffsetStretch {
  const TimeZoneRules* rules = nullptr;
  qint64 fromUtc = 0;  // [fromUtc, toUtc)
  qint64 toUtc = 0;
  qint64 offsetMicros = 0;
};
// Initial-exec: the library is linked by its programs, never opened later,
// so the stretch is one load away instead of a call to find the thread's copy.
[[gnu::tls_model("initial-exec")]] thread_local OffsetStretch lastStretch;

constexpr qint64 stretchMargin = 2 * microsPerDay;

void rememberStretch(const TimeZoneRules& zone, qint64 utc) {
  const auto& transitions = zone.transitions();
  const int i = zone.transitionIndexAtMillis(floorDiv(utc, qint64(1000)));
  const qint64 from = transitions[size_t(i)].atMillis;
  const qint64 to = size_t(i) + 1 < transitions.size() ? transitions[size_t(i) + 1].atMillis
                                                       : std::numeric_limits<qint64>::max() / 1000;
  lastStretch = OffsetStretch{&zone, from * 1000 + stretchMargin, to * 1000 - stretchMargin,
                              zone.zones()[size_t(transitions[size_t(i)].zone)].offsetSeconds * microsPerSecond};
}

// The device zone's instant of a wall clock; a wall clock no rule explains stays as UTC.
qint64 deviceInstantOfWall(qint64 wall) {
  const TimeZoneRules& zone = TimeZoneDatabase::deviceZone();
  if (const OffsetStretch& s = lastStretch; s.rules == &zone) {
    const qint64 utc = wall - s.offsetMicros;
    if (utc >= s.fromUtc && utc < s.toUtc) return utc;
  }
  const auto utc = zone.utcMicrosOfWall(wall);
  if (!utc) return wall;
  rememberStretch(zone, *utc);
  return *utc;
}

// The device zone's wall clock at an instant.
qint64 deviceWallOfInstant(qint64 utc) {
  const TimeZoneRules& zone = TimeZoneDatabase::deviceZone();
  if (const OffsetStretch& s = lastStretch; s.rules == &zone && utc >= s.fromUtc && utc < s.toUtc)
    return utc + s.offsetMicros;
  rememberStretch(zone, utc);
  return zone.wallMicrosAt(utc);
}
}  // namespace

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 DateTime::daysFromCivil(qint64 year, int month, int day) {
  year -= month <= 2;
  const qint64 era = floorDiv(year, 400);
  const qint64 yoe = year - era * 400;
  const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateTime::Civil DateTime::civilFromDays(qint64 days) {
  days += 719468;
  const qint64 era = floorDiv(days, 146097);
  const qint64 doe = days - era * 146097;
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  const int day = int(doy - (153 * mp + 2) / 5 + 1);
  const int month = int(mp < 10 ? mp + 3 : mp - 9);
  return Civil{yoe + era * 400 + (month <= 2), month, day};
}

bool DateTime::isLeapYear(qint64 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DateTime::daysInMonth(qint64 year, int month) {
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : lengths[(month - 1 + 12) % 12];
}

qint64 DateTime::microsFromFields(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second,
                                  qint64 millisecond, qint64 microsecond) {
  // Carry months into years first, then everything else is a plain sum.
  year += floorDiv(month - 1, 12);
  month = floorMod(month - 1, 12) + 1;
  const qint64 days = daysFromCivil(year, int(month), 1) + day - 1;
  return days * microsPerDay + hour * 3'600'000'000LL + minute * 60'000'000LL + second * microsPerSecond +
         millisecond * 1000 + microsecond;
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
  return DateTime(microsFromFields(year, month, day, hour, minute, second, millisecond, microsecond),
                  DateTimeKind::local);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
  return DateTime(microsFromFields(year, month, day, hour, minute, second, millisecond, microsecond),
                  DateTimeKind::utc);
}

DateTime DateTime::fromMicros(qint64 micros, DateTimeKind kind) {
  if (kind == DateTimeKind::utc) return DateTime(micros, kind);
  return DateTime(deviceWallOfInstant(micros), kind);
}

DateTime DateTime::fromMillis(qint64 millis, DateTimeKind kind) { return fromMicros(millis * 1000, kind); }

DateTime DateTime::now(const Clock& clock, DateTimeKind kind) { return fromMicros(clock.nowMicros(), kind); }

qint64 DateTime::microsecondsSinceEpoch() const {
  return kind() == DateTimeKind::utc ? wallMicros() : deviceInstantOfWall(wallMicros());
}

qint64 DateTime::millisecondsSinceEpoch() const { return floorDiv(microsecondsSinceEpoch(), 1000); }

int DateTime::year() const { return int(civilFromDays(floorDiv(wallMicros(), microsPerDay)).year); }
int DateTime::month() const { return civilFromDays(floorDiv(wallMicros(), microsPerDay)).month; }
int DateTime::day() const { return civilFromDays(floorDiv(wallMicros(), microsPerDay)).day; }
int DateTime::hour() const { return int(floorMod(wallMicros(), microsPerDay) / 3'600'000'000LL); }
int DateTime::minute() const { return int(floorMod(wallMicros(), 3'600'000'000LL) / 60'000'000); }
int DateTime::second() const { return int(floorMod(wallMicros(), 60'000'000) / microsPerSecond); }
int DateTime::millisecond() const { return int(floorMod(wallMicros(), microsPerSecond) / 1000); }
int DateTime::microsecond() const { return int(floorMod(wallMicros(), 1000)); }
int DateTime::weekday() const {
  // 1970-01-01 was a Thursday (4).
  return int(floorMod(floorDiv(wallMicros(), microsPerDay) + 3, 7)) + 1;
}
int DateTime::dayOfYear() const {
  const qint64 days = floorDiv(wallMicros(), microsPerDay);
  return int(days - daysFromCivil(civilFromDays(days).year, 1, 1)) + 1;
}

DateTime DateTime::toUtc() const {
  return kind() == DateTimeKind::utc ? *this : DateTime(deviceInstantOfWall(wallMicros()), DateTimeKind::utc);
}

DateTime DateTime::toLocal() const { return kind() == DateTimeKind::local ? *this : fromMicros(wallMicros()); }

DateTime DateTime::toWallClockIn(const TimeZoneRules& zone) const {
  return DateTime(zone.wallMicrosAt(microsecondsSinceEpoch()), DateTimeKind::local);
}

std::optional<DateTime> DateTime::wallClockToUtc(const TimeZoneRules& zone) const {
  const auto instant = zone.utcMicrosOfWall(wallMicros());
  if (!instant) return std::nullopt;
  return DateTime(*instant, DateTimeKind::utc);
}

DateTime DateTime::add(Duration duration) const {
  if (kind() == DateTimeKind::utc) return DateTime(wallMicros() + duration.count(), kind());
  return fromMicros(microsecondsSinceEpoch() + duration.count(), kind());
}

DateTime DateTime::addMonths(int months) const {
  const qint64 days = floorDiv(wallMicros(), microsPerDay);
  const Civil c = civilFromDays(days);
  const qint64 total = c.year * 12 + (c.month - 1) + months;
  const qint64 year = floorDiv(total, 12);
  const int month = int(floorMod(total, 12)) + 1;
  const int day = std::min(c.day, daysInMonth(year, month));
  return DateTime(daysFromCivil(year, month, day) * microsPerDay + floorMod(wallMicros(), microsPerDay), kind());
}

DateTime DateTime::withTime(int hour, int minute, int second, int millisecond, int microsecond) const {
  return DateTime(startOfDay().wallMicros() + microsFromFields(1970, 1, 1, hour, minute, second, millisecond, microsecond),
                  kind());
}

bool DateTime::isAtSameMomentAs(const DateTime& other) const { return compare(other) == 0; }

int DateTime::compareInstants(const DateTime& other) const {
  const qint64 a = microsecondsSinceEpoch(), b = other.microsecondsSinceEpoch();
  return a < b ? -1 : (a > b ? 1 : 0);
}

QString DateTime::toIso8601() const {
  // Written into a buffer, not through QString::arg: every stored row, list
  // reply and sync payload writes its dates this way. The fields come from
  // one split of the wall clock, the fixed-width ones digit by digit.
  char buffer[48];
  char* p = buffer;
  const auto put = [&p](quint64 v, int width) {  // at least `width` digits
    char digits[24];
    int n = 0;
    do digits[n++] = char('0' + v % 10);
    while ((v /= 10) != 0);
    while (n < width) digits[n++] = '0';
    while (n > 0) *p++ = digits[--n];
  };
  const auto two = [&p](int v) {
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
  };
  const qint64 wall = wallMicros();
  const qint64 days = floorDiv(wall, microsPerDay);
  const qint64 time = wall - days * microsPerDay;  // microseconds into the day
  const Civil c = civilFromDays(days);
  if (c.year >= 0 && c.year <= 9999) {
    two(int(c.year / 100));
    two(int(c.year % 100));
  } else {
    *p++ = c.year < 0 ? '-' : '+';
    put(quint64(qAbs(c.year)), 6);
  }
  *p++ = '-';
  two(c.month);
  *p++ = '-';
  two(c.day);
  *p++ = 'T';
  two(int(time / 3'600'000'000LL));
  *p++ = ':';
  two(int(time / 60'000'000 % 60));
  *p++ = ':';
  two(int(time / microsPerSecond % 60));
  *p++ = '.';
  const int fraction = int(time % microsPerSecond);
  if (fraction % 1000 == 0) put(quint64(fraction / 1000), 3);
  else put(quint64(fraction), 6);
  if (kind() == DateTimeKind::utc) *p++ = 'Z';
  return QString::fromLatin1(buffer, p - buffer);
}

std::optional<DateTime> DateTime::parseIso8601(QStringView text) {
  text = text.trimmed();
  qsizetype i = 0;
  const auto digits = [&](int count, qint64& out) {
    if (i + count > text.size()) return false;
    out = 0;
    for (int k = 0; k < count; ++k) {
      const QChar ch = text[i + k];
      if (ch < '0' || ch > '9') return false;
      out = out * 10 + (ch.unicode() - '0');
    }
    i += count;
    return true;
  };
  const auto eat = [&](QChar ch) {
    if (i < text.size() && text[i] == ch) {
      ++i;
      return true;
    }
    return false;
  };

  qint64 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
  if (i < text.size() && (text[0] == '+' || text[0] == '-')) {  // expanded years: ±yyyyyy
    const bool negative = text[0] == '-';
    ++i;
    if (!digits(6, year)) return std::nullopt;
    if (negative) year = -year;
  } else if (!digits(4, year)) {
    return std::nullopt;
  }
  const bool dashed = eat('-');
  if (!digits(2, month) || (dashed && !eat('-')) || !digits(2, day)) return std::nullopt;

  if (i < text.size() && (text[i] == 'T' || text[i] == 't' || text[i] == ' ')) {
    ++i;
    if (!digits(2, hour)) return std::nullopt;
    const auto isDigit = [&] { return i < text.size() && text[i].isDigit(); };
    const bool extended = eat(':');
    if (extended || isDigit()) {
      if (!digits(2, minute)) return std::nullopt;
      if (extended ? eat(':') : isDigit()) {
        if (!digits(2, second)) return std::nullopt;
        if (eat('.') || eat(',')) {
          // Up to six fraction digits count; more are read and dropped.
          int count = 0;
          for (; isDigit(); ++count, ++i)
            if (count < 6) fraction = fraction * 10 + (text[i].unicode() - '0');
          if (count == 0) return std::nullopt;
          for (int k = count; k < 6; ++k) fraction *= 10;
        }
      }
    }
  }

  std::optional<qint64> offsetMinutes;
  if (i < text.size()) {
    if (text[i] == 'Z' || text[i] == 'z') {
      ++i;
      offsetMinutes = 0;
    } else if (text[i] == '+' || text[i] == '-') {
      const qint64 sign = text[i] == '-' ? -1 : 1;
      ++i;
      qint64 oh = 0, om = 0;
      if (!digits(2, oh)) return std::nullopt;
      const bool colon = eat(':');
      if ((colon || i < text.size()) && !digits(2, om)) return std::nullopt;
      if (oh > 23 || om > 59) return std::nullopt;
      offsetMinutes = sign * (oh * 60 + om);
    }
  }
  if (i != text.size()) return std::nullopt;
  // A value's microseconds reach about 146,000 years either side of 1970 (the
  // kind takes a bit): an expanded year beyond that would wrap into another date.
  if (year < -140'000 || year > 140'000) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, int(month)) || hour > 23 || minute > 59 ||
      second > 59)
    return std::nullopt;

  const qint64 wall = microsFromFields(year, month, day, hour, minute, second, 0, fraction);
  if (offsetMinutes) return DateTime(wall - *offsetMinutes * 60'000'000, DateTimeKind::utc);
  return DateTime(wall, DateTimeKind::local);
}

QDateTime DateTime::toQDateTime() const {
  if (kind() == DateTimeKind::utc) return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), Qt::UTC);
  const Civil c = civilFromDays(floorDiv(wallMicros(), microsPerDay));
  return QDateTime(QDate(int(c.year), c.month, c.day), QTime(hour(), minute(), second(), millisecond()));
}

DateTime DateTime::fromQDateTime(const QDateTime& value) {
  if (value.timeSpec() == Qt::UTC || value.timeSpec() == Qt::OffsetFromUTC || value.timeSpec() == Qt::TimeZone)
    return DateTime(value.toMSecsSinceEpoch() * 1000, DateTimeKind::utc);
  const QDate d = value.date();
  const QTime t = value.time();
  return local(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

void PrintTo(const DateTime& value, std::ostream* os) { *os << value.toIso8601().toStdString(); }
