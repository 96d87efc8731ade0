#include "calendar/event/event_time_index.h"

#include "calendar/event/calendar_event.h"

#include <algorithm>

namespace {

constexpr qint64 kIndexDayMicros = 86'400'000'000LL;

qint64 floorDay(qint64 wallMicros) {
  return wallMicros >= 0 ? wallMicros / kIndexDayMicros : -((-wallMicros + kIndexDayMicros - 1) / kIndexDayMicros);
}

}  // namespace

qint64 EventTimeIndex::bucketOf(const CalendarEvent& event) {
  if (!event.start) return apart;
  // Series are expanded by every query (the range query's rule for them).
  if (event.recurrence && !event.id.contains(QLatin1String("__")) && !event.id.startsWith(QLatin1String("holiday_")))
    return apart;
  if (event.specialData && event.specialData->type == SpecialEventType::anniversary) return apart;
  const qint64 a = event.start->wallMicros();
  const qint64 b = event.end ? event.end->wallMicros() : a;
  const qint64 lo = std::min(a, b), hi = std::max(a, b);
  if (hi - lo > shortSpanDays * kIndexDayMicros) return apart;
  return floorDay(lo);
}

void EventTimeIndex::clear() {
  _buckets.clear();
  _apart.clear();
  _slotOf.clear();
}

void EventTimeIndex::insert(const EventPtr& event) {
  remove(event->id);
  const qint64 slot = bucketOf(*event);
  if (slot == apart)
    _apart.insert(event->id, event);
  else
    _buckets[slot].push_back(event);
  _slotOf.insert(event->id, slot);
}

void EventTimeIndex::remove(const QString& id) {
  const auto it = _slotOf.constFind(id);
  if (it == _slotOf.constEnd()) return;
  const qint64 slot = *it;
  _slotOf.erase(it);
  if (slot == apart) {
    _apart.remove(id);
    return;
  }
  const auto bucket = _buckets.find(slot);
  if (bucket == _buckets.end()) return;
  auto& events = *bucket;
  events.erase(std::remove_if(events.begin(), events.end(), [&](const EventPtr& e) { return e->id == id; }),
               events.end());
  if (events.empty()) _buckets.erase(bucket);
}

void EventTimeIndex::collect(qint64 fromWall, qint64 toWall, std::vector<EventPtr>& out) const {
  for (const EventPtr& event : _apart) out.push_back(event);
  if (_buckets.isEmpty() || toWall < fromWall) return;
  // An event in bucket d begins on day d and ends within shortSpanDays of it.
  const qint64 first = floorDay(fromWall - zoneMarginMicros) - shortSpanDays;
  const qint64 last = floorDay(toWall + zoneMarginMicros);
  if (last - first > qint64(_buckets.size())) {
    // A range longer than the store's days: walking the buckets is cheaper.
    for (auto it = _buckets.constBegin(); it != _buckets.constEnd(); ++it)
      if (it.key() >= first && it.key() <= last) out.insert(out.end(), it->begin(), it->end());
    return;
  }
  for (qint64 day = first; day <= last; ++day) {
    const auto it = _buckets.constFind(day);
    if (it != _buckets.constEnd()) out.insert(out.end(), it->begin(), it->end());
  }
}
