// Pointer input of the month view: day taps, range creation, moving and
// resizing bars.
#include "calendar/calendar_view_notifiers.h"
#include "calendar/calendar_drafts.h"
#include "calendar/day_grid_keys.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/calendar_view_highlight.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/ui/recurrence_scope_dialog.h"
#include "calendar/month_view/event.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/month_grid/ui/day_arrange_menu.h"
#include "calendar/month_grid/ui/month_view.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/entry_date_change.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTouchEvent>

#include <cmath>

namespace {
DateTime monthInputDay(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }
// A wall-clock value in the kind the stored value uses.
DateTime monthInputLikeStored(const DateTime& wall, const std::optional<DateTime>& stored) {
  return stored && stored->isUtc() ? wall.toUtc() : wall;
}
}  // namespace

bool MonthView::categoryWritable(const QString& categoryId) const {
  return EventConverter::categoryWritable(_engine, categoryId);
}

std::optional<MonthView::BarHit> MonthView::barAt(QPointF pt) const {
  if (_monthHeight <= 0 || pt.y() < weekdayRowHeight) return std::nullopt;
  for (const auto& [index, month] : _cache) {
    const double top = monthTop(index) + headerHeight();
    if (top > viewport()->height() || top + _monthHeight < 0) continue;
    const auto& bars = month.grid->bars();
    for (size_t i = bars.bars.size(); i-- > 0;) {
      const QRectF r = bars.eventRects[i].translated(0, top);
      if (r.contains(pt)) return BarHit{index, bars.bars[i], r};
    }
  }
  return std::nullopt;
}

void MonthView::mousePressEvent(QMouseEvent* event) {
  const QPointF pt = event->position();
  if (event->button() != Qt::LeftButton) {
    _dayDownPosition.reset();
    if (event->button() == Qt::RightButton)
      if (auto bar = barAt(pt); bar && !bar->bar.event->id.isEmpty())
        Q_EMIT eventContextMenuRequested(*bar->bar.event, pt.toPoint());
    event->accept();
    return;
  }
  if (auto bar = barAt(pt)) {
    _barPressed = bar;
    _barPressPoint = pt;
    _barPointer = pt;
    const Event& e = *bar->bar.event;
    const bool draggable = !e.id.isEmpty() && e.isDraggable([this](const QString& id) { return categoryWritable(id); });
    if (draggable && e.fullDay && !_engine.get<MonthGridNotifiers>().eventDragActive()) {
      if (pt.x() <= bar->rect.left() + 5) _barDrag = BarDrag::resizeLeft;
      else if (pt.x() >= bar->rect.right() - 5) _barDrag = BarDrag::resizeRight;
    }
    if (_barDrag == BarDrag::resizeLeft || _barDrag == BarDrag::resizeRight) {
      _resizeDx = 0;
      _engine.get<CalendarViewHighlight>().setGlobalShowHandlesEventId(e.id);
      viewport()->grabMouse();
    } else {
      _barDrag = BarDrag::pending;
      if (draggable) _longPressTimer.start();
    }
    event->accept();
    return;
  }
  const ListHit hit = hitAt(pt);
  if (hit.index < 0) return;
  _dayDownPosition = pt;
  _dayTapTimer.stop();
  _pendingDayPopup.reset();
  // A press on a weather icon is the icon's tap, not the day's.
  _weatherPressedDay = weatherDayAt(pt);
  rangePress(hit, pt);
  event->accept();
}

std::optional<DateTime> MonthView::weatherDayAt(QPointF pt) const {
  const ListHit hit = hitAt(pt);
  if (hit.index < 0) return std::nullopt;
  if (auto parts = cellPartsAt(pt); parts && parts->second.weather &&
                                    parts->second.weather->contains(QPointF(pt.x(), pt.y() - monthTop(hit.index))))
    return parts->first;
  return std::nullopt;
}

void MonthView::dayTap(QPointF pt, ulong timestamp, const std::optional<DateTime>& weatherDay) {
  const ListHit hit = hitAt(pt);
  const auto date = hit.index >= 0 ? dateForGridPosition(hitGeometry(hit.index), hit.gridPoint) : std::nullopt;
  if (_options.isPreview) {
    if (date) selectDay(*date);
    return;
  }
  auto& highlight = _engine.get<CalendarViewHighlight>();
  if (highlight.globalShowHandlesEventId()) {
    // The tap only hides a bar's resize handles.
    highlight.setGlobalShowHandlesEventId(std::nullopt);
    return;
  }
  if (weatherDay) {
    Q_EMIT weatherClicked(*weatherDay);
    return;
  }
  if (!date) return;
  selectDay(*date);
  const auto last = std::exchange(_lastDayTap, std::nullopt);
  if (last && last->first.isSameDate(*date) && timestamp - last->second < 300) {
    _dayTapTimer.stop();
    _pendingDayPopup.reset();
    if (_options.showEvent) {
      const DateTime now = DateTime::now(_engine.clock());
      requestCreate(nullptr, date->withTime(now.hour(), now.minute()), pt);
    }
    return;
  }
  _lastDayTap = std::pair(*date, timestamp);
  _pendingDayPopup = std::pair(*date, pt.toPoint());
  _dayTapTimer.start();
}

void MonthView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pt = event->position();
  switch (_barDrag) {
    case BarDrag::moving:
      _barPointer = pt;
      viewport()->update();
      return;
    case BarDrag::resizeLeft:
    case BarDrag::resizeRight:
      _resizeDx = pt.x() - _barPressPoint.x();
      viewport()->update();
      return;
    case BarDrag::pending:
      if (QLineF(pt, _barPressPoint).length() > 8) {
        _longPressTimer.stop();
        // A mouse moves the bar as soon as it has moved past the threshold;
        // a touch moves it only after the hold, and a touch that moves first scrolls.
        if (event->deviceType() == QInputDevice::DeviceType::Mouse) {
          startBarMove();
          if (_barDrag == BarDrag::moving) {
            _barPointer = pt;
            viewport()->update();
            return;
          }
        }
        _barDrag = BarDrag::none;
        _barPressed.reset();
      }
      return;
    case BarDrag::none:
      break;
  }
  if (_rangeDownPosition) {
    rangeMove(pt);
    return;
  }
  std::optional<QString> hovered;
  std::optional<DateTime> hoveredDay;
  if (!_engine.get<MonthGridNotifiers>().eventDragActive()) {
    if (auto bar = barAt(pt)) hovered = bar->bar.event->id + u'@' + QString::number(bar->bar.day);
    else hoveredDay = numberBoxDayAt(pt);
  }
  if (hovered != _hoveredBarKey || hoveredDay != _hoveredDay) {
    _hoveredBarKey = hovered;
    _hoveredDay = hoveredDay;
    viewport()->update();
  }
}

void MonthView::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF pt = event->position();
  if (event->button() != Qt::LeftButton) return;
  const BarDrag drag = _barDrag;
  _longPressTimer.stop();
  if (drag == BarDrag::moving) {
    finishBarMove(pt);
    return;
  }
  if (drag == BarDrag::resizeLeft || drag == BarDrag::resizeRight) {
    finishResize();
    return;
  }
  if (drag == BarDrag::pending && _barPressed) {
    const BarHit hit = *_barPressed;
    _barDrag = BarDrag::none;
    _barPressed.reset();
    logLine(QStringLiteral("onTap EventItem"));
    _engine.get<CalendarViewHighlight>().setGlobalShowHandlesEventId(std::nullopt);
    const DateTime day = DateTime::local(hit.bar.year, hit.bar.month, hit.bar.day);
    if (hit.bar.event->id.isEmpty()) {
      logLine(QStringLiteral("onTap %1-%2-%3 Other items").arg(day.year()).arg(day.month()).arg(day.day()));
      Q_EMIT moreClicked(day, hit.rect.center().toPoint());
    } else {
      logLine(QStringLiteral("onTap ShowPopupEventInfo id:") + hit.bar.event->id);
      Q_EMIT eventClicked(*hit.bar.event, hit.rect.center().toPoint());
    }
    return;
  }
  const bool wasSelecting = _rangeSelecting;
  if (_rangeDownPosition) rangeRelease();
  const std::optional<DateTime> weatherDay = std::exchange(_weatherPressedDay, std::nullopt);
  if (!wasSelecting && _dayDownPosition && QLineF(*_dayDownPosition, pt).length() < 10)
    dayTap(pt, event->timestamp(), weatherDay);
  _dayDownPosition.reset();
}

void MonthView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Double taps are told apart on release by their own 300 ms rule, so the
  // toolkit's double click is only the second press.
  mousePressEvent(event);
}

void MonthView::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
  if (!plain || _options.isPreview || _monthHeight <= 0) return QAbstractScrollArea::keyPressEvent(event);
  const DateTime selected = _engine.get<MonthGridNotifiers>().selectedDay();
  const DateTime day = DateTime::local(selected.year(), selected.month(), selected.day());
  if (const auto to = dayGridKeyStep(day, event->key())) {
    moveSelectedDay(*to);
    return event->accept();
  }
  switch (event->key()) {
    case Qt::Key_Home: returnToday(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const QPointF anchor = cellCenter(day).value_or(QPointF(viewport()->rect().center()));
      if (event->modifiers() & Qt::ShiftModifier) {
        if (!_options.showEvent) return;
        const DateTime now = DateTime::now(_engine.clock());
        requestCreate(nullptr, day.withTime(now.hour(), now.minute()), anchor);
      } else {
        Q_EMIT dayPopupRequested(day, anchor.toPoint());
      }
      break;
    }
    default: return QAbstractScrollArea::keyPressEvent(event);
  }
  event->accept();
}

void MonthView::moveSelectedDay(const DateTime& day) {
  if (day.year() < MonthListMath::yearOf(0) || day.year() > MonthListMath::yearOf(MonthListMath::monthCount - 1)) return;
  selectDay(day);
  const int index = MonthListMath::monthIndex(day.year(), day.month());
  const int shown = primaryVisibleMonthIndex();
  if (index == shown + 1) onNext();
  else if (index == shown - 1) onPrevious();
  else if (index != shown) jumpToDate(day.year(), day.month(), day.day());
  viewport()->update();
}

void MonthView::leaveEvent(QEvent* event) {
  if (_hoveredBarKey || _hoveredDay) {
    _hoveredBarKey.reset();
    _hoveredDay.reset();
    viewport()->update();
  }
  QAbstractScrollArea::leaveEvent(event);
}

// --- range creation ---------------------------------------------------------------

void MonthView::rangePress(const ListHit& hit, QPointF pt) {
  auto& shared = _engine.get<MonthGridNotifiers>();
  if (!_options.enableRangeCreate || !_options.showEvent || _options.isPreview) return;
  if (shared.eventDragActive()) return;
  // A press on a bar, or within 2 px of one, is the bar's.
  if (const MonthWidget* grid = cachedMonth(hit.index); grid && isPointOnEvent(grid->bars().eventRects, hit.gridPoint))
    return;
  const auto date = dateForGridPosition(hitGeometry(hit.index), hit.gridPoint);
  if (!date) return;
  _engine.get<CalendarViewHighlight>().setGlobalShowHandlesEventId(std::nullopt);
  _rangeMonthIndex = hit.index;
  _rangeDownPosition = pt;
  _rangeAnchorDate = date;
  _rangeFocusDate = date;
  _rangeSelecting = false;
}

void MonthView::rangeMove(QPointF pt) {
  auto& shared = _engine.get<MonthGridNotifiers>();
  if (shared.eventDragActive()) {
    clearRangeGesture();
    return;
  }
  if (!_rangeDownPosition || !_rangeAnchorDate) return;
  if (!_rangeSelecting) {
    if (QLineF(*_rangeDownPosition, pt).length() < 10) return;
    _rangeSelecting = true;
    shared.setRangeCreateScrollLock(true);
    shared.publishRangePreview(MonthDateSelectionDraft{*_rangeAnchorDate, *_rangeFocusDate});
  }
  const QPointF gridPoint(pt.x(), pt.y() - monthTop(_rangeMonthIndex) - headerHeight());
  const auto date = dateForGridPosition(hitGeometry(_rangeMonthIndex), gridPoint, true, true);
  if (!date || (_rangeFocusDate && date->isSameDate(*_rangeFocusDate))) return;
  _rangeFocusDate = date;
  shared.publishRangePreview(MonthDateSelectionDraft{*_rangeAnchorDate, *_rangeFocusDate});
}

void MonthView::rangeRelease() {
  // A touch selection released on its own day opens the editor on that day, without a draft.
  const bool singleDay = _rangeIsTouch && _rangeSelecting && _rangeAnchorDate && _rangeFocusDate &&
                         _rangeAnchorDate->isSameDate(*_rangeFocusDate);
  const bool range = _rangeSelecting && _rangeAnchorDate && _rangeFocusDate && !singleDay;
  const std::optional<DateTime> a = _rangeAnchorDate, f = _rangeFocusDate;
  QPoint anchor;
  if (f) {
    if (auto c = cellCenter(*f)) anchor = c->toPoint();
  }
  clearRangeGesture();
  if (singleDay && _options.enableRangeCreate && _options.showEvent && !_options.isPreview) {
    _engine.get<MonthGridNotifiers>().setSelectedDay(*a);
    const DateTime now = DateTime::now(_engine.clock());
    requestCreate(nullptr, a->withTime(now.hour(), now.minute()), anchor);
  }
  if (range) createAllDayDraft(*a, *f, anchor);
}

void MonthView::activateTouchRangeSelection() {
  if (!_rangeDownPosition || !_rangeAnchorDate) return;
  _rangeSelecting = true;
  if (!_rangeFocusDate) _rangeFocusDate = _rangeAnchorDate;
  auto& shared = _engine.get<MonthGridNotifiers>();
  shared.setRangeCreateScrollLock(true);
  shared.publishRangePreview(MonthDateSelectionDraft{*_rangeAnchorDate, *_rangeFocusDate});
  viewport()->update();
}

void MonthView::requestCreate(const EventPtr& draft, const DateTime& initTime, QPointF anchor) {
  _createAnchorBox = QRect(anchor.toPoint(), QSize(1, 1));
  viewport()->update();
  QTimer::singleShot(0, this, [this, draft, initTime] {
    if (!_createAnchorBox) return;
    const QPoint at = _createAnchorBox->topLeft();
    if (isVisible()) Q_EMIT createEventRequested(draft, initTime, at);
    _createAnchorBox.reset();
    viewport()->update();
  });
}

// --- touch ------------------------------------------------------------------------

void MonthView::touchEvent(QTouchEvent* event) {
  event->accept();
  if (event->type() == QEvent::TouchCancel) {
    _rangeHoldTimer.stop();
    if (_rangeAnchorDate) clearRangeGesture();
    _pinchPointers.clear();
    _pinchStartDistance.reset();
    _pinchBaseHeight.reset();
    _pinchBaseScrollOffset.reset();
    _pinchActive = false;
    _touchPointer.reset();
    return;
  }
  // All fingers of one event move together: the pinch looks at them once.
  bool pinchMoved = false;
  for (const QEventPoint& point : event->points()) {
    const int id = point.id();
    const QPointF pt = point.position();
    switch (point.state()) {
      case QEventPoint::Pressed:
        pinchPointerDown(id, pt);
        _dayTapTimer.stop();
        _pendingDayPopup.reset();
        if (_pinchPointers.size() == 1) {
          _touchPointer = id;
          _touchDown = _touchLast = pt;
          _touchScrolling = false;
          if (!barAt(pt)) {
            const ListHit hit = hitAt(pt);
            if (hit.index >= 0) rangePress(hit, pt);
            if (_rangeDownPosition) {
              _rangeIsTouch = true;
              _rangeHoldTimer.start();
            }
          }
        } else {
          // A second finger: the pinch takes over from any one-finger gesture.
          _touchPointer.reset();
          _rangeHoldTimer.stop();
          if (_rangeAnchorDate) clearRangeGesture();
        }
        break;
      case QEventPoint::Updated:
        pinchMoved = pinchPointerMove(id, pt) || pinchMoved;
        if (_touchPointer != id) break;
        if (_rangeDownPosition && _rangeSelecting) {
          rangeMove(pt);
        } else {
          if (_rangeDownPosition && QLineF(*_rangeDownPosition, pt).length() > 10) {
            // The finger scrolls the list: the hold is off.
            _rangeHoldTimer.stop();
            clearRangeGesture();
          }
          if (!_rangeDownPosition && !_engine.get<MonthGridNotifiers>().rangeCreateScrollLock() &&
              (_touchScrolling || QLineF(_touchDown, pt).length() > 10)) {
            _touchScrolling = true;
            _scrollAnimation.stop();
            setOffset(_offset - (pt.y() - _touchLast.y()));
            scrollActivity();
          }
        }
        _touchLast = pt;
        break;
      case QEventPoint::Released:
        pinchPointerUp(id);
        if (_touchPointer != id) break;
        _touchPointer.reset();
        _rangeHoldTimer.stop();
        if (_rangeDownPosition && _rangeSelecting) {
          rangeRelease();
        } else {
          if (_rangeAnchorDate) clearRangeGesture();
          if (!_touchScrolling && QLineF(_touchDown, pt).length() < 10) touchTap(pt, event->timestamp());
        }
        break;
      default:
        break;
    }
  }
  if (pinchMoved) pinchUpdate();
}

void MonthView::touchTap(QPointF pt, ulong timestamp) {
  if (auto bar = barAt(pt)) {
    _engine.get<CalendarViewHighlight>().setGlobalShowHandlesEventId(std::nullopt);
    const DateTime day = DateTime::local(bar->bar.year, bar->bar.month, bar->bar.day);
    if (bar->bar.event->id.isEmpty()) Q_EMIT moreClicked(day, bar->rect.center().toPoint());
    else Q_EMIT eventClicked(*bar->bar.event, pt.toPoint());
    return;
  }
  dayTap(pt, timestamp, weatherDayAt(pt));
}

void MonthView::pinchPointerDown(int id, QPointF pt) {
  if (!_options.enableScale) return;
  _pinchPointers.emplace_back(id, pt);
  if (_pinchPointers.size() == 2) {
    _pinchStartDistance = QLineF(_pinchPointers[0].second, _pinchPointers[1].second).length();
    _pinchBaseHeight = _monthHeight;
    _pinchActive = false;
    _pinchBaseScrollOffset = _offset;
  }
}

bool MonthView::pinchPointerMove(int id, QPointF pt) {
  auto it = std::find_if(_pinchPointers.begin(), _pinchPointers.end(), [id](const auto& e) { return e.first == id; });
  if (it == _pinchPointers.end()) return false;
  it->second = pt;
  return true;
}

void MonthView::pinchUpdate() {
  if (_pinchPointers.size() < 2 || !_pinchStartDistance || *_pinchStartDistance <= 10 || !_pinchBaseHeight) return;
  const QPointF a = _pinchPointers[0].second, b = _pinchPointers[1].second;
  const double d = QLineF(a, b).length();
  if (d <= 10) return;
  const double r = d / *_pinchStartDistance;
  auto rebase = [&] {
    _pinchStartDistance = d;
    _pinchBaseHeight = _monthHeight;
    _pinchBaseScrollOffset = _offset;
  };
  if (!_pinchActive) {
    if (std::abs(r - 1) >= 0.05) {
      _pinchActive = true;
      rebase();
    }
    return;
  }
  const double h = MonthListMath::clampMonthHeight(*_pinchBaseHeight * r);
  if (std::abs(h - _monthHeight) < 0.1) return;
  applyMonthHeight(h, (a.y() + b.y()) / 2, _pinchBaseScrollOffset);
  rebase();
}

void MonthView::pinchPointerUp(int id) {
  std::erase_if(_pinchPointers, [id](const auto& e) { return e.first == id; });
  if (_pinchPointers.size() <= 1) {
    _pinchStartDistance.reset();
    _pinchBaseHeight.reset();
    _pinchActive = false;
    _pinchBaseScrollOffset.reset();
  }
}

void MonthView::clearRangeGesture() {
  auto& shared = _engine.get<MonthGridNotifiers>();
  _rangeHoldTimer.stop();
  _rangeIsTouch = false;
  _rangeDownPosition.reset();
  shared.setRangeCreateScrollLock(false);
  const bool hadPreview = _rangeSelecting;
  _rangeSelecting = false;
  _rangeAnchorDate.reset();
  _rangeFocusDate.reset();
  _rangeMonthIndex = -1;
  if (hadPreview || shared.rangePreview()) shared.publishRangePreview(std::nullopt);
}

void MonthView::createAllDayDraft(const DateTime& a, const DateTime& b, QPoint anchor) {
  if (!_options.enableRangeCreate || !_options.showEvent || _options.isPreview) return;
  auto draft = CalendarDrafts::allDay(_engine, a, b);
  const DateTime start = *draft->start;
  _events.addEvent(draft);
  _engine.get<MonthGridNotifiers>().setSelectedDay(start);
  requestCreate(draft, *draft->start, anchor);
}

// --- moving and resizing bars -------------------------------------------------------

void MonthView::finishBarMove(QPointF pt) {
  auto& shared = _engine.get<MonthGridNotifiers>();
  viewport()->releaseMouse();
  const std::optional<BarHit> pressed = _barPressed;
  const std::optional<DateTime> taken = shared.globalEventDragStartTime;
  _barDrag = BarDrag::none;
  _barPressed.reset();
  shared.globalEventDragStartTime.reset();
  shared.setEventDragActive(false);
  viewport()->update();
  if (!pressed) return;
  const Event& e = *pressed->bar.event;
  logLine(QStringLiteral("onDragEnd: ") + e.title);
  const ListHit hit = hitAt(pt);
  const auto drop = hit.index >= 0 ? dateForGridPosition(hitGeometry(hit.index), hit.gridPoint, false, true)
                                   : std::nullopt;
  if (!drop) return;
  logLine(QStringLiteral("onAcceptWithDetails %1-%2-%3 eventId:%4")
              .arg(drop->year())
              .arg(drop->month())
              .arg(drop->day())
              .arg(e.id));
  if (!taken) {
    logLine(QStringLiteral("globalEventDragStartTime is null, cannot move event"));
    return;
  }
  if (drop->isSameDate(*taken)) return;
  _engine.get<CalendarViewHighlight>().setGlobalShowHandlesEventId(std::nullopt);
  // The day at which the bar was taken lands on the drop day, at the same clock time.
  const qint64 shift = monthInputDay(e.start).calendarDaysTo(monthInputDay(*taken));
  const DateTime newStart = drop->withTime(e.start.hour(), e.start.minute()).addDays(-shift);
  std::optional<DateTime> newEnd;
  if (e.end) newEnd = newStart.add(e.start.durationTo(*e.end));
  logLine(QStringLiteral("处理事件移动 event start: %1 end: %2 length: %3 min shift: %4 days")
              .arg(e.start.toIso8601(), e.end ? e.end->toIso8601() : QString())
              .arg(e.end ? e.start.durationTo(*e.end).count() / 60'000'000 : 0)
              .arg(shift));
  const DateTime oldFrom = monthInputDay(e.start), oldTo = monthInputDay(e.end.value_or(e.start));
  saveMovedEvent(e, newStart, newEnd,
                 {DateRange{oldFrom, oldTo}, DateRange{monthInputDay(newStart), monthInputDay(newEnd.value_or(newStart))}});
}

void MonthView::finishResize() {
  viewport()->releaseMouse();
  const std::optional<BarHit> pressed = _barPressed;
  const BarDrag drag = _barDrag;
  _barDrag = BarDrag::none;
  _barPressed.reset();
  _engine.get<CalendarViewHighlight>().setGlobalShowHandlesEventId(std::nullopt);
  viewport()->update();
  if (!pressed) return;
  const Event& e = *pressed->bar.event;
  const double cw = std::max(1.0, hitGeometry(pressed->monthIndex).cellWidth);
  const double width = pressed->bar.width;
  const DateTime oldEnd = e.end.value_or(e.start);
  if (drag == BarDrag::resizeRight) {
    const double w = std::max(cw, width + _resizeDx);
    const int delta = int(std::lround((w - width) / cw));
    const DateTime newEnd = oldEnd.addDays(delta);
    const DateTime startDate = monthInputDay(e.start), newEndDate = monthInputDay(newEnd);
    logLine(QStringLiteral("handleDragRightEnd:"));
    logLine(QStringLiteral("  oldEnd: ") + oldEnd.toIso8601());
    logLine(QStringLiteral("  newEnd: ") + newEnd.toIso8601());
    logLine(QStringLiteral("  start: ") + e.start.toIso8601());
    logLine(QStringLiteral("  newEndDate: ") + newEndDate.toIso8601());
    logLine(QStringLiteral("  diffDays: %1").arg(startDate.calendarDaysTo(newEndDate)));
    logLine(QStringLiteral("  deltaDays: %1").arg(delta));
    if (delta == 0 || monthInputDay(newEnd).isBefore(monthInputDay(e.start))) return;
    saveMovedEvent(e, e.start, newEnd, {DateRange{monthInputDay(e.start), monthInputDay(std::max(oldEnd, newEnd))}});
  } else {
    double newLeft = pressed->bar.x + _resizeDx;
    double newWidth = width - _resizeDx;
    if (newWidth < cw) {
      newLeft -= cw - newWidth;
      newWidth = cw;
    }
    const int delta = -int(std::lround((pressed->bar.x - newLeft) / cw));
    const DateTime newStart = e.start.addDays(delta);
    const DateTime endDate = monthInputDay(oldEnd), newStartDate = monthInputDay(newStart);
    logLine(QStringLiteral("handleDragLeftEnd:"));
    logLine(QStringLiteral("  oldStart: ") + e.start.toIso8601());
    logLine(QStringLiteral("  newStart: ") + newStart.toIso8601());
    logLine(QStringLiteral("  end: ") + oldEnd.toIso8601());
    logLine(QStringLiteral("  newStartDate: ") + newStartDate.toIso8601());
    logLine(QStringLiteral("  diffDays: %1").arg(newStartDate.calendarDaysTo(endDate)));
    logLine(QStringLiteral("  deltaDays: %1").arg(delta));
    if (delta == 0 || monthInputDay(oldEnd).isBefore(monthInputDay(newStart))) return;
    saveMovedEvent(e, newStart, e.end,
                   {DateRange{monthInputDay(std::min(e.start, newStart)), monthInputDay(oldEnd)}});
  }
}

void MonthView::saveMovedEvent(const Event& shown, const DateTime& newStart, const std::optional<DateTime>& newEnd,
                               const QList<DateRange>& refresh) {
  auto& events = _events;
  auto setTimes = [newStart, newEnd](Event& target) {
    target.start = newStart;
    target.end = newEnd;
  };
  const auto prompt = RecurrenceEditHelper::scopePrompt(this, scopeQuestion);
  EventPtr stored = events.getEvent(shown.id);
  if (!stored) {
    logLine(QStringLiteral("eventManager.getEvent calendarItem is null"));
    if (!_todos || !_todos->getTodoById(shown.id)) {
      logLine(QStringLiteral(" todoManager.getTodoById calendarItem is null"));
      return;
    }
    EventItemActions::Context ctx{.engine = &_engine,
                                  .events = &events,
                                  .todos = _todos,
                                  .event = shown,
                                  .prompts = {.askScope = prompt},
                                  .context = this};
    EntryDateChange::setTodoTimes(ctx, setTimes, [&events, refresh](bool saved) {
      // Not saved: the bar goes back to its place.
      if (!saved) CalendarViewNotifiers::of(events).requery({.ranges = refresh});
    });
    return;
  }
  if (EventManager::shouldHandleRecurrenceEventMove(*stored)) {
    logLine(QStringLiteral("处理循环事件移动 event start: ") + shown.start.toIso8601());
    logLine(QStringLiteral("处理循环事件移动 newStart: ") + newStart.toIso8601());
    const DateTime end = newEnd.value_or(newStart);
    events.handleRecurrenceEventMove(
        stored, monthInputLikeStored(newStart, stored->start), monthInputLikeStored(end, stored->end),
        [prompt](auto answer) { prompt(QStringLiteral("日程"), QStringLiteral("修改"), std::move(answer)); },
        [&events, refresh](bool applied) {
          if (!applied) CalendarViewNotifiers::of(events).requery({.ranges = refresh});
        });
    return;
  }
  logLine(QStringLiteral("处理日程移动 calendarEvent: ") + stored->title);
  logLine(QStringLiteral("calendarEvent start: ") + (stored->start ? stored->start->toIso8601() : QString()));
  // The stored event with the new times written back into its own zones.
  auto copy = std::make_shared<CalendarEvent>(*stored);
  Event target = EventConverter::toEvent(_engine, *stored);
  setTimes(target);
  EventConverter::applyDisplayTimes(_engine, *copy, target);
  events.updateEvent(copy);
}

void MonthView::contextMenuEvent(QContextMenuEvent* event) {
  // Mouse requests come through the viewport, in its coordinates.
  if (event->reason() != QContextMenuEvent::Mouse) return;
  const QPointF pt = event->pos();
  event->accept();
  if (barAt(pt)) return;  // a bar's own menu
  const ListHit hit = hitAt(pt);
  if (hit.index < 0) return;
  const auto day = dateForGridPosition(hitGeometry(hit.index), hit.gridPoint);
  if (!day) return;
  DayArrangeMenuRequest request;
  request.year = day->year();
  request.month = day->month();
  request.day = day->day();
  request.enableArrangeQuickEdit = _options.enableArrangeQuickEdit;
  request.isPreview = _options.isPreview;
  request.edit = _options.arrangeEdit;
  request.position = event->globalPos();
  (void)showQuickArrangeMenu(_engine, this, request);
}
