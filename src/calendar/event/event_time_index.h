#pragma once

#include <QHash>
#include <QList>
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
//
// Each entry carries its id's place in the order the ids were first added
// (an id replaced keeps its place; one removed and added again goes last),
// the order of the store's map, so a query puts what it collects in the
// store's order without looking each id up.
class EventTimeIndex final {
 public:
  using EventPtr = std::shared_ptr<CalendarEvent>;
  struct Hit {
    int order;              // the id's place in the order of adding
    const EventPtr* event;  // valid until the index next changes
  };
  // Wall clocks of any two zones lie less than this apart: an event whose
  // wall-clock span misses a range by more cannot overlap it.
  static constexpr qint64 zoneMarginMicros = 2 * 86'400'000'000LL;

  void clear();
  // Room for these events, made once before a large load: each day bucket
  // gets the room its events need, instead of growing (and for a moment
  // doubling) step by step.
  void reserve(const QList<EventPtr>& events);
  // Adds an event or replaces the entry of its id.
  void insert(const EventPtr& event);
  void remove(const QString& id);

  // Every event that may touch the wall-clock range [fromWall, toWall], and
  // every event kept apart; in no particular order (sort by `order`).
  void collect(qint64 fromWall, qint64 toWall, std::vector<Hit>& out) const;

  [[nodiscard]] int size() const { return int(_slotOf.size()); }

 private:
  // Single events spanning at most this many days go into day buckets.
  static constexpr qint64 shortSpanDays = 7;
  static constexpr qint32 apart = std::numeric_limits<qint32>::min();

  // The day bucket of an event, or `apart`.
  [[nodiscard]] static qint32 bucketOf(const CalendarEvent& event);
  // Takes the entry of `id` out of the bucket it was filed in.
  void removeEntry(const QString& id, qint32 day);

  struct Entry {
    EventPtr event;
    int order;
  };
  // Day numbers of any date-time fit in 32 bits.
  struct Slot {
    qint32 day = apart;  // its bucket, or `apart`
    int order = -1;      // none yet: a new id
  };
  QHash<qint64, std::vector<Entry>> _buckets;
  QHash<QString, Entry> _apart;
  QHash<QString, Slot> _slotOf;  // id → where its entry is
  int _nextOrder = 0;
};
