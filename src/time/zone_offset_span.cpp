#include "time/zone_offset_span.h"

#include "utils/floor_div.h"

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kMostMicros = std::numeric_limits<qint64>::max();
constexpr qint64 kLeastMicros = std::numeric_limits<qint64>::min();

// A transition's instant in microseconds; those past what microseconds
// hold are taken as never coming.
qint64 microsOfMillis(qint64 millis) {
  qint64 micros = 0;
  return __builtin_mul_overflow(millis, qint64(1000), &micros) ? (millis < 0 ? kLeastMicros : kMostMicros) : micros;
}

qint64 saturatingAdd(qint64 a, qint64 b) {
  qint64 sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? (b < 0 ? kLeastMicros : kMostMicros) : sum;
}

}  // namespace

ZoneOffsetSpan::ZoneOffsetSpan(const TimeZoneRules& rules) : _rules(&rules) {
  const auto [least, greatest] = std::minmax_element(rules.zones().begin(), rules.zones().end(),
                                                     [](const TimeZoneOffset& a, const TimeZoneOffset& b) {
                                                       return a.offsetSeconds < b.offsetSeconds;
                                                     });
  _leastOffset = least->offsetSeconds * 1'000'000;
  _greatestOffset = greatest->offsetSeconds * 1'000'000;
}

ZoneOffsetSpan::Span ZoneOffsetSpan::instantSpan(int index) const {
  const auto& transitions = _rules->transitions();
  const size_t i = size_t(index);
  const qint64 until = i + 1 < transitions.size() ? microsOfMillis(transitions[i + 1].atMillis) : kMostMicros;
  return Span{microsOfMillis(transitions[i].atMillis), until,
              _rules->zones()[size_t(transitions[i].zone)].offsetSeconds * 1'000'000};
}

qint64 ZoneOffsetSpan::wallMicrosAtNewSpan(qint64 utcMicros) {
  const Span span = instantSpan(_rules->transitionIndexAtMillis(floorDiv(utcMicros, 1000)));
  // Outside it only before the first transition, which the rules answer themselves.
  if (utcMicros < span.from || utcMicros >= span.until) return _rules->wallMicrosAt(utcMicros);
  _instants = span;
  return utcMicros + span.offsetMicros;
}

std::optional<qint64> ZoneOffsetSpan::utcMicrosOfWallInNewSpan(qint64 wallMicros) {
  const std::optional<qint64> instant = _rules->utcMicrosOfWall(wallMicros);
  if (!instant) return instant;
  const Span span = instantSpan(_rules->transitionIndexAtMillis(floorDiv(*instant, 1000)));
  // A time in a gap is read with another offset than the span's.
  if (*instant != wallMicros - span.offsetMicros) return instant;
  // The wall clocks that this offset alone reads: from the span's start
  // read with the zone's greatest offset (before it, a greater offset may
  // give an earlier instant of the same wall clock) to its end read with
  // the least (after it, the instant leaves the span).
  const qint64 from = saturatingAdd(span.from, _greatestOffset);
  const qint64 until = span.until == kMostMicros ? kMostMicros : saturatingAdd(span.until, _leastOffset);
  if (wallMicros >= from && wallMicros < until) _walls = Span{from, until, span.offsetMicros};
  return instant;
}
