#include "calendar/event/event_time_index.h"

#include "calendar/event/calendar_event.h"

#include <algorithm>
#include <utility>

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

void EventTimeIndex::reserve(const QList<std::shared_ptr<CalendarEvent>>& events) {
  _dayOf.reserve(size_t(events.size()));
  QHash<qint32, int> counts;
  for (const auto& event : events) ++counts[bucketOf(*event)];
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
    entriesOf(it.key()).reserve(size_t(it.value()));
}

void EventTimeIndex::clear() {
  _buckets.clear();
  _apart.clear();
  _dayOf.clear();
  _filed = 0;
}

void EventTimeIndex::insert(int place, const CalendarEvent& event) {
  remove(place);
  if (size_t(place) >= _dayOf.size()) _dayOf.resize(size_t(place) + 1, unfiled);
  const qint32 day = bucketOf(event);
  _dayOf[size_t(place)] = day;
  entriesOf(day).push_back(place);
  ++_filed;
}

void EventTimeIndex::remove(int place) {
  if (place < 0 || size_t(place) >= _dayOf.size() || _dayOf[size_t(place)] == unfiled) return;
  const qint32 day = std::exchange(_dayOf[size_t(place)], unfiled);
  --_filed;
  if (day == apart) {
    _apart.erase(std::find(_apart.begin(), _apart.end(), place));
    return;
  }
  const auto bucket = _buckets.find(day);
  auto& places = *bucket;
  places.erase(std::find(places.begin(), places.end(), place));
  if (places.empty()) _buckets.erase(bucket);
}

void EventTimeIndex::collect(qint64 fromWall, qint64 toWall, std::vector<int>& out) const {
  const auto take = [&out](const std::vector<int>& places) { out.insert(out.end(), places.begin(), places.end()); };
  take(_apart);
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
