#pragma once

#include <QHash>
#include <QString>

#include <limits>
#include <memory>
#include <vector>

class CalendarEvent;

// Where the stored events lie on the wall clock, so that a range query looks
// only at the events near its range instead of at every stored event.
//
// A short single event sits in the bucket of the day its wall-clock span
// begins; series, long events, events without a start and anniversaries
// (whose milestones fall anywhere) are kept apart and handed to every query.
// The index only narrows: callers still test each event they get exactly, so
// an entry that went stale (the event changed in place before it was stored
// again) costs a test, never an answer.
class EventTimeIndex final {
 public:
  using EventPtr = std::shared_ptr<CalendarEvent>;
  // Wall clocks of any two zones lie less than this apart: an event whose
  // wall-clock span misses a range by more cannot overlap it.
  static constexpr qint64 zoneMarginMicros = 2 * 86'400'000'000LL;

  void clear();
  // Room for `count` events, made once before a large load.
  void reserve(int count) { _slotOf.reserve(count); }
  // Adds an event or replaces the entry of its id.
  void insert(const EventPtr& event);
  void remove(const QString& id);

  // Every event that may touch the wall-clock range [fromWall, toWall], and
  // every event kept apart; in no particular order.
  void collect(qint64 fromWall, qint64 toWall, std::vector<EventPtr>& out) const;

  [[nodiscard]] int size() const { return int(_slotOf.size()); }

 private:
  // Single events spanning at most this many days go into day buckets.
  static constexpr qint64 shortSpanDays = 7;
  static constexpr qint64 apart = std::numeric_limits<qint64>::min();

  // The day bucket of an event, or `apart`.
  [[nodiscard]] static qint64 bucketOf(const CalendarEvent& event);

  QHash<qint64, std::vector<EventPtr>> _buckets;
  QHash<QString, EventPtr> _apart;
  QHash<QString, qint64> _slotOf;  // id → its bucket day, or `apart`
};
