// Pointer input of the time grid: drag and click to create, moving blocks and
// bars, resizing blocks and the all-day row, touch pinch and trackpad zoom.
#include "calendar/calendar_view_notifiers.h"
#include "calendar/calendar_drafts.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_view_highlight.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/ui/recurrence_scope_dialog.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/ui/todo_complete_icon.h"
#include "calendar/ui/week_view/week_header_painter.h"
#include "calendar/ui/week_view/week_view.h"
#include "calendar/week_view/week_grid_notifiers.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/entry_date_change.h"
#include "todo/todo_manager.h"
#include "utils/log.h"
#include "utils/utils_app.h"
#include "weather/ui/day_weather_badge.h"
#include "common/ui/ov_tooltip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace {

DateTime weekInputDay(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }

bool weekInputFromTouch(const QMouseEvent* event) { return event->source() != Qt::MouseEventNotSynthesized; }

}  // namespace

// --- hit tests ---------------------------------------------------------------------------

std::optional<WeekView::BlockHit> WeekView::blockAt(QPointF pt) const {
  if (!inBody(pt)) return std::nullopt;
  const StripHit hit = stripHitAt(pt);
  if (hit.pageIndex < 0) return std::nullopt;
  WeekWidget* page = cachedPage(pageStart(hit.pageIndex));
  if (!page) return std::nullopt;
  const double left = pageLeft(hit.pageIndex);
  const double y0 = bodyTop() - _vOffset;
  const auto& blocks = page->blocks(cellWidth(), cellHeight());
  for (size_t i = blocks.size(); i-- > 0;) {
    const WeekEventBlock& b = blocks[i];
    const QRectF r(left + b.left, y0 + b.top, b.width, std::max(0.0, b.height - 1));
    if (r.contains(pt)) return BlockHit{hit.pageIndex, b, r};
  }
  return std::nullopt;
}

std::optional<WeekView::BarHit> WeekView::barAt(QPointF pt) const {
  if (!inAllDayRow(pt)) return std::nullopt;
  const StripHit hit = stripHitAt(pt);
  if (hit.pageIndex < 0) return std::nullopt;
  WeekWidget* page = cachedPage(pageStart(hit.pageIndex));
  if (!page) return std::nullopt;
  const double left = pageLeft(hit.pageIndex);
  for (const auto& bar : page->fullDayBars(cellWidth(), allDayHeight())) {
    const QRectF r(left + bar.x + 1, allDayTop() + bar.y, std::max(0.0, bar.width - 2), 16);
    if (r.contains(pt)) return BarHit{hit.pageIndex, bar, r};
  }
  return std::nullopt;
}

bool WeekView::onAllDayResizeHandle(QPointF pt) const {
  if (_options.isPreview || pt.x() < WeekGridMath::timelineWidth) return false;
  const double h = isPhoneLayout() ? 14 : 10;
  return pt.y() >= bodyTop() - h && pt.y() < bodyTop();
}

int WeekView::handleAt(QPointF pt, const BlockHit& hit) const {
  if (!blockDraggable(*hit.block.event)) return 0;
  if (hit.block.isStartDay() && pt.y() - hit.rect.top() <= 11) return -1;
  if (hit.block.isEndDay() && hit.rect.bottom() - pt.y() <= 11) return 1;
  return 0;
}

QRectF WeekView::todoCircleInBlock(const QRectF& box) { return TodoCompleteIcon::box(box.topLeft() + QPointF(2, 1)); }

QRectF WeekView::todoCircleInBar(const QRectF& box) { return TodoCompleteIcon::box(box.topLeft() + QPointF(2, 2)); }

bool WeekView::pressCircle(const Event& entry, const QRectF& circle, QPointF pt, bool touch) {
  if (_options.isPreview || entry.eventType != EventType::todo || entry.id.isEmpty()) return false;
  if (!TodoCompleteIcon::hit(circle, pt, touch)) return false;
  _gesture = Gesture::circlePending;
  _circlePressed = std::make_shared<const Event>(entry);
  return true;
}

std::function<bool(const QString&)> WeekView::writableCalendars() const {
  Engine* engine = &_engine;
  return [engine](const QString& id) { return EventConverter::categoryWritable(*engine, id); };
}

bool WeekView::blockDraggable(const Event& e) const {
  // Entries of read-only calendars stay where they are, as in the month grid.
  if (e.id.isEmpty() || !e.isDraggable(writableCalendars())) return false;
  // A draft belongs to the creation editor until it is saved: moving it would store it.
  EventPtr stored = _events.storedEvent(e.id);
  return !(stored && stored->isDraft);
}

std::optional<QRectF> WeekView::blockRectFor(const QString& eventId, int pageIndex, int dayIndex) const {
  WeekWidget* page = cachedPage(pageStart(pageIndex));
  if (!page) return std::nullopt;
  for (const auto& b : page->blocks(cellWidth(), cellHeight()))
    if (b.event->id == eventId && (dayIndex < 0 || b.dayIndex == dayIndex))
      return QRectF(pageLeft(pageIndex) + b.left, bodyTop() - _vOffset + b.top, b.width, std::max(0.0, b.height - 1));
  return std::nullopt;
}

std::optional<QRectF> WeekView::blockRect(const QString& eventId) const {
  if (_pageWidth <= 0) return std::nullopt;
  const int first = std::clamp(int(std::floor(_hOffset / _pageWidth)), 0, std::max(0, _pageCount - 1));
  for (int i = first; i <= std::min(_pageCount - 1, first + 1); ++i)
    if (auto r = blockRectFor(eventId, i, -1)) return r;
  return std::nullopt;
}

std::optional<QRectF> WeekView::allDayBarRect(const QString& eventId) const {
  if (_pageWidth <= 0) return std::nullopt;
  const int first = std::clamp(int(std::floor(_hOffset / _pageWidth)), 0, std::max(0, _pageCount - 1));
  for (int i = first; i <= std::min(_pageCount - 1, first + 1); ++i) {
    WeekWidget* page = cachedPage(pageStart(i));
    if (!page) continue;
    for (const auto& bar : page->fullDayBars(cellWidth(), allDayHeight()))
      if (bar.event->id == eventId)
        return QRectF(pageLeft(i) + bar.x + 1, allDayTop() + bar.y, std::max(0.0, bar.width - 2), 16);
  }
  return std::nullopt;
}

std::optional<QRectF> WeekView::allDayCellRect(const DateTime& day) const {
  const qint64 days = _firstPageStart.calendarDaysTo(weekInputDay(day));
  if (days < 0 || days >= qint64(_pageCount) * _options.dayCount) return std::nullopt;
  return QRectF(WeekGridMath::timelineWidth + days * cellWidth() - _hOffset, allDayTop(), cellWidth(), allDayHeight());
}

QList<WeekGridMath::AllDayBar> WeekView::allDayBarsOn(const DateTime& day) const {
  QList<WeekGridMath::AllDayBar> out;
  const qint64 days = _firstPageStart.calendarDaysTo(weekInputDay(day));
  if (days < 0 || _pageWidth <= 0) return out;
  const int pageIndex = int(days / _options.dayCount);
  WeekWidget* page = cachedPage(pageStart(pageIndex));
  if (!page) return out;
  const double x = double(days % _options.dayCount) * cellWidth();
  for (const auto& bar : page->fullDayBars(cellWidth(), allDayHeight()))
    if (bar.x <= x + 0.5 && bar.x + bar.width > x + 0.5) out << bar;
  return out;
}

// --- mouse ---------------------------------------------------------------------------------

void WeekView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (weekInputFromTouch(event)) return;
  if (event->button() == Qt::RightButton) {
    if (auto hit = blockAt(event->position())) {
      _engine.get<CalendarViewHighlight>().setGlobalShowHandlesEventId(std::nullopt);
      Q_EMIT contextMenuRequested(*hit->block.event, DateTime::local(hit->block.year, hit->block.month, hit->block.day),
                                  event->globalPosition().toPoint());
    } else if (auto bar = barAt(event->position()); bar && !bar->bar.isMore) {
      Q_EMIT contextMenuRequested(*bar->bar.event, DateTime::local(bar->bar.year, bar->bar.month, bar->bar.day),
                                  event->globalPosition().toPoint());
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  pressAt(event->position(), false);
}

void WeekView::mouseMoveEvent(QMouseEvent* event) {
  if (weekInputFromTouch(event)) return;
  moveTo(event->position());
}

void WeekView::mouseReleaseEvent(QMouseEvent* event) {
  if (weekInputFromTouch(event) || event->button() != Qt::LeftButton) return;
  releaseAt(event->position());
}

void WeekView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPointF pt = event->position();
  event->accept();
  if (weekInputFromTouch(event) || event->button() != Qt::LeftButton || _options.isPreview) return;
  if (!_engine.get<SettingsManager>().get(Setting::weekViewDoubleTapToCreate) || isPhoneLayout()) return;
  if (inBody(pt) && !blockAt(pt)) {
    clickCreate(pt);
  } else if (inAllDayRow(pt) && !barAt(pt) && !onAllDayResizeHandle(pt)) {
    allDayClickCreate(pt);
  }
}

namespace {

// A local day at midnight, as the grid's days are.
DateTime keyDayOf(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }

}  // namespace

void WeekView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (_gesture != Gesture::none) cancelGesture();
    else discardPendingDrafts();
    event->accept();
    return;
  }
  const bool plain = (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
  if (!plain || _options.isPreview || _pageWidth <= 0) return QAbstractScrollArea::keyPressEvent(event);
  const DateTime day = keyDay();
  switch (event->key()) {
    case Qt::Key_Left: moveKeyDay(day.addDays(-1)); break;
    case Qt::Key_Right: moveKeyDay(day.addDays(1)); break;
    case Qt::Key_Up: setVerticalOffset(_vOffset - cellHeight()); break;
    case Qt::Key_Down: setVerticalOffset(_vOffset + cellHeight()); break;
    case Qt::Key_PageUp:
      _keyDay = day.addDays(-_options.dayCount);
      onPrevious();
      break;
    case Qt::Key_PageDown:
      _keyDay = day.addDays(_options.dayCount);
      onNext();
      break;
    case Qt::Key_Home:
      _keyDay = keyDayOf(DateTime::now(_engine.clock()));
      returnToday();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      if (!(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT dayTapped(day);
        break;
      }
      const DateTime now = DateTime::now(_engine.clock());
      const DateTime start = day.withTime(std::min(now.hour() + 1, 23));
      const QRectF column = dayColumnRect(day).value_or(QRectF(viewport()->rect()));
      const double y = bodyTop() - _vOffset + start.hour() * cellHeight();
      createTimedDraft(start, start.addHours(1), QPointF(column.center().x(), std::clamp(y, bodyTop(), double(viewport()->height()))));
      break;
    }
    default: return QAbstractScrollArea::keyPressEvent(event);
  }
  viewport()->update();
  event->accept();
}

DateTime WeekView::keyDay() const {
  const DateTime first = firstVisibleDay();
  const auto inView = [&](const DateTime& d) {
    const qint64 n = first.calendarDaysTo(d);
    return n >= 0 && n < _options.dayCount;
  };
  if (_keyDay && inView(*_keyDay)) return *_keyDay;
  const DateTime today = keyDayOf(DateTime::now(_engine.clock()));
  return inView(today) ? today : first;
}

void WeekView::moveKeyDay(const DateTime& day) {
  const qint64 n = firstVisibleDay().calendarDaysTo(day);
  _keyDay = day;
  if (n < 0) onPrevious();
  else if (n >= _options.dayCount) onNext();
}

std::optional<QRectF> WeekView::dayColumnRect(const DateTime& day) const {
  const qint64 days = _firstPageStart.calendarDaysTo(day);
  if (days < 0 || days >= qint64(_pageCount) * _options.dayCount) return std::nullopt;
  const double x = WeekGridMath::timelineWidth + days * cellWidth() - _hOffset;
  return QRectF(x, bodyTop(), cellWidth(), viewport()->height() - bodyTop());
}

void WeekView::leaveEvent(QEvent* event) {
  if (_hoveredBlockKey || _hoveredBarKey) {
    _hoveredBlockKey.reset();
    _hoveredBarKey.reset();
    viewport()->update();
  }
  QAbstractScrollArea::leaveEvent(event);
}

// --- the gesture state machine ---------------------------------------------------------------

void WeekView::pressAt(QPointF pt, bool touch) {
  _pressPoint = pt;
  _pointer = pt;
  _touchGesture = touch;
  _touchDragReady = false;
  _touchDragHoldTimer.stop();
  auto& drag = _engine.get<MonthGridNotifiers>();
  if (drag.eventDragActive()) return;
  if (onAllDayResizeHandle(pt)) {
    _gesture = Gesture::allDayResize;
    _allDayResizeStartY = pt.y();
    if (!touch) viewport()->grabMouse();
    return;
  }
  if (auto bar = barAt(pt)) {
    if (!bar->bar.isMore && pressCircle(*bar->bar.event, todoCircleInBar(bar->rect), pt, touch)) return;
    _barPressed = bar;
    _gesture = Gesture::barPending;
    if (touch) _touchDragHoldTimer.start();
    return;
  }
  if (auto hit = blockAt(pt)) {
    // The small circle goes before the edge handles that overlap it.
    if (pressCircle(*hit->block.event, todoCircleInBlock(hit->rect), pt, touch)) return;
    _blockPressed = hit;
    const int handle = touch ? 0 : handleAt(pt, *hit);
    if (handle != 0) {
      _gesture = handle < 0 ? Gesture::resizeTop : Gesture::resizeBottom;
      _currentY = hit->block.top;
      _currentHeight = hit->block.height;
      _engine.get<CalendarViewHighlight>().setGlobalShowHandlesEventId(hit->block.event->id);
      viewport()->grabMouse();
      viewport()->update();
    } else {
      _gesture = Gesture::blockPending;
      if (touch) _touchDragHoldTimer.start();
    }
    return;
  }
  if (inBody(pt) && !_options.isPreview) {
    // Any press on the grid hides the handles of the selected entry.
    _engine.get<CalendarViewHighlight>().setGlobalShowHandlesEventId(std::nullopt);
    const StripHit hit = stripHitAt(pt);
    if (hit.pageIndex < 0) return;
    _gesture = Gesture::createPending;
    _createPageIndex = hit.pageIndex;
    _createDayIndex = WeekGridMath::dayIndexAt(hit.pagePoint.x(), cellWidth(), _options.dayCount);
    _createStartDy = WeekGridMath::clampGridDy(bodyY(pt.y()), cellHeight());
    _longPressActivated = false;
    if (touch) _longPressTimer.start();
    return;
  }
  _gesture = Gesture::none;
}

bool WeekView::touchMovesBeforeHold() {
  if (!_touchGesture || _touchDragReady) return false;
  // A finger that moves before the hold scrolls: the press is no tap or drag any more.
  _touchDragHoldTimer.stop();
  _gesture = Gesture::none;
  _barPressed.reset();
  _blockPressed.reset();
  return true;
}

void WeekView::moveTo(QPointF pt) {
  const QPointF last = _pointer;
  _pointer = pt;
  const double H = cellHeight();
  auto& drag = _engine.get<MonthGridNotifiers>();
  switch (_gesture) {
    case Gesture::allDayResize:
      applyFullDayHeight(allDayHeight() + (pt.y() - last.y()), false);
      return;
    case Gesture::barPending:
      if (!_barPressed || _barPressed->bar.isMore || !blockDraggable(*_barPressed->bar.event)) return;
      if (QLineF(pt, _pressPoint).length() < QApplication::startDragDistance()) return;
      if (touchMovesBeforeHold()) return;
      _gesture = Gesture::barMoving;
      _dragGrabOffset = _pressPoint - _barPressed->rect.topLeft();
      if (auto cell = stripHitAt(_pressPoint); cell.pageIndex >= 0)
        drag.globalEventDragStartTime =
            pageStart(cell.pageIndex).addDays(WeekGridMath::dayIndexAt(cell.pagePoint.x(), cellWidth(), _options.dayCount));
      drag.setEventDragActive(true);
      viewport()->grabMouse();
      viewport()->update();
      return;
    case Gesture::blockPending: {
      if (!_blockPressed || !blockDraggable(*_blockPressed->block.event)) return;
      if (QLineF(pt, _pressPoint).length() < QApplication::startDragDistance()) return;
      if (touchMovesBeforeHold()) return;
      _gesture = Gesture::blockMoving;
      Utils::playVibration();
      _dragGrabOffset = _pressPoint - _blockPressed->rect.topLeft();
      const Event& e = *_blockPressed->block.event;
      const DateTime day = DateTime::local(_blockPressed->block.year, _blockPressed->block.month, _blockPressed->block.day);
      drag.globalEventDragStartTime =
          day.withTime(e.start.hour(), e.start.minute()).addMinutes(qint64(_dragGrabOffset.y() / H * 60));
      drag.setEventDragActive(true);
      viewport()->grabMouse();
      viewport()->update();
      return;
    }
    case Gesture::blockMoving:
    case Gesture::barMoving:
      viewport()->update();
      return;
    case Gesture::resizeTop:
    case Gesture::resizeBottom: {
      const double d = pt.y() - last.y();
      double edge;
      if (_gesture == Gesture::resizeTop) {
        auto step = WeekGridMath::dragTopStep(_currentY, _currentHeight, d);
        if (!step) return;
        _currentY = step->first;
        _currentHeight = step->second;
        edge = _currentY;
      } else {
        auto step = WeekGridMath::dragBottomStep(_currentY, _currentHeight, d, WeekGridMath::gridHeight(H));
        if (!step) return;
        _currentHeight = *step;
        edge = _currentY + _currentHeight;
      }
      // Keep the dragged edge and an hour beyond it in view.
      const double V = bodyViewportHeight();
      if (edge + H > _vOffset + V) setVerticalOffset(edge + H - V);
      else if (edge - H < _vOffset) setVerticalOffset(edge - H);
      viewport()->update();
      return;
    }
    case Gesture::createPending: {
      const double d = QLineF(pt, _pressPoint).length();
      if (_touchGesture) {
        if (d > WeekGridMath::dragThreshold) resetDragCreateState();
        return;
      }
      if (d < WeekGridMath::dragThreshold) return;
      _gesture = Gesture::creating;
      [[fallthrough]];
    }
    case Gesture::creating:
      _createDraft = CreateDraft{_createPageIndex, _createDayIndex, _createStartDy,
                                 WeekGridMath::clampGridDy(bodyY(pt.y()), H)};
      viewport()->update();
      return;
    case Gesture::circlePending:
    case Gesture::none:
      break;
  }
  // Hover: the block under the mouse shows its handles.
  std::optional<QString> block, bar;
  if (!drag.eventDragActive()) {
    if (auto hit = blockAt(pt))
      block = hit->block.event->id + u'@' + QString::number(hit->pageIndex) + u'@' + QString::number(hit->block.dayIndex);
    else if (auto b = barAt(pt))
      bar = b->bar.event->id + u'@' + QString::number(b->pageIndex);
  }
  Qt::CursorShape cursor = Qt::ArrowCursor;
  if (onAllDayResizeHandle(pt)) {
    cursor = Qt::SizeVerCursor;
  } else if (auto hit = blockAt(pt); hit && handleAt(pt, *hit) != 0) {
    cursor = Qt::SizeVerCursor;
  }
  viewport()->setCursor(cursor);
  if (block != _hoveredBlockKey || bar != _hoveredBarKey) {
    _hoveredBlockKey = block;
    _hoveredBarKey = bar;
    viewport()->update();
  }
}

void WeekView::releaseAt(QPointF pt) {
  _pointer = pt;
  _longPressTimer.stop();
  _touchDragHoldTimer.stop();
  const Gesture gesture = _gesture;
  auto& settings = _engine.get<SettingsManager>();
  switch (gesture) {
    case Gesture::circlePending: {
      _gesture = Gesture::none;
      const EventRef entry = std::exchange(_circlePressed, nullptr);
      if (!entry || !_todos) return;
      Utils::playVibration();
      QPointer<WeekView> self(this);
      TodoCompleteIcon::toggle(_engine, this, *entry, *_todos, _events, [self] {
        if (self) self->viewport()->update();
      });
      return;
    }
    case Gesture::allDayResize:
      viewport()->releaseMouse();
      _gesture = Gesture::none;
      settings.set(Setting::weekViewAllDayAreaHeight, allDayHeight());
      return;
    case Gesture::barPending: {
      _gesture = Gesture::none;
      const auto bar = _barPressed;
      _barPressed.reset();
      // A finger held for a drag and lifted in place is no tap.
      if (!bar || (_touchGesture && _touchDragReady)) return;
      const DateTime day = DateTime::local(bar->bar.year, bar->bar.month, bar->bar.day);
      const QPoint anchor = viewport()->mapToGlobal(bar->rect.center().toPoint());
      if (bar->bar.isMore) Q_EMIT moreClicked(day, anchor);
      else Q_EMIT eventClicked(*bar->bar.event, anchor);
      return;
    }
    case Gesture::blockPending: {
      _gesture = Gesture::none;
      const auto hit = _blockPressed;
      _blockPressed.reset();
      if (!hit || (_touchGesture && _touchDragReady)) return;
      Utils::playVibration();
      logLine(QStringLiteral("onTap WeekEventWidget id:") + hit->block.event->id);
      Q_EMIT eventClicked(*hit->block.event, viewport()->mapToGlobal(hit->rect.center().toPoint()));
      return;
    }
    case Gesture::blockMoving:
    case Gesture::barMoving:
      finishMove(pt);
      return;
    case Gesture::resizeTop:
    case Gesture::resizeBottom:
      finishResize();
      return;
    case Gesture::createPending: {
      resetDragCreateState();
      // A click creates at once when double clicks are not required.
      if (!_touchGesture && !settings.get(Setting::weekViewDoubleTapToCreate) && !isPhoneLayout()) clickCreate(pt);
      return;
    }
    case Gesture::creating: {
      const CreateDraft draft = _createDraft.value_or(CreateDraft{_createPageIndex, _createDayIndex, _createStartDy,
                                                                 _createStartDy});
      const double H = cellHeight();
      const auto range = WeekGridMath::dragCreateRange(pageStart(draft.pageIndex), draft.dayIndex, draft.startDy,
                                                       draft.currentDy, H);
      const double top = std::min(draft.startDy, draft.currentDy);
      const QPointF anchor(pageLeft(draft.pageIndex) + draft.dayIndex * cellWidth() + cellWidth() / 2,
                           bodyTop() - _vOffset + top);
      resetDragCreateState();
      createTimedDraft(range.start, range.end, anchor);
      return;
    }
    case Gesture::none:
      break;
  }
  // A tap on a day's weather badge in the header opens that day's weather.
  if (!_options.isPreview && _headerType != HeaderType::none && pt.y() < headerHeight() &&
      QLineF(pt, _pressPoint).length() < 10) {
    if (const auto day = headerWeatherDayAt(pt)) {
      Q_EMIT weatherClicked(*day);
      return;
    }
  }
  // A tap on a header cell of the week view.
  if (_options.enableDayTap && !_options.isPreview && _options.dayCount == 7 && _headerType != HeaderType::none &&
      pt.y() < headerHeight() && QLineF(pt, _pressPoint).length() < 10) {
    const StripHit hit = stripHitAt(pt);
    if (hit.pageIndex >= 0) {
      Utils::playVibration();
      Q_EMIT dayTapped(pageStart(hit.pageIndex).addDays(WeekGridMath::dayIndexAt(hit.pagePoint.x(), cellWidth(), 7)));
    }
    return;
  }
  // A click on an empty all-day cell creates when double clicks are not required.
  if (inAllDayRow(pt) && !barAt(pt) && !settings.get(Setting::weekViewDoubleTapToCreate) && !isPhoneLayout() &&
      QLineF(pt, _pressPoint).length() < 10)
    allDayClickCreate(pt);
}

std::optional<DateTime> WeekView::headerWeatherDayAt(QPointF pt) const {
  const auto at = headerWeatherAt(pt);
  return at ? std::optional<DateTime>(at->first) : std::nullopt;
}

std::optional<std::pair<DateTime, QRectF>> WeekView::headerWeatherAt(QPointF pt) const {
  const StripHit hit = stripHitAt(pt);
  if (hit.pageIndex < 0) return std::nullopt;
  const double w = cellWidth();
  const int i = WeekGridMath::dayIndexAt(hit.pagePoint.x(), w, _options.dayCount);
  WeekHeaderCell cell;
  cell.date = pageStart(hit.pageIndex).addDays(i);
  cell.rowLayout = _headerType == HeaderType::row;
  const auto rect = weekHeaderWeatherRect(_engine, QRectF(i * w, 0, w, headerHeight()), cell);
  if (!rect || !rect->contains(hit.pagePoint)) return std::nullopt;
  return std::pair{cell.date, rect->translated(pt - hit.pagePoint)};
}

void WeekView::resetDragCreateState() {
  const bool drawn = _createDraft || _longPressActivated || _gesture == Gesture::creating;
  _longPressTimer.stop();
  _gesture = Gesture::none;
  _createPageIndex = -1;
  _longPressActivated = false;
  _createDraft.reset();
  if (drawn) viewport()->update();
}

void WeekView::cancelGesture() {
  auto& drag = _engine.get<MonthGridNotifiers>();
  _touchDragHoldTimer.stop();
  viewport()->releaseMouse();
  if (_gesture == Gesture::allDayResize) _engine.get<SettingsManager>().set(Setting::weekViewAllDayAreaHeight, allDayHeight());
  if (_gesture == Gesture::blockMoving || _gesture == Gesture::barMoving) {
    drag.globalEventDragStartTime.reset();
    drag.setEventDragActive(false);
  }
  resetDragCreateState();
  _blockPressed.reset();
  _barPressed.reset();
  _circlePressed.reset();
  viewport()->update();
}

// --- moving ------------------------------------------------------------------------------------

void WeekView::finishMove(QPointF pt) {
  auto& drag = _engine.get<MonthGridNotifiers>();
  viewport()->releaseMouse();
  const bool fromBlock = _gesture == Gesture::blockMoving;
  const auto block = _blockPressed;
  const auto bar = _barPressed;
  const std::optional<DateTime> started = drag.globalEventDragStartTime;
  _gesture = Gesture::none;
  _blockPressed.reset();
  _barPressed.reset();
  drag.globalEventDragStartTime.reset();
  drag.setEventDragActive(false);
  viewport()->update();
  if (!started) return;
  const EventRef moved = fromBlock ? (block ? block->block.event : nullptr) : (bar ? bar->bar.event : nullptr);
  if (!moved) return;
  // The entry as the store holds it now, in display times.
  std::optional<Event> shown;
  if (EventPtr stored = _events.getEvent(moved->id)) shown = EventConverter::toEvent(_engine, *stored);
  else if (TodoPtr todo = _todos ? _todos->getTodoById(moved->id) : nullptr) shown = EventConverter::toEvent(_engine, *todo);
  if (!shown || !shown->isDraggable(writableCalendars())) return;
  const QPointF imageTopLeft = pt - _dragGrabOffset;
  const double H = cellHeight();
  std::optional<WeekGridMath::DropResult> result;
  if (inBody(pt)) {
    const StripHit hit = stripHitAt(pt);
    if (hit.pageIndex < 0) return;
    const DateTime day =
        pageStart(hit.pageIndex).addDays(WeekGridMath::dayIndexAt(hit.pagePoint.x(), cellWidth(), _options.dayCount));
    const int hour = std::clamp(int(std::floor(bodyY(pt.y()) / H)), 0, 23);
    const double dy = bodyY(imageTopLeft.y()) - hour * H;
    logLine(QStringLiteral("DragTarget: ") + CalendarManager::formatDate(day.year(), day.month(), day.day()) +
            u' ' + CalendarManager::formatTime(hour, 0) + QStringLiteral(" Offset:(%1, %2)").arg(imageTopLeft.x()).arg(dy));
    const DateTime segmentStart = fromBlock ? block->block.segmentStart : shown->start;
    // A block of a later day stands for 00:00 of its day; its entry moves by the block's displacement.
    const DateTime shownSegment =
        fromBlock && !block->block.isStartDay() ? segmentStart : shown->start.withTime(shown->start.hour(), shown->start.minute());
    result = WeekGridMath::hourCellDrop(*shown, shownSegment, day, hour, dy, H);
    if (result && result->fullDay == false && shown->fullDay) {
      logLine(QStringLiteral("全天日程拖到非全天区域，转为非全天日程"));
      logLine(QStringLiteral("newStart: ") + result->start.toIso8601() + QStringLiteral(", newEnd: ") +
              result->end.value_or(result->start).toIso8601());
    }
  } else if (inAllDayRow(pt)) {
    const StripHit hit = stripHitAt(pt);
    if (hit.pageIndex < 0) return;
    result = WeekGridMath::allDayDrop(*shown, pageStart(hit.pageIndex), imageTopLeft.x() - pageLeft(hit.pageIndex),
                                      cellWidth());
  }
  if (!result) return;
  const DateTime oldStart = weekInputDay(shown->start);
  const DateTime oldEnd = weekInputDay(shown->end.value_or(shown->start));
  const DateTime newStart = weekInputDay(result->start);
  const DateTime newEnd = weekInputDay(result->end.value_or(result->start));
  logLine(QStringLiteral(".refreshMultipleRanges oldStart:%1, oldEnd:%2 event.start:%3, event.end:%4")
              .arg(oldStart.toIso8601(), oldEnd.toIso8601(), result->start.toIso8601(),
                   result->end.value_or(result->start).toIso8601()));
  saveEntryTimes(moved->id, *result, {DateRange{oldStart, oldEnd}, DateRange{newStart, newEnd}});
}

void WeekView::finishResize() {
  viewport()->releaseMouse();
  const auto hit = _blockPressed;
  const Gesture gesture = _gesture;
  _gesture = Gesture::none;
  _blockPressed.reset();
  auto& highlight = _engine.get<CalendarViewHighlight>();
  viewport()->update();
  if (!hit) return;
  const QString id = hit->block.event->id;
  auto hideHandles = [&highlight, id] {
    if (highlight.globalShowHandlesEventId() == id) highlight.setGlobalShowHandlesEventId(std::nullopt);
  };
  std::optional<Event> shown;
  if (EventPtr stored = _events.getEvent(id)) shown = EventConverter::toEvent(_engine, *stored);
  else if (TodoPtr todo = _todos ? _todos->getTodoById(id) : nullptr) shown = EventConverter::toEvent(_engine, *todo);
  if (!shown) return hideHandles();
  const DateTime day = DateTime::local(hit->block.year, hit->block.month, hit->block.day);
  const double H = cellHeight();
  const DateTime end = shown->end.value_or(shown->start);
  WeekGridMath::DropResult result{shown->start, shown->end, false};
  if (gesture == Gesture::resizeTop) {
    const DateTime newStart = WeekGridMath::resizeEdgeTime(day, _currentY, H);
    if (!newStart.isBefore(end) || newStart == shown->start) return hideHandles();
    // Only the start changes: an entry without an end (a to-do with a start
    // alone) keeps none.
    result.start = newStart;
  } else {
    const DateTime newEnd = WeekGridMath::resizeEdgeTime(day, _currentY + _currentHeight, H);
    if (!newEnd.isAfter(shown->start) || newEnd == end) return hideHandles();
    result.end = newEnd;
  }
  const DateTime from = weekInputDay(std::min(shown->start, result.start));
  const DateTime to = weekInputDay(std::max(end, result.end.value_or(end)));
  saveEntryTimes(id, result, {DateRange{from, to}});
  hideHandles();
}

void WeekView::saveEntryTimes(const QString& id, const WeekGridMath::DropResult& result,
                              const QList<DateRange>& refresh) {
  auto& events = _events;
  auto setTimes = [result](Event& shown) {
    shown.start = result.start;
    shown.end = result.end;
    shown.fullDay = result.fullDay;
  };
  if (EventPtr stored = events.getEvent(id)) {
    if (stored->isDraft) {
      logLine(QStringLiteral("草稿日程未保存，不移动"));
      CalendarViewNotifiers::of(events).requery({.ranges = refresh});
      return;
    }
    // The stored event with the new times written back into its own zones.
    auto copy = std::make_shared<CalendarEvent>(*stored);
    Event target = EventConverter::toEvent(_engine, *stored);
    setTimes(target);
    EventConverter::applyDisplayTimes(_engine, *copy, target);
    if (EventManager::shouldHandleRecurrenceEventMove(*stored)) {
      logLine(QStringLiteral("处理循环事件移动 newStart: ") + result.start.toIso8601());
      auto prompt = RecurrenceEditHelper::scopePrompt(this, scopeQuestion);
      // The copy carries the new all-day flag; its times are given as shown.
      events.handleRecurrenceEventMove(
          copy, result.start, result.end.value_or(result.start),
          [prompt](auto answer) { prompt(QStringLiteral("日程"), QStringLiteral("修改"), std::move(answer)); },
          [&events, refresh](bool applied) {
            if (!applied) CalendarViewNotifiers::of(events).requery({.ranges = refresh});
          });
      return;
    }
    logLine(QStringLiteral("处理日程移动 calendarEvent: ") + stored->title);
    events.updateEvent(copy);
    return;
  }
  if (!_todos) return;
  auto& todos = *_todos;
  TodoPtr todo = todos.getTodoById(id);
  if (!todo) return;
  EventItemActions::Context ctx{.engine = &_engine,
                                .events = &events,
                                .todos = &todos,
                                .event = EventConverter::toEvent(_engine, *todo),
                                .prompts = {.askScope = RecurrenceEditHelper::scopePrompt(this, scopeQuestion)},
                                .context = this};
  EntryDateChange::setTodoTimes(ctx, setTimes, [&events, refresh](bool saved) {
    // Not saved: the block goes back to its place.
    if (!saved) CalendarViewNotifiers::of(events).requery({.ranges = refresh});
  });
}

// --- creating ----------------------------------------------------------------------------------

void WeekView::clickCreate(QPointF pt) {
  const StripHit hit = stripHitAt(pt);
  if (hit.pageIndex < 0 || _options.isPreview) return;
  const double H = cellHeight();
  const QPointF gridPoint(hit.pagePoint.x(), bodyY(pt.y()));
  const auto range = WeekGridMath::clickCreateRange(pageStart(hit.pageIndex), _options.dayCount, cellWidth(), gridPoint, H);
  const int dayIndex = WeekGridMath::dayIndexAt(gridPoint.x(), cellWidth(), _options.dayCount);
  const QPointF anchor(pageLeft(hit.pageIndex) + dayIndex * cellWidth() + cellWidth() / 2,
                       bodyTop() - _vOffset + WeekGridMath::clampGridDy(gridPoint.y(), H));
  createTimedDraft(range.start, range.end, anchor);
}

void WeekView::allDayClickCreate(QPointF pt) {
  const StripHit hit = stripHitAt(pt);
  if (hit.pageIndex < 0) return;
  Utils::playVibration();
  const int dayIndex = WeekGridMath::dayIndexAt(hit.pagePoint.x(), cellWidth(), _options.dayCount);
  const DateTime day = pageStart(hit.pageIndex).addDays(dayIndex);
  createFullDayDraft(day, QPointF(pageLeft(hit.pageIndex) + dayIndex * cellWidth() + cellWidth() / 2,
                                  allDayTop() + allDayHeight() / 2));
}

void WeekView::createTimedDraft(const DateTime& start, const DateTime& end, QPointF anchor) {
  if (_options.isPreview) return;
  auto& highlight = _engine.get<CalendarViewHighlight>();
  if (highlight.globalShowHandlesEventId()) {
    highlight.setGlobalShowHandlesEventId(std::nullopt);
    return;
  }
  auto draft = CalendarDrafts::timed(_engine, start, end);
  const double H = cellHeight();
  const double dyOffset = start.minute() > 0 ? H / 60 * start.minute() + H / 2 : 0;
  requestCreate(draft, start, anchor, dyOffset);
}

void WeekView::createFullDayDraft(const DateTime& day, QPointF anchor) {
  if (_options.isPreview) return;
  auto& highlight = _engine.get<CalendarViewHighlight>();
  if (highlight.globalShowHandlesEventId()) {
    highlight.setGlobalShowHandlesEventId(std::nullopt);
    return;
  }
  auto draft = CalendarDrafts::allDay(_engine, day, day);
  requestCreate(draft, *draft->start, anchor, 0);
}

void WeekView::requestCreate(const EventPtr& draft, const DateTime& initTime, QPointF anchor, double popoverDyOffset) {
  // One unsaved draft at a time: an earlier one the editor did not keep goes.
  discardPendingDrafts();
  _events.addEvent(draft);
  _draftIds << draft->id;
  const ShowStyle style = isPhoneLayout() ? ShowStyle::bottom : (_options.dayCount > 1 ? ShowStyle::popup : ShowStyle::dialog);
  if (!isSignalConnected(QMetaMethod::fromSignal(&WeekView::createEventRequested))) {
    logLine(QStringLiteral("WeekView: no editor for the draft, discarded"));
    discardPendingDrafts();
    return;
  }
  Q_EMIT createEventRequested(draft, initTime, viewport()->mapToGlobal(anchor.toPoint()), style, popoverDyOffset);
}

void WeekView::discardPendingDrafts() {
  if (_draftIds.isEmpty()) return;
  auto& events = _events;
  const QStringList ids = std::exchange(_draftIds, {});
  for (const QString& id : ids) {
    EventPtr stored = events.storedEvent(id);
    if (!stored || !stored->isDraft) continue;
    events.deleteEvent(id, EventManager::DeleteOptions{.notifyChange = true, .syncToServer = false});
  }
}

// --- touch, pinch and trackpad zoom -------------------------------------------------------------

bool WeekView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: {
      // A header's weather badge explains itself.
      auto* help = static_cast<QHelpEvent*>(event);
      const auto at = headerWeatherAt(help->pos());
      const auto badge = at ? DayWeatherBadge::forDate(_engine, at->first.startOfDay()) : std::nullopt;
      if (!badge) {
        OvTooltip::hideText(viewport());
        return QAbstractScrollArea::viewportEvent(event);
      }
      badge->showTooltip(_engine, viewport(), help->globalPos(), at->second.toAlignedRect());
      return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      handleTouch(static_cast<QTouchEvent*>(event));
      return true;
    case QEvent::NativeGesture: {
      auto* g = static_cast<QNativeGestureEvent*>(event);
      auto& shared = _engine.get<WeekGridNotifiers>();
      if (g->gestureType() == Qt::BeginNativeGesture) {
        if (!shared.isFullDayPinching) {
          _trackpadLastScale = 1.0;
          _trackpadBaseCellHeight = cellHeight();
          _trackpadPinchActive = false;
          _trackpadScale = 1;
        }
      } else if (g->gestureType() == Qt::ZoomNativeGesture) {
        if (shared.isFullDayPinching || !_trackpadLastScale) return true;
        _trackpadScale *= 1.0 + g->value();
        const double s = _trackpadScale;
        if (!_trackpadPinchActive) {
          if (std::abs(s - 1) < 0.05) return true;
          _trackpadPinchActive = true;
        } else {
          const double h1 = WeekGridMath::clampCellHeight(*_trackpadBaseCellHeight * s / *_trackpadLastScale);
          if (std::abs(h1 - cellHeight()) < 0.1) return true;
          applyCellHeightWithAnchor(g->position().y(), cellHeight(), h1);
        }
        _trackpadLastScale = s;
        _trackpadBaseCellHeight = cellHeight();
      } else if (g->gestureType() == Qt::EndNativeGesture) {
        _trackpadLastScale.reset();
        _trackpadBaseCellHeight.reset();
        _trackpadPinchActive = false;
      }
      return true;
    }
    default:
      break;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void WeekView::handleTouch(QTouchEvent* event) {
  auto& shared = _engine.get<WeekGridNotifiers>();
  for (const QEventPoint& point : event->points()) {
    const int id = point.id();
    const QPointF pos = point.position();
    switch (point.state()) {
      case QEventPoint::Pressed: {
        if (_touchPoints.size() >= 2) break;
        _touchPoints.insert(id, pos);
        _touchOrder << id;
        if (_touchPoints.size() == 1) {
          _touchScrollLast.reset();
          pressAt(pos, true);
        } else {
          // A second finger: the single-finger gesture gives way to a pinch.
          if (_gesture != Gesture::none) cancelGesture();
          _touchScrollLast.reset();
          const QPointF a = _touchPoints.value(_touchOrder[0]);
          const QPointF b = _touchPoints.value(_touchOrder[1]);
          _pinchStartDistance = QLineF(a, b).length();
          _pinchActive = false;
          _fullDayPinch = !_options.isPreview && inAllDayRow(a) && inAllDayRow(b);
          if (_fullDayPinch) {
            _pinchStartCellHeight = allDayHeight();
            shared.isFullDayPinching = true;
          } else if (!shared.isFullDayPinching) {
            _pinchStartCellHeight = cellHeight();
            _pinchBaseScrollOffset = sync().scrollOffset;
          } else {
            _pinchStartDistance.reset();
          }
        }
        break;
      }
      case QEventPoint::Updated: {
        if (!_touchPoints.contains(id)) break;
        const QPointF last = _touchPoints.value(id);
        _touchPoints[id] = pos;
        if (_touchPoints.size() >= 2) {
          const QPointF a = _touchPoints.value(_touchOrder[0]);
          const QPointF b = _touchPoints.value(_touchOrder[1]);
          pinchStep(QLineF(a, b).length(), (a.y() + b.y()) / 2);
          break;
        }
        if (_gesture == Gesture::createPending || _gesture == Gesture::none) {
          moveTo(pos);
          if (_gesture == Gesture::none && QLineF(pos, _pressPoint).length() > WeekGridMath::dragThreshold) {
            // The finger scrolls the grid.
            const QPointF from = _touchScrollLast.value_or(last);
            const QPointF d = pos - from;
            _touchScrollLast = pos;
            if (std::abs(d.x()) > std::abs(d.y())) setHorizontalOffset(_hOffset - d.x());
            else setVerticalOffset(_vOffset - d.y());
          }
        } else {
          moveTo(pos);
        }
        break;
      }
      case QEventPoint::Released: {
        if (!_touchPoints.contains(id)) break;
        _touchPoints.remove(id);
        _touchOrder.removeAll(id);
        if (_touchPoints.size() < 2 && (_pinchStartDistance || _isPinching || _fullDayPinch)) {
          endPinch();
          break;
        }
        if (_touchPoints.isEmpty()) {
          if (event->type() == QEvent::TouchCancel) cancelGesture();
          else releaseAt(pos);
          _touchScrollLast.reset();
        }
        break;
      }
      default:
        break;
    }
  }
  if (event->type() == QEvent::TouchCancel) {
    _touchPoints.clear();
    _touchOrder.clear();
    endPinch();
    cancelGesture();
  }
  event->accept();
}

void WeekView::pinchStep(double d, double midY) {
  if (!_pinchStartDistance || *_pinchStartDistance <= 10 || d <= 10 || !_pinchStartCellHeight) return;
  auto& shared = _engine.get<WeekGridNotifiers>();
  const double ratio = d / *_pinchStartDistance;
  if (_fullDayPinch) {
    if (!_pinchActive) {
      if (std::abs(ratio - 1) < 0.05) return;
      _pinchActive = true;
    } else {
      applyFullDayHeight(WeekGridMath::clampAllDayHeight(*_pinchStartCellHeight * ratio), false);
    }
    _pinchStartDistance = d;
    _pinchStartCellHeight = allDayHeight();
    return;
  }
  if (shared.isFullDayPinching) return;
  if (!_pinchActive) {
    if (std::abs(ratio - 1) < 0.05) return;
    _pinchActive = true;
    _pinchStartDistance = d;
    _pinchStartCellHeight = cellHeight();
    _pinchBaseScrollOffset = sync().scrollOffset;
    _pinchSavedPageOffset = _hOffset;
    _isPinching = true;
    return;
  }
  const double h1 = WeekGridMath::clampCellHeight(*_pinchStartCellHeight * ratio);
  if (std::abs(h1 - cellHeight()) < 0.1) return;
  applyCellHeightWithAnchor(midY, cellHeight(), h1, _pinchBaseScrollOffset);
  _pinchBaseScrollOffset = sync().scrollOffset;
  _pinchStartDistance = d;
  _pinchStartCellHeight = h1;
}

void WeekView::endPinch() {
  auto& shared = _engine.get<WeekGridNotifiers>();
  if (_fullDayPinch) {
    if (_pinchActive) _engine.get<SettingsManager>().set(Setting::weekViewAllDayAreaHeight, allDayHeight());
    shared.isFullDayPinching = false;
    _fullDayPinch = false;
    // A new all-day pinch needs two new touches.
    _touchPoints.clear();
    _touchOrder.clear();
  }
  const bool wasPinching = _isPinching;
  const auto saved = _pinchSavedPageOffset;
  _pinchStartDistance.reset();
  _pinchStartCellHeight.reset();
  _pinchBaseScrollOffset.reset();
  _pinchSavedPageOffset.reset();
  _pinchActive = false;
  if (!wasPinching) return;
  _isPinching = false;
  if (saved) setHorizontalOffset(*saved);
}
