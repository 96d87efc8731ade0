#include "home_widgets/widget_range_gathering.h"

#include "home_widgets/schedule_widget_layout.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

class RangeGathering final : public std::enable_shared_from_this<RangeGathering> {
 public:
  // Work per turn of the loop, and the most days asked for at once.
  static constexpr qint64 kTurnMs = 6;
  static constexpr int kMaxSliceDays = 7;
  static constexpr qint64 kMarginMicros = 2LL * 24 * 3600 * 1000 * 1000;

  RangeGathering(EventConverter::ItemLoader eventsInRange, const DateTime& from, const DateTime& to, QObject* context,
                 std::function<void(const CalendarItem&)> take, std::function<void()> done)
      : _eventsInRange(std::move(eventsInRange)),
        _sliceStart(from),
        _to(to),
        _context(context),
        _take(std::move(take)),
        _done(std::move(done)) {}

  void turn() {
    if (!_context) return;
    QElapsedTimer spent;
    spent.start();
    bool worked = false;
    while (spent.elapsed() < kTurnMs) {
      if (_next < _items.size()) {
        const std::shared_ptr<CalendarItem> item = std::exchange(_items[_next++], nullptr);
        if (item && !seenBefore(*item)) _take(*item);
        worked = true;
        continue;
      }
      _items = {};
      _next = 0;
      if (_to.isBefore(_sliceStart)) return _done();
      // A query opens a turn of its own: its time is all the turn holds the loop.
      if (worked) break;
      worked = true;
      const DateTime nextStart = widgetAddDays(_sliceStart, _sliceDays);
      _sliceEnd = _to.isBefore(nextStart) ? _to : nextStart.addMicros(-1);
      QElapsedTimer asked;
      asked.start();
      _items = _eventsInRange(_sliceStart, _sliceEnd);
      // A week of a large calendar holds tens of thousands of items: fewer
      // days are asked for while a query takes longer than a turn should.
      const qint64 queryMs = asked.elapsed();
      if (queryMs > 2 * kTurnMs) _sliceDays = std::max(1, _sliceDays / 2);
      else if (queryMs < kTurnMs / 2) _sliceDays = std::min(kMaxSliceDays, _sliceDays * 2);
      _sliceStart = nextStart;
      _lastCrossing = std::exchange(_crossing, {});
    }
    QTimer::singleShot(0, _context, [self = shared_from_this()] { self->turn(); });
  }

 private:
  // An item that runs past its slice's end may come again with the next
  // slices: it is known by its id and start. One that comes again without
  // having been noted is taken again rather than lost.
  bool seenBefore(const CalendarItem& item) {
    const QString key = item.id + u'@' + QString::number(item.start ? item.start->microsecondsSinceEpoch() : 0);
    // With a margin of two days: an item's times may be another zone's wall clock.
    const bool crosses = !item.end || _sliceEnd.addMicros(-kMarginMicros).isBefore(*item.end);
    if (crosses) _crossing.insert(key);
    return _lastCrossing.contains(key);
  }

  EventConverter::ItemLoader _eventsInRange;
  DateTime _sliceStart;
  DateTime _sliceEnd;
  DateTime _to;
  QPointer<QObject> _context;
  std::function<void(const CalendarItem&)> _take;
  std::function<void()> _done;
  QList<std::shared_ptr<CalendarItem>> _items;
  qsizetype _next = 0;
  // A gathering starts at a day and doubles while its queries are quick: a
  // large calendar's first week would hold the loop tens of milliseconds.
  int _sliceDays = 1;
  QSet<QString> _crossing, _lastCrossing;  // of this slice and of the one before
};

}  // namespace

void gatherWidgetRange(EventConverter::ItemLoader eventsInRange, const DateTime& from, const DateTime& to,
                       QObject* context, std::function<void(const CalendarItem&)> take, std::function<void()> done) {
  // Its first turn comes after what the caller does in this one.
  auto gathering =
      std::make_shared<RangeGathering>(std::move(eventsInRange), from, to, context, std::move(take), std::move(done));
  QTimer::singleShot(0, context, [gathering] { gathering->turn(); });
}

void gatherWidgetDisplayItems(Engine& engine, EventConverter::ItemLoader eventsInRange, const DateTime& from,
                              const DateTime& to, QObject* context, std::function<void(const Event&)> take,
                              std::function<void()> done) {
  gatherWidgetRange(
      std::move(eventsInRange), from, to, context,
      [&engine, take = std::move(take), colours = EventConverter::categoryColours(engine)](const CalendarItem& item) {
        take(EventConverter::toEvent(engine, item, colours));
      },
      std::move(done));
}
