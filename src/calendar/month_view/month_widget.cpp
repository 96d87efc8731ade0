#include "calendar/month_view/month_widget.h"
#include "calendar/calendar_view_notifiers.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/month_event_work_queue.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <algorithm>
#include <array>
#include <vector>


MonthWidget::MonthWidget(Engine& engine, EventManager& events, Options options, MonthEventWorkQueue* queue)
    : _engine(engine), _eventManager(events), _options(std::move(options)), _queue(queue) {
  if (_options.grid.showEvent && _queue && _queue->isPaused()) {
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
  if (_options.grid.showEvent && _queue && _queue->isPaused()) {
    _queueEventLoad();
  } else {
    _loadEvents();
  }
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
  // A month kept out of sight loads again when it next comes into view.
  if (isShown && !isShown()) return;
  if (!_queue || !_queue->isPaused()) {
    if (onNeedsRepaint) onNeedsRepaint();
  } else {
    _queueEventLoad();
  }
}

void MonthWidget::_loadEvents() {
  _needsEventLoad = false;
  ++_loadCount;
  ++_dataRevision;
  _events.clear();
  _eventDates.clear();
  _eventDotColors.clear();
  if (!_options.grid.showEvent) return;
  const int y = year(), m = month();
  const DateTime from = DateTime::local(y, m, 1);
  const DateTime to = DateTime::local(y, m, CalendarManager::getMonthDays(y, m), 23, 59, 59, 999);
  const ItemList items = _eventManager.getDisplayEventsInRange(from, to);
  const DateTime spanFirst = from.addDays(-6);
  const DateTime spanLast = from.addDays(41);
  const auto categoryColour = EventConverter::categoryColours(_engine);
  // The span's days by their number from its first: an item's days then cost
  // no date formatting.
  const qint64 firstDay = DateTime::daysFromCivil(spanFirst.year(), spanFirst.month(), spanFirst.day());
  constexpr int spanDays = 48;
  std::array<QList<std::optional<QColor>>, spanDays> dayColours;
  std::vector<int> dayOrder;
  _events.reserve(items.size());
  for (const ItemPtr& item : items) {
    auto e = std::make_shared<const Event>(EventConverter::toEvent(_engine, *item));
    _events.append(e);
    DateTime first = DateTime::local(e->start.year(), e->start.month(), e->start.day());
    DateTime last = e->getMonthViewVisibleEndDate();
    if (first.isBefore(spanFirst)) first = spanFirst;
    if (last.isAfter(spanLast)) last = spanLast;
    const auto colour = EventDotUtils::resolveColor(*item, categoryColour);
    // Every day whose midnight is not after `last`, from `first` (a midnight) on.
    const qint64 to = DateTime::daysFromCivil(last.year(), last.month(), last.day()) - firstDay;
    for (qint64 d = DateTime::daysFromCivil(first.year(), first.month(), first.day()) - firstDay; d <= to; ++d) {
      auto& colours = dayColours[size_t(d)];
      if (colours.isEmpty()) dayOrder.push_back(int(d));
      colours.append(colour);
    }
  }
  QList<QString> keyOrder;
  for (int d : dayOrder) {
    const DateTime::Civil day = DateTime::civilFromDays(firstDay + d);
    const QString key = PosInfoManager::formatDate(int(day.year), day.month, day.day);
    _eventDates.insert(key);
    keyOrder.append(key);
  }
  sortLayoutEvents(_events);
  const bool multi = _engine.get<SettingsManager>().get(Setting::enableMultiEventDots);
  for (qsizetype i = 0; i < keyOrder.size(); ++i)
    _eventDotColors.insert(keyOrder[i], EventDotUtils::collectColors(dayColours[size_t(dayOrder[size_t(i)])], multi));
}

const MonthGridGeometry& MonthWidget::layout(double width, double gridHeight, double dayTextColumnHeight,
                                             const EventRef& preview, qint64 previewRevision) {
  ensureLoaded();
  const int c = _engine.get<CalendarManager>().getWhichDayOfWeek(year(), month(), 1);
  const LayoutKey key{width, gridHeight, dayTextColumnHeight, _dataRevision, preview ? previewRevision : -1, c};
  if (key == _layoutKey) return _geometry;
  _layoutKey = key;
  _geometry = computeMonthGrid(_options.grid, c, width, gridHeight, dayTextColumnHeight, _posInfoManager);
  const bool buildBars = _options.grid.showEvent && !_geometry.useDots && (!_events.isEmpty() || preview);
  if (buildBars) {
    _bars = layoutMonthBars(_posInfoManager, _geometry, year(), month(), _events, preview,
                            DateTime::now(_engine.clock()));
  } else {
    _bars = {};
  }
  return _geometry;
}
