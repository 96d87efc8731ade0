#include "calendar/event/event_time_index.h"

#include "calendar/event/calendar_event.h"

#include <algorithm>

namespace {

constexpr qint64 kIndexDayMicros = 86'400'000'000LL;

qint64 floorDay(qint64 wallMicros) {
  return wallMicros >= 0 ? wallMicros / kIndexDayMicros : -((-wallMicros + kIndexDayMicros - 1) / kIndexDayMicros);
}

}  // namespace

qint32 EventTimeIndex::bucketOf(const CalendarEvent& event) {
  if (!event.start) return apart;
  // Series are expanded by every query (the range query's rule for them).
  if (event.recurrence && !event.id.contains(QLatin1String("__")) && !event.id.startsWith(QLatin1String("holiday_")))
    return apart;
  if (event.specialData && event.specialData->type == SpecialEventType::anniversary) return apart;
  const qint64 a = event.start->wallMicros();
  const qint64 b = event.end ? event.end->wallMicros() : a;
  const qint64 lo = std::min(a, b), hi = std::max(a, b);
  if (hi - lo > shortSpanDays * kIndexDayMicros) return apart;
  return qint32(floorDay(lo));
}

void EventTimeIndex::reserve(const QList<EventPtr>& events) {
  _slotOf.reserve(events.size());
  QHash<qint32, int> counts;
  for (const EventPtr& event : events)
    if (const qint32 day = bucketOf(*event); day != apart) ++counts[day];
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) _buckets[it.key()].reserve(size_t(it.value()));
}

void EventTimeIndex::clear() {
  _buckets.clear();
  _apart.clear();
  _slotOf.clear();
  _nextOrder = 0;
}

void EventTimeIndex::insert(const EventPtr& event) {
  // One lookup of the id: a new id gets the next place, a replaced one keeps
  // its place, as the store's map keeps it.
  Slot& slot = _slotOf[event->id];
  if (slot.order < 0)
    slot.order = _nextOrder++;
  else
    removeEntry(event->id, slot.day);
  slot.day = bucketOf(*event);
  if (slot.day == apart)
    _apart.insert(event->id, Entry{event, slot.order});
  else
    _buckets[slot.day].push_back(Entry{event, slot.order});
}

void EventTimeIndex::remove(const QString& id) {
  const auto it = _slotOf.constFind(id);
  if (it == _slotOf.constEnd()) return;
  const qint32 day = it->day;
  _slotOf.erase(it);
  removeEntry(id, day);
}

void EventTimeIndex::removeEntry(const QString& id, qint32 day) {
  if (day == apart) {
    _apart.remove(id);
    return;
  }
  const auto bucket = _buckets.find(day);
  if (bucket == _buckets.end()) return;
  auto& entries = *bucket;
  entries.erase(
      std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.event->id == id; }),
      entries.end());
  if (entries.empty()) _buckets.erase(bucket);
}

void EventTimeIndex::collect(qint64 fromWall, qint64 toWall, std::vector<Hit>& out) const {
  const auto take = [&out](const std::vector<Entry>& entries) {
    for (const Entry& e : entries) out.push_back(Hit{e.order, &e.event});
  };
  for (const Entry& e : _apart) out.push_back(Hit{e.order, &e.event});
  if (_buckets.isEmpty() || toWall < fromWall) return;
  // An event in bucket d begins on day d and ends within shortSpanDays of it.
  const qint64 first = floorDay(fromWall - zoneMarginMicros) - shortSpanDays;
  const qint64 last = floorDay(toWall + zoneMarginMicros);
  if (last - first > qint64(_buckets.size())) {
    // A range longer than the store's days: walking the buckets is cheaper.
    for (auto it = _buckets.constBegin(); it != _buckets.constEnd(); ++it)
      if (it.key() >= first && it.key() <= last) take(*it);
    return;
  }
  for (qint64 day = first; day <= last; ++day) {
    const auto it = _buckets.constFind(day);
    if (it != _buckets.constEnd()) take(*it);
  }
}
