#include "calendar/event/event_time_index.h"

#include "calendar/event/calendar_event.h"

#include <algorithm>
#include <utility>

namespace {

constexpr qint64 kIndexDayMicros = 86'400'000'000LL;

qint64 floorDay(qint64 wallMicros) {
  return wallMicros >= 0 ? wallMicros / kIndexDayMicros : -((-wallMicros + kIndexDayMicros - 1) / kIndexDayMicros);
}

// A day number as the index files it: days beyond what 32 bits hold lie
// past any date a query asks for.
qint32 dayOf(qint64 day) {
  return qint32(std::clamp<qint64>(day, EventTimeIndex::anyDay + 1, EventTimeIndex::noLastDay - 1));
}

// The last day a series' occurrences (each `spanDays` long at most) can
// show on, where its rule ends: by its until, or by a count where each step
// of the rule takes a date (every day of a daily rule, a date in each week
// of a weekly one: the first week may take none after the start). A rule
// that passes over dates (a work-day filter, given months or weekdays of a
// daily rule) or counts lunar dates may reach any day later; so may one
// that lists dates of its own, which the caller knows.
qint32 lastDayOfSeries(const CalendarItem& series, qint64 firstDay, qint64 spanDays) {
  const EventRecurrence& rule = *series.recurrence;
  if (series.isLunar()) return EventTimeIndex::noLastDay;
  // A day's margin: a date-only until runs through its day, and a UTC one
  // names another wall clock than the series' own. The start shows even
  // where the until comes before it.
  if (rule.until()) return dayOf(std::max(floorDay(rule.until()->wallMicros()) + 1, firstDay) + spanDays);
  if (!rule.count() || rule.dateFilter() || rule.skipHolidays() || rule.skipAdjustedWorkdays() ||
      rule.byMonths())
    return EventTimeIndex::noLastDay;
  const qint64 steps = std::max(0, *rule.count());
  const qint64 interval = std::max(1, rule.interval());
  switch (rule.frequency()) {
    case FrequencyType::daily:
      if (rule.byWeekdays()) return EventTimeIndex::noLastDay;
      return dayOf(firstDay + steps * interval + spanDays);
    case FrequencyType::weekly: return dayOf(firstDay + (steps + 1) * interval * 7 + spanDays);
    default: return EventTimeIndex::noLastDay;
  }
}

}  // namespace

EventTimeIndex::Bucket EventTimeIndex::bucketOf(const CalendarItem& event) {
  if (!event.start) return {apart};
  // The milestones of an anniversary fall anywhere.
  if (event.specialData && event.specialData->type == SpecialEventType::anniversary) return {apart};
  const qint64 a = event.start->wallMicros();
  const qint64 b = event.end ? event.end->wallMicros() : a;
  const qint64 lo = std::min(a, b), hi = std::max(a, b);
  // Series are expanded by every query that may show them (the range
  // query's rule for them): an imported rule's listed dates may come before
  // its start.
  const qint64 firstDay = floorDay(lo), spanDays = floorDay(hi) - firstDay;
  if (event.recurrence && !event.id.contains(QLatin1String("__")) && !event.id.startsWith(QLatin1String("holiday_"))) {
    if (event.recurrence->expandsIcsRuleText()) return {apart, anyDay, noLastDay};
    return {apart, qint32(firstDay), lastDayOfSeries(event, firstDay, spanDays)};
  }
  if (hi - lo > shortSpanDays * kIndexDayMicros) return {apart, qint32(firstDay), dayOf(floorDay(hi))};
  return {qint32(floorDay(lo))};
}

void EventTimeIndex::reserve(const QList<std::shared_ptr<CalendarEvent>>& events) {
  _dayOf.reserve(size_t(events.size()));
  QHash<qint32, int> counts;
  for (const auto& event : events) ++counts[bucketOf(*event).day];
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
    if (it.key() == apart) _apart.reserve(size_t(it.value()));
    else _buckets[it.key()].reserve(size_t(it.value()));
  }
}

void EventTimeIndex::clear() {
  _buckets.clear();
  _apart.clear();
  _dayOf.clear();
  _filed = 0;
}

void EventTimeIndex::file(int place, Bucket bucket) {
  remove(place);
  if (size_t(place) >= _dayOf.size()) _dayOf.resize(size_t(place) + 1, unfiled);
  _dayOf[size_t(place)] = bucket.day;
  if (bucket.day == apart) _apart.push_back({place, bucket.firstDay, bucket.lastDay});
  else _buckets[bucket.day].push_back(place);
  ++_filed;
}

void EventTimeIndex::fileAll(const std::vector<Filing>& filings) {
  if (filings.empty()) return;
  int lastPlace = -1;
  qint32 firstDay = std::numeric_limits<qint32>::max(), lastDay = std::numeric_limits<qint32>::min();
  for (const Filing& f : filings) {
    lastPlace = std::max(lastPlace, f.place);
    if (f.bucket.day == apart) continue;
    firstDay = std::min(firstDay, f.bucket.day);
    lastDay = std::max(lastDay, f.bucket.day);
  }
  if (size_t(lastPlace) >= _dayOf.size()) _dayOf.resize(size_t(lastPlace) + 1, unfiled);
  // The days a load spans are few beside its events: counted in a table by
  // day, then each bucket found once. (Days spread wider than that take the
  // one-by-one way.)
  const qint64 span = firstDay <= lastDay ? qint64(lastDay) - firstDay + 1 : 0;
  if (span > 4 * qint64(filings.size()) + 1024) {
    for (const Filing& f : filings) file(f.place, f.bucket);
    return;
  }
  std::vector<int> counts(size_t(span), 0);
  int apartCount = 0;
  for (const Filing& f : filings) {
    if (f.bucket.day == apart) ++apartCount;
    else ++counts[size_t(f.bucket.day - firstDay)];
  }
  // Every bucket made and sized first: making one may move the others.
  for (size_t d = 0; d < counts.size(); ++d) {
    if (counts[d] == 0) continue;
    std::vector<int>& places = _buckets[firstDay + qint64(d)];
    places.reserve(places.size() + size_t(counts[d]));
  }
  std::vector<std::vector<int>*> bucketOfDay(size_t(span), nullptr);
  for (size_t d = 0; d < counts.size(); ++d)
    if (counts[d] > 0) bucketOfDay[d] = &*_buckets.find(firstDay + qint64(d));
  _apart.reserve(_apart.size() + size_t(apartCount));
  // A place filed already (a key the load held twice) moves as insert()
  // moves it, after the sweep: moving it may drop a bucket.
  std::vector<Filing> again;
  for (const Filing& f : filings) {
    if (_dayOf[size_t(f.place)] != unfiled) {
      again.push_back(f);
      continue;
    }
    _dayOf[size_t(f.place)] = f.bucket.day;
    if (f.bucket.day == apart) _apart.push_back({f.place, f.bucket.firstDay, f.bucket.lastDay});
    else bucketOfDay[size_t(f.bucket.day - firstDay)]->push_back(f.place);
    ++_filed;
  }
  for (const Filing& f : again) file(f.place, f.bucket);
}

void EventTimeIndex::remove(int place) {
  if (place < 0 || size_t(place) >= _dayOf.size() || _dayOf[size_t(place)] == unfiled) return;
  const qint32 day = std::exchange(_dayOf[size_t(place)], unfiled);
  --_filed;
  if (day == apart) {
    _apart.erase(std::find_if(_apart.begin(), _apart.end(), [place](const ApartEntry& e) { return e.place == place; }));
    return;
  }
  const auto bucket = _buckets.find(day);
  auto& places = *bucket;
  places.erase(std::find(places.begin(), places.end(), place));
  if (places.empty()) _buckets.erase(bucket);
}

void EventTimeIndex::collect(qint64 fromWall, qint64 toWall, std::vector<int>& out) const {
  const auto take = [&out](const std::vector<int>& places) { out.insert(out.end(), places.begin(), places.end()); };
  // An event kept apart that first shows after the range's end, or last
  // before its start, by more than zones can move a wall clock, shows
  // nothing in it.
  const qint64 lastFirstDay = floorDay(toWall + zoneMarginMicros);
  const qint64 firstLastDay = floorDay(fromWall - zoneMarginMicros);
  for (const ApartEntry& e : _apart)
    if (e.firstDay <= lastFirstDay && e.lastDay >= firstLastDay) out.push_back(e.place);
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
