#include "time/time_zone_rules.h"

#include <algorithm>

namespace {
// Milliseconds of a microsecond instant, rounded toward negative infinity.
qint64 floorMillis(qint64 micros) {
  qint64 q = micros / 1000;
  if (micros % 1000 < 0) --q;
  return q;
}
}  // namespace

TimeZoneRules::TimeZoneRules(QString name, std::vector<Transition> transitions, std::vector<TimeZoneOffset> zones,
                             int recurringThroughYear)
    : _name(std::move(name)),
      _transitions(std::move(transitions)),
      _zones(std::move(zones)),
      _recurringThroughYear(recurringThroughYear) {
  if (_zones.empty()) _zones.push_back(TimeZoneOffset{0, false, _name});
  if (_transitions.empty() || _transitions.front().atMillis != earliestMillis)
    _transitions.insert(_transitions.begin(), Transition{earliestMillis, 0});
  for (auto& t : _transitions) t.zone = std::clamp(t.zone, 0, int(_zones.size()) - 1);
  for (const auto& z : _zones) _distinctOffsets.push_back(z.offsetSeconds);
  std::sort(_distinctOffsets.begin(), _distinctOffsets.end());
  _distinctOffsets.erase(std::unique(_distinctOffsets.begin(), _distinctOffsets.end()), _distinctOffsets.end());
}

TimeZoneRules TimeZoneRules::fixed(const QString& name, qint64 offsetSeconds) {
  return TimeZoneRules(name, {Transition{earliestMillis, 0}}, {TimeZoneOffset{offsetSeconds, false, name}});
}

int TimeZoneRules::transitionIndexAtMillis(qint64 millis) const {
  auto it = std::upper_bound(_transitions.begin(), _transitions.end(), millis,
                             [](qint64 value, const Transition& t) { return value < t.atMillis; });
  if (it == _transitions.begin()) return 0;  // before the sentinel: only for absurd instants
  return int(it - _transitions.begin()) - 1;
}

const TimeZoneOffset& TimeZoneRules::zoneAtMillis(qint64 millis) const {
  return _zones[_transitions[transitionIndexAtMillis(millis)].zone];
}

const TimeZoneOffset& TimeZoneRules::zoneAtMicros(qint64 micros) const { return zoneAtMillis(floorMillis(micros)); }

std::optional<qint64> TimeZoneRules::utcMicrosOfWall(qint64 wallMicros) const {
  // A valid reading: the offset assumed is the one in effect at the instant found.
  std::optional<qint64> best;
  for (qint64 offset : _distinctOffsets) {
    const qint64 candidate = wallMicros - offset * 1'000'000;
    if (zoneAtMicros(candidate).offsetSeconds == offset && (!best || candidate < *best)) best = candidate;
  }
  if (best) return best;

  // In a gap: find the transition whose jump forward skipped this wall time.
  // Only transitions within the span of possible offsets can qualify.
  const qint64 wallMillis = floorMillis(wallMicros);
  const qint64 minOffsetMs = _distinctOffsets.front() * 1000, maxOffsetMs = _distinctOffsets.back() * 1000;
  auto first = std::upper_bound(_transitions.begin() + 1, _transitions.end(), wallMillis - maxOffsetMs - 1,
                                [](qint64 value, const Transition& t) { return value < t.atMillis; });
  for (auto it = first; it != _transitions.end() && it->atMillis <= wallMillis - minOffsetMs; ++it) {
    const qint64 before = zoneAtMillis(it->atMillis - 1).offsetSeconds * 1000;
    const qint64 after = _zones[it->zone].offsetSeconds * 1000;
    if (before < after && wallMillis >= it->atMillis + before && wallMillis < it->atMillis + after)
      return wallMicros - before * 1000;
  }
  return std::nullopt;
}

bool TimeZoneRules::operator==(const TimeZoneRules& other) const {
  return _name == other._name && _transitions == other._transitions && _zones == other._zones &&
         _recurringThroughYear == other._recurringThroughYear;
}
