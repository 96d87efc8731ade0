#pragma once

#include <QHash>
#include <QList>

#include <limits>
#include <memory>
#include <vector>

class CalendarEvent;
class CalendarItem;

// Where the stored events (or to-dos) lie on the wall clock, so that a range
// query looks only at the items near its range instead of at every stored one.
//
// A short single event sits in the bucket of the day its wall-clock span
// begins; series, long events, events without a start and anniversaries
// (whose milestones fall anywhere) are kept apart and handed to every query
// that does not end before the day they first show (a series without dates
// listed ahead of its rule shows nothing before its start, nor a long event)
// nor begin after the last (a long event's end; a series' where its rule
// ends, as a calendar's series mostly have ended: see bucketOf).
// The index only narrows: callers still test each event they get exactly, so
// an entry that went stale (the event changed in place before it was stored
// again) costs a test, never an answer.
//
// Events are filed by their place in the store's map (OrderedMap positions),
// not by id nor by pointer: a place is four bytes, sorting places gives the
// store's order, and the map finds the event of a place. When the map renumbers
// its places (a compaction), its owner files every event again.
class EventTimeIndex final {
 public:
  // Wall clocks of any two zones lie less than this apart: an event whose
  // wall-clock span misses a range by more cannot overlap it.
  static constexpr qint64 zoneMarginMicros = 2 * 86'400'000'000LL;

  void clear();
  // Room for these events, made once before a large load: each day bucket
  // gets the room its events need, instead of growing (and for a moment
  // doubling) step by step.
  void reserve(const QList<std::shared_ptr<CalendarEvent>>& events);
  // Where an event is filed: its day bucket, or `apart` with the first day
  // a query can show it on (`anyDay` where that may be any day).
  static constexpr qint32 anyDay = std::numeric_limits<qint32>::min() + 1;
  // The last day an event kept apart can show on, where it may be any day.
  static constexpr qint32 noLastDay = std::numeric_limits<qint32>::max();
  struct Bucket {
    qint32 day;
    qint32 firstDay = anyDay;     // of an event kept apart
    qint32 lastDay = noLastDay;   // of an event kept apart
  };
  // Files the event at a place, or moves the place to the event's bucket.
  void insert(int place, const CalendarItem& event) { file(place, bucketOf(event)); }
  // Files many events at once, as insert() does one after another: each a
  // place and its bucketOf, taken while the event was at hand. Each bucket
  // is sized once and filled in one sweep, instead of a large load's
  // events each landing in a bucket somewhere in memory, growing it.
  struct Filing {
    int place;
    Bucket bucket;
  };
  void fileAll(const std::vector<Filing>& filings);
  // The bucket an event goes to.
  [[nodiscard]] static Bucket bucketOf(const CalendarItem& event);
  void remove(int place);

  // The places of every event that may touch the wall-clock range
  // [fromWall, toWall], and of every event kept apart; in no particular order.
  void collect(qint64 fromWall, qint64 toWall, std::vector<int>& out) const;

  [[nodiscard]] int size() const { return _filed; }

 private:
  // Single events spanning at most this many days go into day buckets.
  static constexpr qint64 shortSpanDays = 7;
  // Day numbers of any date-time fit in 32 bits, far from these two.
  static constexpr qint32 apart = std::numeric_limits<qint32>::min();
  static constexpr qint32 unfiled = std::numeric_limits<qint32>::max();

  struct ApartEntry {
    int place;
    qint32 firstDay;
    qint32 lastDay;
  };

  void file(int place, Bucket bucket);

  QHash<qint64, std::vector<int>> _buckets;  // day → places
  std::vector<ApartEntry> _apart;
  std::vector<qint32> _dayOf;  // place → its bucket, `apart` or `unfiled`
  int _filed = 0;
};
