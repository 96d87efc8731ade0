#include "calendar/month_view/month_widget.h"
#include "calendar/calendar_view_notifiers.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/month_event_work_queue.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>


MonthWidget::MonthWidget(Engine& engine, EventManager& events, Options options, MonthEventWorkQueue* queue)
    : _engine(engine), _eventManager(events), _options(std::move(options)), _queue(queue) {
  if (_loadWaits()) {
    _queueEventLoad();
  } else {
    _loadEvents();
  }
  if (_options.grid.showEvent) {
    _monthNotifier = CalendarViewNotifiers::of(_eventManager).addMonthNotifier(DateTime::local(year(), month(), 1));
    _listenerHandle = _monthNotifier->addListener([this] { _onEventChanged(); });
  }
}

MonthWidget::~MonthWidget() {
  if (_queue) _queue->cancel(this);
  if (_monthNotifier) {
    _monthNotifier->removeListener(_listenerHandle);
    _monthNotifier.reset();
  }
  if (_options.grid.showEvent) CalendarViewNotifiers::of(_eventManager).removeMonthNotifier(DateTime::local(year(), month(), 1));
}

void MonthWidget::ensureLoaded() {
  if (!_needsEventLoad) return;
  if (_queue && _queue->isQueued(this)) return;
  if (_loadWaits()) {
    _queueEventLoad();
  } else {
    _loadEvents();
  }
}

bool MonthWidget::_loadWaits() const {
  return _options.grid.showEvent && _queue && (_queue->isPaused() || _queue->isHeldByLoad(this));
}

void MonthWidget::_dropLoad() {
  _load.reset();
  if (_queue) _queue->loadEnded(this);
}

void MonthWidget::_queueEventLoad() {
  if (!_queue) return;
  _queue->schedule(this, [this] {
    if (isShown && !isShown()) return;
    _loadEvents();
    if (onNeedsRepaint) onNeedsRepaint();
  });
}

void MonthWidget::_onEventChanged() {
  if (_needsEventLoad) return;
  _needsEventLoad = true;
  // A load under way read the items before the change: the next one starts anew.
  _dropLoad();
  // A month kept out of sight loads again when it next comes into view.
  if (isShown && !isShown()) return;
  if (!_queue || !_queue->isPaused()) {
    if (onNeedsRepaint) onNeedsRepaint();
  } else {
    _queueEventLoad();
  }
}

// The span's days by their number from its first: an item's days then cost
// no date formatting.
struct MonthWidget::Load {
  static constexpr int spanDays = 48;
  ItemList items;
  qsizetype next = 0;
  bool tookTurns = false;
  EventConverter::CategoryColor categoryColour;
  DateTime spanFirst, spanLast;
  qint64 firstDay = 0;
  // Each turn's items sorted in as they come: the last turn sorts no month whole.
  LayoutEventOrder events;
  std::array<QList<std::optional<QColor>>, spanDays> dayColours;
  std::vector<int> dayOrder;
  std::array<int, 31> countedOnly{};
};

void MonthWidget::_loadEvents() {
  _needsEventLoad = false;
  ++_loadCount;
  _dropLoad();
  if (!_options.grid.showEvent) {
    ++_dataRevision;
    _events.clear();
    _countedOnly = {};
    _eventDates.clear();
    _eventDotColors.clear();
    return;
  }
  const int y = year(), m = month();
  const DateTime from = DateTime::local(y, m, 1);
  const DateTime to = DateTime::local(y, m, CalendarManager::getMonthDays(y, m), 23, 59, 59, 999);
  _load = std::make_shared<Load>();
  // The grid keeps its own form of the items: the query's own copies go when the load ends.
  _load->items = _eventManager.computeDisplayEventsInRange(from, to);
  _load->categoryColour = EventConverter::categoryColours(_engine);
  _load->spanFirst = from.addDays(-6);
  _load->spanLast = from.addDays(41);
  _load->firstDay = DateTime::daysFromCivil(_load->spanFirst.year(), _load->spanFirst.month(), _load->spanFirst.day());
  _continueLoad();
}

void MonthWidget::_continueLoad() {
  Load& load = *_load;
  // Without a queue to pace it (a grid of its own) the load takes every item at once.
  const qsizetype perTurn = _queue ? qsizetype(std::max(1, _options.loadItemsPerTurn)) : load.items.size();
  const qsizetype stop = std::min(load.items.size(), load.next + perTurn);
  // The turn's entries lie in one block, each reference pointing into it: tens
  // of thousands of entries then take no allocation (nor its header) each.
  auto block = std::make_shared<std::vector<Event>>();
  block->reserve(size_t(stop - load.next));
  for (; load.next < stop; ++load.next) {
    // Let go once converted: a series' occurrences are the query's own copies.
    const ItemPtr item = std::exchange(load.items[load.next], nullptr);
    const Event* e = &block->emplace_back(EventConverter::toEvent(_engine, *item, load.categoryColour));
    DateTime first = DateTime::local(e->start.year(), e->start.month(), e->start.day());
    DateTime last = e->getMonthViewVisibleEndDate();
    if (first.isBefore(load.spanFirst)) first = load.spanFirst;
    if (last.isAfter(load.spanLast)) last = load.spanLast;
    const auto colour = EventDotUtils::resolveColor(*item, load.categoryColour);
    // Every day whose midnight is not after `last`, from `first` (a midnight) on.
    const qint64 to = DateTime::daysFromCivil(last.year(), last.month(), last.day()) - load.firstDay;
    for (qint64 d = DateTime::daysFromCivil(first.year(), first.month(), first.day()) - load.firstDay; d <= to; ++d) {
      auto& colours = load.dayColours[size_t(d)];
      if (colours.isEmpty()) load.dayOrder.push_back(int(d));
      colours.append(colour);
    }
  }
  QList<EventRef> converted;
  converted.reserve(qsizetype(block->size()));
  for (const Event& e : *block) converted.append(EventRef(block, &e));
  load.events.add(std::move(converted));
  // What no later entry can make placeable again goes each turn: the load
  // holds a few thousand entries, not the month's tens of thousands.
  load.events.add(_keepPlaceable(load.events.take(), load.countedOnly));
  if (load.next < load.items.size()) {
    // The rest in a later turn; a newer load or the grid's end lets this one go.
    load.tookTurns = true;
    _queue->loadUnderway(this);
    QTimer::singleShot(0, _queue, [this, weak = std::weak_ptr<Load>(_load)] {
      if (weak.lock()) _continueLoad();
    });
    return;
  }
  const bool later = load.tookTurns;
  _events = load.events.take();
  _countedOnly = load.countedOnly;
  _eventDates.clear();
  _eventDotColors.clear();
  const bool multi = _engine.get<SettingsManager>().get(Setting::enableMultiEventDots);
  for (int d : load.dayOrder) {
    const DateTime::Civil day = DateTime::civilFromDays(load.firstDay + d);
    const QString key = PosInfoManager::formatDate(int(day.year), day.month, day.day);
    _eventDates.insert(key);
    _eventDotColors.insert(key, EventDotUtils::collectColors(load.dayColours[size_t(d)], multi));
  }
  ++_dataRevision;
  _dropLoad();
  // A load that took later turns shows once it has ended.
  if (later && onNeedsRepaint) onNeedsRepaint();
}

// A day's slots go, in the bars' order, first to its one-day entries as long
// as one is free (a longer entry may find none over all its days and take
// none): an entry after slotsKept one-day entries on each of its days can
// take no slot in any layout, and counts only towards its days' "more" entry.
// A large store's month of tens of thousands of entries keeps a few thousand.
// Entries added later only come before or after, so an entry that cannot be
// placed now never can; of those that can, the first of each day stay.
QList<EventRef> MonthWidget::_keepPlaceable(const QList<EventRef>& sorted, std::array<int, 31>& countedOnly) const {
  const int y = year(), m = month();
  const int days = CalendarManager::getMonthDays(y, m);
  const qint64 firstDay = DateTime::daysFromCivil(y, m, 1);
  std::array<int, 31> oneDay{};
  std::vector<const Event*> kept;
  for (const EventRef& e : sorted) {
    const DateTime end = e->getMonthViewVisibleEndDate();
    const qint64 from = std::max<qint64>(0, DateTime::daysFromCivil(e->start.year(), e->start.month(), e->start.day()) - firstDay);
    const qint64 to = std::min<qint64>(days - 1, DateTime::daysFromCivil(end.year(), end.month(), end.day()) - firstDay);
    // Beside the month (the grid's other-month days): no bar, no count.
    if (from > to) continue;
    bool placeable = false;
    for (qint64 d = from; d <= to && !placeable; ++d) placeable = oneDay[size_t(d)] < slotsKept;
    if (from == to) ++oneDay[size_t(from)];
    if (placeable) {
      kept.push_back(e.get());
    } else {
      for (qint64 d = from; d <= to; ++d) ++countedOnly[size_t(d)];
    }
  }
  // The kept entries move to a block of their own: each of the load's blocks
  // would otherwise stay for the few entries of it that are kept.
  auto block = std::make_shared<std::vector<Event>>();
  block->reserve(kept.size());
  for (const Event* e : kept) block->push_back(*e);
  QList<EventRef> out;
  out.reserve(qsizetype(block->size()));
  for (const Event& e : *block) out.append(EventRef(block, &e));
  return out;
}

const MonthGridGeometry& MonthWidget::layout(double width, double gridHeight, double dayTextColumnHeight,
                                             const EventRef& preview, qint64 previewRevision) {
  ensureLoaded();
  const int c = _engine.get<CalendarManager>().getWhichDayOfWeek(year(), month(), 1);
  const LayoutKey key{width, gridHeight, dayTextColumnHeight, _dataRevision, preview ? previewRevision : -1, c};
  if (key == _layoutKey) return _geometry;
  _layoutKey = key;
  _geometry = computeMonthGrid(_options.grid, c, width, gridHeight, dayTextColumnHeight, _posInfoManager);
  for (PosInfo& day : _posInfoManager.days())
    if (day.year == year() && day.month == month()) day.countedOnly = countedOnly(day.day);
  const bool buildBars = _options.grid.showEvent && !_geometry.useDots && (!_events.isEmpty() || preview);
  if (buildBars) {
    _bars = layoutMonthBars(_posInfoManager, _geometry, year(), month(), _events, preview,
                            DateTime::now(_engine.clock()));
  } else {
    _bars = {};
  }
  return _geometry;
}
