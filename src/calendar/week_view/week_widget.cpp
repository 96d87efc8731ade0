#include "calendar/week_view/week_widget.h"
#include "calendar/calendar_view_notifiers.h"

#include "calendar/event/event_manager.h"
#include "engine/engine.h"

WeekWidget::WeekWidget(Engine& engine, EventManager& events, const DateTime& firstDay, int dayCount)
    : _engine(engine),
      _eventManager(events),
      _startDate(DateTime::local(firstDay.year(), firstDay.month(), firstDay.day())),
      _endDate(_startDate.addDays(dayCount).withTime(23, 59, 59)),
      _dayCount(dayCount) {
  _eventUINotifier = CalendarViewNotifiers::of(_eventManager).addWeekNotifier(_startDate);
  _listenerHandle = _eventUINotifier->addListener([this] { _onEventChanged(); });
}

WeekWidget::~WeekWidget() {
  _eventUINotifier->removeListener(_listenerHandle);
  _eventUINotifier.reset();
  CalendarViewNotifiers::of(_eventManager).removeWeekNotifier(_startDate);
}

QString WeekWidget::key() const {
  return QStringLiteral("%1-%2-%3").arg(_startDate.year()).arg(_startDate.month()).arg(_startDate.day());
}

void WeekWidget::_onEventChanged() {
  if (_needsLoad) return;
  _needsLoad = true;
  if (onNeedsRepaint) onNeedsRepaint();
}

void WeekWidget::ensureLoaded() {
  if (_needsLoad) _loadEvents();
}

void WeekWidget::_loadEvents() {
  _needsLoad = false;
  ++_loadCount;
  ++_dataRevision;
  _fullDayEvents.clear();
  _timedEvents.clear();
  const ItemList items = _eventManager.getDisplayEventsInRange(_startDate, _endDate);
  for (const ItemPtr& item : items) {
    auto e = std::make_shared<const Event>(EventConverter::toEvent(_engine, *item));
    if (WeekGridMath::isTimedBodyEntry(*e)) _timedEvents.append(std::move(e));
    else _fullDayEvents.append(std::move(e));
  }
}

const std::vector<WeekEventBlock>& WeekWidget::blocks(double cellWidth, double cellHeight) {
  ensureLoaded();
  const LayoutKey key{cellWidth, cellHeight, _dataRevision};
  if (key == _blocksKey) return _blocks;
  _blocksKey = key;
  _blocks = WeekGridMath::buildEventBlocks(_timedEvents, _startDate, _dayCount, cellWidth, cellHeight);
  return _blocks;
}

const std::vector<WeekGridMath::AllDayBar>& WeekWidget::fullDayBars(double cellWidth, double allDayHeight) {
  ensureLoaded();
  const LayoutKey key{cellWidth, allDayHeight, _dataRevision};
  if (key == _barsKey) return _bars;
  _barsKey = key;
  _bars = WeekGridMath::buildFullDayEventList(_posInfoManager, _fullDayEvents, _startDate, _dayCount, cellWidth,
                                              allDayHeight, DateTime::now(_engine.clock()));
  return _bars;
}
