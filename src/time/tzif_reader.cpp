#include "time/tzif_reader.h"

#include "time/date_time.h"

#include <algorithm>
#include <limits>

namespace {

// --- POSIX TZ rules (the TZif footer) ---------------------------------------

struct PosixDate {
  enum class Kind { julianNoLeap, julianZero, monthWeekDay } kind = Kind::monthWeekDay;
  int month = 0, week = 0, weekday = 0, dayNumber = 0;
  qint64 timeSeconds = 7200;  // 02:00 unless given
};

struct PosixTz {
  QString stdName;
  qint64 stdOffset = 0;  // seconds east of UTC
  bool hasDst = false;
  QString dstName;
  qint64 dstOffset = 0;
  PosixDate start, end;
};

class PosixParser {
 public:
  explicit PosixParser(const QString& text) : _s(text) {}

  std::optional<PosixTz> parse() {
    PosixTz tz;
    if (!name(tz.stdName)) return std::nullopt;
    qint64 west = 0;
    if (!hms(west, 24)) return std::nullopt;
    tz.stdOffset = -west;
    if (atEnd()) return tz;
    if (!name(tz.dstName)) return std::nullopt;
    tz.hasDst = true;
    tz.dstOffset = tz.stdOffset + 3600;
    if (!atEnd() && peek() != ',') {
      if (!hms(west, 24)) return std::nullopt;
      tz.dstOffset = -west;
    }
    if (atEnd()) {  // no rule given: the US rules, as POSIX systems assume
      tz.start = PosixDate{PosixDate::Kind::monthWeekDay, 3, 2, 0, 0, 7200};
      tz.end = PosixDate{PosixDate::Kind::monthWeekDay, 11, 1, 0, 0, 7200};
      return tz;
    }
    if (!eat(',') || !date(tz.start) || !eat(',') || !date(tz.end) || !atEnd()) return std::nullopt;
    return tz;
  }

 private:
  bool atEnd() const { return _i >= _s.size(); }
  QChar peek() const { return atEnd() ? QChar() : _s[_i]; }
  bool eat(QChar c) {
    if (peek() != c) return false;
    ++_i;
    return true;
  }
  bool name(QString& out) {
    if (eat('<')) {
      const qsizetype close = _s.indexOf('>', _i);
      if (close < 0) return false;
      out = _s.mid(_i, close - _i);
      _i = close + 1;
      return !out.isEmpty();
    }
    const qsizetype begin = _i;
    while (!atEnd() && peek().isLetter()) ++_i;
    out = _s.mid(begin, _i - begin);
    return out.size() >= 3;
  }
  bool number(qint64& out, int maxDigits) {
    const qsizetype begin = _i;
    out = 0;
    while (!atEnd() && peek().isDigit() && _i - begin < maxDigits) out = out * 10 + (_s[_i++].unicode() - '0');
    return _i > begin;
  }
  // [+-]h[:mm[:ss]] in seconds; hours up to `maxHours` (167 in rule times).
  bool hms(qint64& out, int maxHours) {
    qint64 sign = 1;
    if (eat('-')) sign = -1;
    else eat('+');
    qint64 h = 0, m = 0, sec = 0;
    if (!number(h, 3) || h > maxHours) return false;
    if (eat(':')) {
      if (!number(m, 2) || m > 59) return false;
      if (eat(':') && (!number(sec, 2) || sec > 59)) return false;
    }
    out = sign * (h * 3600 + m * 60 + sec);
    return true;
  }
  bool date(PosixDate& d) {
    qint64 a = 0, b = 0, c = 0;
    if (eat('M')) {
      if (!number(a, 2) || !eat('.') || !number(b, 1) || !eat('.') || !number(c, 1)) return false;
      if (a < 1 || a > 12 || b < 1 || b > 5 || c > 6) return false;
      d = PosixDate{PosixDate::Kind::monthWeekDay, int(a), int(b), int(c), 0, 7200};
    } else if (eat('J')) {
      if (!number(a, 3) || a < 1 || a > 365) return false;
      d = PosixDate{PosixDate::Kind::julianNoLeap, 0, 0, 0, int(a), 7200};
    } else {
      if (!number(a, 3) || a > 365) return false;
      d = PosixDate{PosixDate::Kind::julianZero, 0, 0, 0, int(a), 7200};
    }
    if (eat('/') && !hms(d.timeSeconds, 167)) return false;
    return true;
  }

  QString _s;
  qsizetype _i = 0;
};

// Seconds since the epoch of the wall clock the rule names in a year.
qint64 wallSecondsOf(const PosixDate& d, qint64 year) {
  qint64 days = 0;
  switch (d.kind) {
    case PosixDate::Kind::julianNoLeap:
      days = DateTime::daysFromCivil(year, 1, 1) + d.dayNumber - 1 + (DateTime::isLeapYear(year) && d.dayNumber >= 60 ? 1 : 0);
      break;
    case PosixDate::Kind::julianZero:
      days = DateTime::daysFromCivil(year, 1, 1) + d.dayNumber;
      break;
    case PosixDate::Kind::monthWeekDay: {
      const qint64 first = DateTime::daysFromCivil(year, d.month, 1);
      const int firstWeekday = int(((first + 4) % 7 + 7) % 7);  // 0 = Sunday; 1970-01-01 was a Thursday
      days = first + (d.weekday - firstWeekday + 7) % 7 + qint64(d.week - 1) * 7;
      const qint64 next = first + DateTime::daysInMonth(year, d.month);
      while (days >= next) days -= 7;
      break;
    }
  }
  return days * 86400 + d.timeSeconds;
}

int zoneIndex(std::vector<TimeZoneOffset>& zones, const TimeZoneOffset& zone) {
  auto it = std::find(zones.begin(), zones.end(), zone);
  if (it != zones.end()) return int(it - zones.begin());
  zones.push_back(zone);
  return int(zones.size()) - 1;
}

// Appends the rule's transitions after `after` (milliseconds) from `fromYear` through `throughYear`.
void expandPosix(const PosixTz& tz, qint64 after, qint64 fromYear, int throughYear,
                 std::vector<TimeZoneRules::Transition>& transitions, std::vector<TimeZoneOffset>& zones) {
  const int stdZone = zoneIndex(zones, TimeZoneOffset{tz.stdOffset, false, tz.stdName});
  if (!tz.hasDst) return;
  const int dstZone = zoneIndex(zones, TimeZoneOffset{tz.dstOffset, true, tz.dstName});
  std::vector<TimeZoneRules::Transition> added;
  for (qint64 year = fromYear; year <= throughYear; ++year) {
    const qint64 startMs = (wallSecondsOf(tz.start, year) - tz.stdOffset) * 1000;
    const qint64 endMs = (wallSecondsOf(tz.end, year) - tz.dstOffset) * 1000;
    if (startMs > after) added.push_back({startMs, dstZone});
    if (endMs > after) added.push_back({endMs, stdZone});
  }
  std::sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.atMillis < b.atMillis; });
  transitions.insert(transitions.end(), added.begin(), added.end());
}

// --- TZif -------------------------------------------------------------------

class Bytes {
 public:
  explicit Bytes(const QByteArray& b) : _b(b) {}
  bool has(qint64 n) const { return n >= 0 && _pos + n <= _b.size(); }
  qint64 pos() const { return _pos; }
  void skip(qint64 n) { _pos += n; }
  quint8 u8() { return quint8(_b[_pos++]); }
  qint64 be(int width) {
    quint64 v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | quint8(_b[_pos++]);
    if (width == 4) return qint32(quint32(v));
    return qint64(v);
  }
  const QByteArray& data() const { return _b; }

 private:
  const QByteArray& _b;
  qint64 _pos = 0;
};

struct Header {
  char version = 0;
  qint64 isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

std::optional<Header> readHeader(Bytes& in) {
  if (!in.has(44) || in.data().mid(in.pos(), 4) != "TZif") return std::nullopt;
  in.skip(4);
  Header h;
  h.version = char(in.u8());
  in.skip(15);
  h.isut = in.be(4);
  h.isstd = in.be(4);
  h.leap = in.be(4);
  h.time = in.be(4);
  h.type = in.be(4);
  h.chars = in.be(4);
  if (h.isut < 0 || h.isstd < 0 || h.leap < 0 || h.time < 0 || h.type <= 0 || h.type > 256 || h.chars < 0) return std::nullopt;
  return h;
}

qint64 dataSize(const Header& h, int timeWidth) {
  return h.time * timeWidth + h.time + h.type * 6 + h.chars + h.leap * (timeWidth + 4) + h.isstd + h.isut;
}

}  // namespace

std::optional<TimeZoneRules> rulesFromPosixTz(const QString& text, const QString& name, int fromYear, int throughYear) {
  const auto tz = PosixParser(text).parse();
  if (!tz) return std::nullopt;
  std::vector<TimeZoneOffset> zones{TimeZoneOffset{tz->stdOffset, false, tz->stdName}};
  std::vector<TimeZoneRules::Transition> transitions{{TimeZoneRules::earliestMillis, 0}};
  expandPosix(*tz, TimeZoneRules::earliestMillis, fromYear, throughYear, transitions, zones);
  return TimeZoneRules(name, std::move(transitions), std::move(zones), tz->hasDst ? throughYear : 0);
}

std::optional<TimeZoneRules> readTzif(const QByteArray& bytes, const QString& name, int throughYear) {
  Bytes in(bytes);
  auto header = readHeader(in);
  if (!header) return std::nullopt;
  int width = 4;
  if (header->version >= '2') {  // skip the 32-bit block, read the 64-bit one
    if (!in.has(dataSize(*header, 4))) return std::nullopt;
    in.skip(dataSize(*header, 4));
    header = readHeader(in);
    if (!header) return std::nullopt;
    width = 8;
  }
  const Header& h = *header;
  if (!in.has(dataSize(h, width))) return std::nullopt;

  std::vector<qint64> times(h.time);
  for (auto& t : times) t = in.be(width);
  std::vector<int> indices(h.time);
  for (auto& i : indices) i = in.u8();
  struct RawType {
    qint64 offset;
    bool dst;
    int abbr;
  };
  std::vector<RawType> types(h.type);
  for (auto& t : types) {
    t.offset = in.be(4);
    t.dst = in.u8() != 0;
    t.abbr = in.u8();
  }
  const QByteArray chars = bytes.mid(in.pos(), h.chars);
  in.skip(h.chars + h.leap * (width + 4) + h.isstd + h.isut);

  std::vector<TimeZoneOffset> zones;
  std::vector<int> zoneOfType;
  for (const auto& t : types) {
    if (t.abbr > chars.size()) return std::nullopt;
    const qsizetype end = chars.indexOf('\0', t.abbr);
    const QString abbr = QString::fromLatin1(chars.mid(t.abbr, (end < 0 ? chars.size() : end) - t.abbr));
    zoneOfType.push_back(zoneIndex(zones, TimeZoneOffset{t.offset, t.dst, abbr}));
  }

  // Before the first transition the first type applies.
  std::vector<TimeZoneRules::Transition> transitions{{TimeZoneRules::earliestMillis, zoneOfType[0]}};
  constexpr qint64 maxSeconds = std::numeric_limits<qint64>::max() / 1000;
  for (qint64 i = 0; i < h.time; ++i) {
    if (indices[i] >= h.type) return std::nullopt;
    const qint64 ms = std::clamp(times[i], -maxSeconds, maxSeconds) * 1000;
    const int zone = zoneOfType[indices[i]];
    if (ms <= TimeZoneRules::earliestMillis) {
      transitions.front().zone = zone;
    } else if (ms > transitions.back().atMillis) {
      transitions.push_back({ms, zone});
    }
  }

  int recurringThrough = 0;
  if (width == 8 && in.has(1) && in.u8() == '\n') {
    const qsizetype end = bytes.indexOf('\n', in.pos());
    const QString footer = QString::fromLatin1(bytes.mid(in.pos(), end < 0 ? -1 : end - in.pos()));
    if (const auto tz = PosixParser(footer).parse()) {
      const qint64 last = transitions.back().atMillis;
      const qint64 fromYear = last == TimeZoneRules::earliestMillis
                                  ? 1970
                                  : DateTime::civilFromDays(last / 86'400'000 - (last % 86'400'000 < 0 ? 1 : 0)).year;
      expandPosix(*tz, last, fromYear, throughYear, transitions, zones);
      if (tz->hasDst) recurringThrough = throughYear;
    }
  }
  return TimeZoneRules(name, std::move(transitions), std::move(zones), recurringThrough);
}
