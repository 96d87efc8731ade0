#include "calendar/month_grid/ui/month_view.h"

#include "common/ui/ov_tooltip.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "arrange/calendar_arrange_badge.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_view_highlight.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/ui/recurrence_scope_dialog.h"
#include "calendar/event/ui/todo_complete_mark.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "calendar/month_view/day_widget.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/month_grid/ui/day_cell_painter.h"
#include "calendar/record_icon_port.h"
#include "common/ov_panel_colors.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/todo_manager.h"
#include "weather/ui/day_weather_badge.h"
#include "weather/weather_manager.h"
#include "utils/log.h"

#include <QElapsedTimer>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTouchEvent>
#include <QUuid>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

using CalendarGridStyle::withAlpha;
using CalendarGridStyle::withOpacity;

DateTime monthViewDay(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }

qint64 monthViewDayNumber(const DateTime& t) { return DateTime::daysFromCivil(t.year(), t.month(), t.day()); }

}  // namespace

MonthView::MonthView(Engine& engine, QWidget* parent) : MonthView(engine, Options{}, parent) {}

MonthView::MonthView(Engine& engine, Options options, QWidget* parent)
    : QAbstractScrollArea(parent),
      _engine(engine),
      _options(std::move(options)),
      _stores(calendarViewStores(engine, _options.eventManager, _options.todoManager, _options.isPreview)),
      _events(_stores.events),
      _todos(_stores.todos) {
  installPaintedElementsAccessible<MonthView>();
  ovpaint::trackKeyboardFocus(this);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  // The grid paints its own ground, which is clear under a picture theme: the
  // viewport claims no opaque paint and fills nothing itself, so Qt draws the
  // picture beneath on every repaint instead of leaving the last frame there.
  viewport()->setAutoFillBackground(false);
  const DateTime now = DateTime::now(engine.clock());
  _currentDate = monthViewDay(_options.initialDate.value_or(now));
  logLine(QStringLiteral("MonthView initState year:%1 month:%2 day:%3")
          .arg(_currentDate.year())
          .arg(_currentDate.month())
          .arg(_currentDate.day()));

  _eventWorkQueue.requestFrame = [this] { viewport()->update(); };
  _scrollEndTimer.setSingleShot(true);
  _scrollEndTimer.setInterval(150);
  connect(&_scrollEndTimer, &QTimer::timeout, this, &MonthView::scrollEnded);
  _snapTimer.setSingleShot(true);
  _snapTimer.setInterval(500);
  _scrollAnimation.setDuration(300);
  _scrollAnimation.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    setOffset(v.toDouble());
    scrollActivity();
  });
  connect(&_scrollAnimation, &QVariantAnimation::finished, this, [this] {
    _isSnapping = false;
    _scrollEndTimer.stop();
    scrollEnded();
  });
  _indicatorAnimation.setDuration(420);
  _indicatorAnimation.setStartValue(0.0);
  _indicatorAnimation.setEndValue(1.0);
  connect(&_indicatorAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _indicatorPoint = selectionIndicatorPoint(_indicatorFrom, _indicatorTo, v.toDouble());
    viewport()->update();
  });
  connect(&_indicatorAnimation, &QVariantAnimation::finished, this, [this] {
    _indicatorPoint = _indicatorTo;
    viewport()->update();
  });
  _zoomSettleTimer.setSingleShot(true);
  _zoomSettleTimer.setInterval(150);
  connect(&_zoomSettleTimer, &QTimer::timeout, this, [this] {
    if (_monthHeight <= 0) return;
    const auto [first, last] = MonthListMath::visibleMonths(_offset, listHeight(), _monthHeight);
    for (int i = first; i <= last; ++i) (void)cellsPixmap(i);
    viewport()->update();
  });
  _dayTapTimer.setSingleShot(true);
  _dayTapTimer.setInterval(300);
  connect(&_dayTapTimer, &QTimer::timeout, this, [this] {
    if (auto pending = std::exchange(_pendingDayPopup, std::nullopt))
      Q_EMIT dayPopupRequested(pending->first, pending->second);
  });
  _rangeHoldTimer.setSingleShot(true);
  _rangeHoldTimer.setInterval(360);
  connect(&_rangeHoldTimer, &QTimer::timeout, this, &MonthView::activateTouchRangeSelection);
  _longPressTimer.setSingleShot(true);
  _longPressTimer.setInterval(500);
  connect(&_longPressTimer, &QTimer::timeout, this, &MonthView::startBarMove);

  auto& settings = _engine.get<SettingsManager>();
  connect(&settings, &SettingsManager::changed, this, [this] {
    ++_settingsRevision;
    for (auto& [index, month] : _cache) month.grid->_loadEvents();
    viewport()->update();
  });
  connect(&_engine.get<CalendarArrangeSource>(), &CalendarArrangeSource::arrangeUpdated, this, [this] {
    ++_settingsRevision;  // the cells show the shifts
    viewport()->update();
  });
  connect(&_engine.get<WeatherManager>(), &WeatherManager::weatherRevisionChanged, this, [this] {
    ++_settingsRevision;  // the cells show the weather
    viewport()->update();
  });
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] {
    ++_themeRevision;
    viewport()->update();
  });
  auto& shared = _engine.get<MonthGridNotifiers>();
  connect(&shared, &MonthGridNotifiers::selectedDayChanged, this, [this] {
    updateIndicator(true);
    viewport()->update();
  });
  connect(&shared, &MonthGridNotifiers::rangePreviewChanged, this, [this] {
    ++_previewRevision;
    viewport()->update();
  });
  connect(&shared, &MonthGridNotifiers::rangeCreateScrollLockChanged, this, [this](bool locked) {
    if (locked) {
      _snapTimer.stop();
      _suppressNextSnap = false;
    }
  });
  connect(&_snapTimer, &QTimer::timeout, this, [this] {
    const int k = MonthListMath::snapTarget(_offset, _monthHeight);
    logLine(QStringLiteral("Scrolling ended at offset: %1 monthIndex:%2").arg(_offset).arg(k));
    _isSnapping = true;
    animateTo(k * _monthHeight);
  });
}

MonthView::~MonthView() {
  logLine(QStringLiteral("MonthView dispose year:%1 month:%2 day:%3")
          .arg(_currentDate.year())
          .arg(_currentDate.month())
          .arg(_currentDate.day()));
  if (_rangeAnchorDate) clearRangeGesture();
  _eventWorkQueue.dispose();
  _cache.clear();
}

// --- geometry -----------------------------------------------------------------

double MonthView::listHeight() const { return std::max(0.0, viewport()->height() - weekdayRowHeight); }

double MonthView::maxOffset() const {
  return std::max(0.0, MonthListMath::monthCount * _monthHeight - listHeight());
}

double MonthView::headerHeight() const {
  return _engine.get<SettingsManager>().get(Setting::showMonthHeader) ? _options.monthHeaderHeight.value_or(48) : 12;
}

double MonthView::dayTextColumnHeight() const { return _engine.get<CalendarTextMetrics>().dayTextColumnHeight(); }

double MonthView::monthTop(int index) const { return weekdayRowHeight + index * _monthHeight - _offset; }

MonthHitGeometry MonthView::hitGeometry(int index) const {
  MonthHitGeometry g;
  g.year = MonthListMath::yearOf(index);
  g.month = MonthListMath::monthOf(index);
  g.headerHeight = headerHeight();
  auto it = _cache.find(index);
  if (it != _cache.end()) {
    const auto& geo = it->second.grid->geometry();
    g.cellWidth = geo.cellWidth;
    g.cellHeight = geo.cellHeight;
    g.rowCount = geo.rows;
    g.firstDayColumn = geo.firstDayColumn;
  }
  auto* calendar = &_engine.get<CalendarManager>();
  g.firstColumnOf = [calendar](int y, int m) { return calendar->getWhichDayOfWeek(y, m, 1); };
  return g;
}

MonthView::ListHit MonthView::hitAt(QPointF pt) const {
  ListHit hit;
  if (_monthHeight <= 0 || pt.y() < weekdayRowHeight) return hit;
  const double y = pt.y() - weekdayRowHeight + _offset;
  hit.index = std::clamp(int(std::floor(y / _monthHeight)), 0, MonthListMath::monthCount - 1);
  hit.gridPoint = QPointF(pt.x(), y - hit.index * _monthHeight - headerHeight());
  return hit;
}

int MonthView::primaryVisibleMonthIndex() const {
  return MonthListMath::primaryVisibleMonthIndex(_offset, listHeight(), _monthHeight);
}

MonthWidget* MonthView::cachedMonth(int index) const {
  auto it = _cache.find(index);
  return it == _cache.end() ? nullptr : it->second.grid.get();
}

MonthWidget& MonthView::monthAt(int index) {
  auto it = _cache.find(index);
  if (it != _cache.end()) {
    _lru.remove(index);
    _lru.push_back(index);
    return *it->second.grid;
  }
  MonthWidget::Options o;
  o.grid.year = MonthListMath::yearOf(index);
  o.grid.month = MonthListMath::monthOf(index);
  o.grid.showEvent = _options.showEvent;
  o.grid.isPreview = _options.isPreview;
  o.enableRangeCreate = _options.enableRangeCreate;
  o.enableSelectDay = _options.enableSelectDay;
  o.useAnimatedSelection = _options.useAnimatedSelection;
  o.showWeekNumbers = _options.showWeekNumbers;
  auto grid = std::make_unique<MonthWidget>(_engine, _events, o, &_eventWorkQueue);
  grid->onNeedsRepaint = [this] { viewport()->update(); };
  grid->isShown = [this, index] {
    const double top = monthTop(index);
    return top < viewport()->height() + _monthHeight && top + _monthHeight > -_monthHeight;
  };
  auto& entry = _cache[index];
  entry.grid = std::move(grid);
  _lru.push_back(index);
  while (int(_cache.size()) > monthCacheSize) {
    _cache.erase(_lru.front());
    _lru.pop_front();
  }
  return *entry.grid;
}

EventRef MonthView::previewEventFor(int year, int month) const {
  const auto& draft = _engine.get<MonthGridNotifiers>().rangePreview();
  if (!draft) return nullptr;
  const DateTime first = DateTime::local(year, month, 1);
  const DateTime last = DateTime::local(year, month, CalendarManager::getMonthDays(year, month));
  if (draft->rangeEnd().isBefore(first) || draft->rangeStart().isAfter(last)) return nullptr;
  Event e;
  e.id = Event::rangePreviewId;
  e.title = QStringLiteral("新建全天日程");
  e.start = draft->rangeStart();
  e.end = draft->rangeEnd();
  e.fullDay = true;
  e.color = 0xFF448AFFu;
  return std::make_shared<const Event>(e);
}

void MonthView::layoutMonth(int index) {
  MonthWidget& grid = monthAt(index);
  const double T = headerHeight();
  grid.layout(viewport()->width(), _monthHeight - T, dayTextColumnHeight(),
              previewEventFor(grid.year(), grid.month()), _previewRevision);
}

std::optional<QPointF> MonthView::cellCenter(const DateTime& day) const {
  const int index = MonthListMath::monthIndex(day.year(), day.month());
  auto g = hitGeometry(index);
  auto rect = cellRectForDate(g, day);
  if (!rect) return std::nullopt;
  return rect->center() + QPointF(0, monthTop(index) + headerHeight());
}

std::optional<QRectF> MonthView::selectionMarkRect() const {
  if (!_indicatorPlaced || _indicatorMonth < 0) return std::nullopt;
  const MonthWidget* grid = cachedMonth(_indicatorMonth);
  if (!grid) return std::nullopt;
  const double S = indicatorMarkSize(grid->geometry().compactLayout);
  return QRectF(_indicatorPoint + QPointF(0, monthTop(_indicatorMonth) + headerHeight()), QSizeF(S, S));
}

std::optional<std::pair<DateTime, DayCellHitAreas>> MonthView::cellPartsAt(QPointF pt) const {
  const ListHit hit = hitAt(pt);
  if (hit.index < 0) return std::nullopt;
  auto it = _cache.find(hit.index);
  if (it == _cache.end()) return std::nullopt;
  const QPointF local(pt.x(), pt.y() - monthTop(hit.index));
  for (const auto& entry : it->second.hitAreas) {
    const auto& areas = entry.second;
    if ((areas.weather && areas.weather->contains(local)) || (areas.ticket && areas.ticket->contains(local)))
      return entry;
  }
  return std::nullopt;
}

std::optional<QRectF> MonthView::barRect(const QString& eventId) const {
  for (const auto& [index, month] : _cache) {
    const auto& bars = month.grid->bars();
    for (size_t i = 0; i < bars.bars.size(); ++i)
      if (bars.bars[i].event->id == eventId)
        return bars.eventRects[i].translated(0, monthTop(index) + headerHeight());
  }
  return std::nullopt;
}

// --- scrolling and positioning ----------------------------------------------

void MonthView::setOffset(double offset) {
  offset = std::clamp(offset, 0.0, maxOffset());
  if (offset == _offset) return;
  _offset = offset;
  viewport()->update();
}

void MonthView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Each new size lays the view out anew: its build.
  logLine(QStringLiteral("MonthView build"));
  const double H = listHeight();
  if (!_userScaled) {
    const double h = std::max(H, _options.minHeight);
    if (_positioned && std::abs(h - _monthHeight) > 5) {
      _positioned = false;
      if (_monthHeight > 0) _pendingMonthFraction = _offset / _monthHeight;
    }
    _monthHeight = h;
  }
  logLine(QStringLiteral("MonthView year:%1 month:%2 day:%3 View width:%4 height:%5")
          .arg(_currentDate.year())
          .arg(_currentDate.month())
          .arg(_currentDate.day())
          .arg(viewport()->width())
          .arg(_monthHeight));
  positionList();
  updateIndicator(false);
}

void MonthView::positionList() {
  if (_positioned || _monthHeight <= 0) return;
  _positioned = true;
  double target;
  if (_pendingMonthFraction) {
    target = *_pendingMonthFraction * _monthHeight;
  } else {
    const int index = MonthListMath::monthIndex(_currentDate.year(), _currentDate.month());
    const int c = _engine.get<CalendarManager>().getWhichDayOfWeek(_currentDate.year(), _currentDate.month(), 1);
    const int n = CalendarManager::getMonthDays(_currentDate.year(), _currentDate.month());
    const int rows = std::clamp((c + n + 6) / 7, 1, 6);
    const int row = std::clamp((c + _currentDate.day() - 1) / 7, 0, rows - 1);
    target = MonthListMath::targetDateScrollOffset(index, _monthHeight, listHeight(), headerHeight(), rows, row,
                                                   maxOffset());
  }
  _pendingMonthFraction.reset();
  if (std::abs(target - _offset) > 0.5) {
    // Only a scroll end that the jump itself reports is kept from snapping;
    // the flag must not outlive the jump and swallow the user's next scroll.
    _suppressNextSnap = true;
    QTimer::singleShot(0, this, [this] { _suppressNextSnap = false; });
  }
  setOffset(target);
  updateShowMonth();
  if (_options.enableSelectDay)
    _engine.get<MonthGridNotifiers>().setSelectedDay(monthViewDay(_options.initialSelectedDate.value_or(_currentDate)));
  updateIndicator(false);
}

void MonthView::scrollActivity() {
  if (!_scrolling) {
    _scrolling = true;
    _eventWorkQueue.beginScroll();
  } else {
    _eventWorkQueue.deferForScroll();
  }
  if (!_scrollAnimation.state() || _scrollAnimation.state() == QAbstractAnimation::Stopped) _scrollEndTimer.start();
}

void MonthView::scrollEnded() {
  if (!_scrolling) return;
  _scrolling = false;
  _eventWorkQueue.endScroll();
  if (_positioned) updateShowMonth();
  if (_suppressNextSnap) {
    _suppressNextSnap = false;
    return;
  }
  const auto& settings = _engine.get<SettingsManager>();
  if (!_engine.get<MonthGridNotifiers>().rangeCreateScrollLock() && _options.enableScrollSnap &&
      settings.get(Setting::autoScrollSnap) && !_isSnapping && _monthHeight > 0) {
    const int k = MonthListMath::snapTarget(_offset, _monthHeight);
    if (k < MonthListMath::monthCount && std::abs(k * _monthHeight - _offset) > 0.5) _snapTimer.start();
  }
}

void MonthView::animateTo(double offset) {
  _scrollAnimation.stop();
  _scrollAnimation.setStartValue(_offset);
  _scrollAnimation.setEndValue(std::clamp(offset, 0.0, maxOffset()));
  if (!_engine.get<ThemeProvider>().animationsEnabled()) {
    setOffset(offset);
    scrollActivity();
    _scrollEndTimer.stop();
    _isSnapping = false;
    scrollEnded();
    return;
  }
  _scrollAnimation.start();
}

void MonthView::updateShowMonth() {
  logLine(QStringLiteral("_updateShowMonth"));
  const int index = primaryVisibleMonthIndex();
  if (index < 0) return;
  const int y = MonthListMath::yearOf(index), m = MonthListMath::monthOf(index);
  _engine.get<MonthGridNotifiers>().setVisibleMonth(QStringLiteral("%1-%2").arg(y).arg(m));
  const int day = std::clamp(_currentDate.day(), 1, CalendarManager::getMonthDays(y, m));
  _currentDate = DateTime::local(y, m, day);
  if (index != _lastSyncedMonth) {
    _lastSyncedMonth = index;
    QTimer::singleShot(0, this, [this, y, m] { Q_EMIT monthChanged(y, m); });
  }
}

void MonthView::onNext() {
  logLine(QStringLiteral("onNext monthHeight: %1").arg(_monthHeight));
  animateTo(_offset + _monthHeight);
}

void MonthView::onPrevious() {
  logLine(QStringLiteral("onPrevious monthHeight: %1").arg(_monthHeight));
  animateTo(_offset - _monthHeight);
}

void MonthView::returnToday() {
  const DateTime now = DateTime::now(_engine.clock());
  _currentDate = monthViewDay(now);
  logLine(QStringLiteral("MonthView returnToday year:%1 month:%2 day:%3")
          .arg(_currentDate.year())
          .arg(_currentDate.month())
          .arg(_currentDate.day()));
  _positioned = false;
  _pendingMonthFraction.reset();
  positionList();
  _engine.get<MonthGridNotifiers>().setSelectedDay(_currentDate);
  Q_EMIT monthChanged(_currentDate.year(), _currentDate.month());
}

void MonthView::jumpToDate(int year, int month, int day) {
  day = std::clamp(day, 1, CalendarManager::getMonthDays(year, month));
  _currentDate = DateTime::local(year, month, day);
  logLine(QStringLiteral("MonthView initMonthData year:%1 month:%2 day:%3").arg(year).arg(month).arg(day));
  _positioned = false;
  _pendingMonthFraction.reset();
  positionList();
}

void MonthView::refreshDayHighlights() {
  ++_settingsRevision;
  viewport()->update();
}

void MonthView::applyMonthHeight(double newHeight, double anchorY, std::optional<double> base) {
  newHeight = MonthListMath::clampMonthHeight(newHeight);
  if (newHeight == _monthHeight || _monthHeight <= 0) return;
  const double old = _monthHeight;
  _monthHeight = newHeight;
  _userScaled = true;
  _zoomSettleTimer.start();
  const double a = std::clamp(anchorY - weekdayRowHeight, 0.0, listHeight());
  const double target = MonthListMath::anchoredOffset(old, newHeight, base.value_or(_offset), a);
  _offset = std::min(target, maxOffset());
  updateIndicator(false);
  viewport()->update();
}

void MonthView::wheelEvent(QWheelEvent* event) {
  const bool zoomKey = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (zoomKey) {
    if (_options.enableScale) {
      // A wheel turned towards the user (negative delta in Qt) scrolls down and
      // zooms out; an upward or purely sideways turn zooms in.
      const int dy = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->pixelDelta().y();
      applyMonthHeight(_monthHeight * (dy < 0 ? 0.92 : 1.08), event->position().y());
    }
    event->accept();
    return;
  }
  if (_engine.get<MonthGridNotifiers>().rangeCreateScrollLock()) {
    event->accept();
    return;
  }
  _scrollAnimation.stop();
  const double dy = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() / 120.0 * 96;
  setOffset(_offset + dy);
  scrollActivity();
  event->accept();
}

bool MonthView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QString text;
    bool weather = false;
    QRect region;  // the badge the tooltip names, in the viewport
    if (auto parts = barAt(help->pos()) ? std::nullopt : cellPartsAt(help->pos())) {
      const auto& areas = parts->second;
      const double top = monthTop(hitAt(help->pos()).index);
      const QPointF local(help->pos().x(), help->pos().y() - top);
      weather = areas.weather && areas.weather->contains(local);
      text = weather ? areas.weatherTooltip : areas.ticketTooltip;
      if (const auto& badge = weather ? areas.weather : areas.ticket) region = badge->translated(0, top).toAlignedRect();
    }
    if (text.isEmpty()) {
      OvTooltip::hideText(viewport());
      event->ignore();
    } else if (weather) {
      OvTooltip::showText(_engine, viewport(), help->globalPos(), OvTooltipText{.message = text}, region,
                          DayWeatherBadge::tooltipLook(_engine));
    } else {
      OvTooltip::showText(_engine, viewport(), help->globalPos(), text, region);
    }
    return true;
  }
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      touchEvent(static_cast<QTouchEvent*>(event));
      return true;
    default:
      break;
  }
  if (event->type() == QEvent::NativeGesture) {
    auto* g = static_cast<QNativeGestureEvent*>(event);
    switch (g->gestureType()) {
      case Qt::BeginNativeGesture:
        if (_options.enableScale) {
          _trackpadScale = 1;
          _trackpadLastScale = 1;
          _trackpadBaseHeight = _monthHeight;
          _trackpadPinchActive = false;
        }
        return true;
      case Qt::ZoomNativeGesture: {
        if (!_trackpadLastScale || !_trackpadBaseHeight) return true;
        // The event carries the change since the previous one; the rule works on the gesture's total.
        _trackpadScale *= 1.0 + g->value();
        const double s = _trackpadScale;
        if (!_trackpadPinchActive) {
          if (std::abs(s - 1) >= 0.05) {
            _trackpadPinchActive = true;
            _trackpadLastScale = s;
            _trackpadBaseHeight = _monthHeight;
          }
          return true;
        }
        const double h = MonthListMath::clampMonthHeight(*_trackpadBaseHeight * (s / *_trackpadLastScale));
        if (std::abs(h - _monthHeight) >= 0.1) {
          applyMonthHeight(h, g->position().y());
          _trackpadLastScale = s;
          _trackpadBaseHeight = _monthHeight;
        }
        return true;
      }
      case Qt::EndNativeGesture:
        _trackpadLastScale.reset();
        _trackpadBaseHeight.reset();
        _trackpadPinchActive = false;
        return true;
      default:
        break;
    }
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// --- selection ------------------------------------------------------------------

void MonthView::selectDay(const DateTime& day) {
  Q_EMIT daySelected(day.year(), day.month(), day.day());
  _engine.get<MonthGridNotifiers>().setSelectedDay(day);
}

void MonthView::updateIndicator(bool animate) {
  if (!_options.enableSelectDay || !_options.useAnimatedSelection || _monthHeight <= 0) return;
  const DateTime day = _engine.get<MonthGridNotifiers>().selectedDay();
  const int index = MonthListMath::monthIndex(day.year(), day.month());
  layoutMonth(index);
  const auto& geo = monthAt(index).geometry();
  const double S = indicatorMarkSize(geo.compactLayout);
  const double C = geo.compactLayout ? dayTextColumnHeight() : 28;
  auto p = indicatorOffset(hitGeometry(index), day, geo.compactLayout, S, C);
  if (!p) {
    _indicatorAnimation.stop();
    _indicatorMonth = -1;
    _indicatorPlaced = false;
    return;
  }
  const bool glide = animate && _indicatorPlaced && _indicatorMonth == index &&
                     _engine.get<ThemeProvider>().animationsEnabled();
  if (glide && QLineF(_indicatorPoint, *p).length() >= 1) {
    _indicatorFrom = _indicatorPoint;
    _indicatorTo = *p;
    _indicatorAnimation.stop();
    _indicatorAnimation.start();
  } else {
    _indicatorAnimation.stop();
    _indicatorPoint = *p;
    _indicatorTo = *p;
  }
  _indicatorMonth = index;
  _indicatorPlaced = true;
}

// --- painting -------------------------------------------------------------------

QColor MonthView::pageBackground(const QColor& themeOwn) const {
  return _options.background ? _options.background() : themeOwn;
}

QColor MonthView::readingGround() const {
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  return ImageThemeMaterial::readingGround(
      this, pageBackground(scheme.isDark() ? OvPanelColors::desktopMainPanel(scheme) : scheme.surface));
}

void MonthView::paintEvent(QPaintEvent*) {
  QElapsedTimer timer;
  timer.start();
  QPainter p(viewport());
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  const QColor background =
      pageBackground(scheme.isDark() ? OvPanelColors::desktopMainPanel(scheme) : scheme.surface);
  p.fillRect(viewport()->rect(), background);
  if (_monthHeight > 0) {
    const double V = listHeight();
    const auto [first, last] = MonthListMath::visibleMonths(_offset, V, _monthHeight);
    p.save();
    p.setClipRect(QRectF(0, weekdayRowHeight, viewport()->width(), V));
    for (int i = first; i <= last; ++i) paintMonth(p, i, monthTop(i));
    p.restore();
    // While the list scrolls, the month beyond the view is laid out now so
    // that its load waits in the queue early; otherwise that load would run
    // inside this frame, and the prefetch below builds it after the frame.
    if (_eventWorkQueue.isPaused() && last + 1 < MonthListMath::monthCount) layoutMonth(last + 1);
    // Draw the neighbours' day cells between frames, so that a scroll finds them ready.
    // One month a turn: a month of a large store takes a good part of one.
    if (!_prefetchScheduled) {
      _prefetchScheduled = true;
      QTimer::singleShot(0, this, [this, first, last] {
        if (_monthHeight > 0 && last + 1 < MonthListMath::monthCount) (void)cellsPixmap(last + 1);
        QTimer::singleShot(0, this, [this, first] {
          _prefetchScheduled = false;
          if (_monthHeight > 0 && first - 1 >= 0) (void)cellsPixmap(first - 1);
        });
      });
    }
    if (_barDrag == BarDrag::moving) paintDragOverlay(p);
    // Where the keys act: a ring around the selected day while the keyboard brought the focus here.
    const DateTime selected = _engine.get<MonthGridNotifiers>().selectedDay();
    const int index = MonthListMath::monthIndex(selected.year(), selected.month());
    if (index >= first && index <= last && !_options.isPreview)
      if (const auto cell = cellRectForDate(hitGeometry(index), selected))
        ovpaint::focusMark(p, *this, cell->translated(0, monthTop(index) + headerHeight()), 6, withOpacity(scheme.primary, 0.8));
  }
  paintWeekdayRow(p);
  _lastPaintNanos = timer.nsecsElapsed();
  QTimer::singleShot(0, &_eventWorkQueue, [q = &_eventWorkQueue] { q->frameDrawn(); });
}

void MonthView::paintWeekdayRow(QPainter& p) {
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  const QStringList labels = _engine.get<SettingsManager>().getWeekList();
  p.setFont(_engine.get<ThemeProvider>().font(_options.weekTextSize, 500));
  p.setPen(scheme.isDark() ? withOpacity(scheme.onSurfaceVariant, 0.74) : withOpacity(scheme.onSurface, 0.58));
  const double w = viewport()->width() / 7.0;
  for (int i = 0; i < labels.size() && i < 7; ++i)
    p.drawText(QRectF(i * w, 0, w, weekdayRowHeight), Qt::AlignCenter, labels[i]);
}

void MonthView::drawCells(QPainter& cp, int index, CachedMonth& entry) {
  MonthWidget& grid = monthAt(index);
  const double W = viewport()->width();
  const double T = headerHeight();
  const auto& geo = grid.geometry();
  const DateTime today = monthViewDay(DateTime::now(_engine.clock()));
  cp.setRenderHint(QPainter::Antialiasing);
  cp.setRenderHint(QPainter::TextAntialiasing);
  // Title strip.
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  if (_engine.get<SettingsManager>().get(Setting::showMonthHeader)) {
    const double s = _options.monthHeaderTextSize.value_or(16);
    const bool current = grid.year() == today.year() && grid.month() == today.month();
    const QString title = QString::number(grid.month()) + QStringLiteral("月");
    const QRectF box(geo.firstDayColumn * geo.cellWidth, (T - 1.2 * s) / 2, geo.cellWidth, 1.2 * s);
    // The title stays over day 1's column: too wide for it, it is shrunk to fit,
    // centred in its box.
    QFont font = _engine.get<ThemeProvider>().font(s, 700);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(title);
    const bool shrunk = textWidth > box.width() && box.width() > 0;
    if (shrunk) font = _engine.get<ThemeProvider>().font(s * box.width() / textWidth, 700);
    cp.setFont(font);
    cp.setPen(current ? QColor::fromRgba(0xFFF44336u) : scheme.onSurface);
    cp.drawText(box, Qt::AlignHCenter | (shrunk ? Qt::AlignVCenter : Qt::AlignTop), title);
  }
  cp.translate(0, T);
  entry.hitAreas.clear();
  paintCells(cp, grid, W, entry.hitAreas);
  for (auto& [day, areas] : entry.hitAreas) {
    if (areas.weather) areas.weather->translate(0, T);
    if (areas.ticket) areas.ticket->translate(0, T);
    if (areas.numberBox) areas.numberBox->translate(0, T);
  }
  cp.translate(0, -T);
  // Week numbers: worked out with the cells, drawn over the bars.
  entry.weekLabels.clear();
  const auto& settings = _engine.get<SettingsManager>();
  if (settings.get(Setting::showWeeks) && _options.showWeekNumbers) {
    auto& calendar = _engine.get<CalendarManager>();
    // Each row is labelled by its first day in the grid's year's range:
    // a January row that starts before week 1, or with December's days,
    // takes the number of the week 1 day it holds.
    for (int r = 0; r < geo.rows; ++r) {
      for (int c = 0; c < 7; ++c) {
        const GridCell& cell = geo.cells[size_t(r * 7 + c)];
        if (cell.kind == GridCellKind::empty) continue;
        const auto number = calendar.getWeekNumberForDate(cell.year, cell.month, cell.day, grid.year());
        if (!number) continue;
        // In the month's own coordinates, from the top of a 48 px title
        // strip; a smaller strip moves the labels up with the rows.
        const double y = (T - 48) + r * geo.cellHeight + geo.dayTextHeight + (geo.compactLayout ? -2 : 12);
        entry.weekLabels.push_back({y, *number});
        break;
      }
    }
  }
}

const QPixmap& MonthView::cellsPixmap(int index) {
  MonthWidget& grid = monthAt(index);
  layoutMonth(index);
  const double W = viewport()->width();
  const auto& geo = grid.geometry();
  auto& entry = _cache[index];
  const DateTime today = monthViewDay(DateTime::now(_engine.clock()));
  const qreal dpr = viewport()->devicePixelRatioF();
  // Only what the cells show enters the key: the loaded items only through
  // their dots, the selected day only when the cells paint it and it is one
  // of this grid's days. A load or a selection elsewhere then leaves the
  // pixmap as it is instead of redrawing it inside the next frame.
  qint64 selectedKey = 0;
  if (_options.enableSelectDay && !_options.useAnimatedSelection) {
    const DateTime selected = _engine.get<MonthGridNotifiers>().selectedDay();
    if (cellRectForDate(hitGeometry(index), selected)) selectedKey = monthViewDayNumber(selected);
  }
  qint64 todayKey = 0;
  if (cellRectForDate(hitGeometry(index), today) || (grid.year() == today.year() && grid.month() == today.month()))
    todayKey = monthViewDayNumber(today);
  const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                          .arg(W)
                          .arg(_monthHeight)
                          .arg(dpr)
                          .arg(geo.useDots ? grid.dataRevision() : -1)
                          .arg(_settingsRevision)
                          .arg(_themeRevision)
                          .arg(todayKey)
                          .arg(selectedKey);
  if (entry.cellsKey != key || entry.cells.isNull()) {
    // Draw into the month's own pixmap when its size still fits: a fresh one
    // of a few megabytes costs more in first-touch page faults than drawing it.
    const QSize pixels(int(std::ceil(W * dpr)), int(std::ceil(_monthHeight * dpr)));
    QPixmap pixmap = entry.cells.size() == pixels ? std::move(entry.cells) : QPixmap(pixels);
    entry.cells = QPixmap();
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter cp(&pixmap);
    drawCells(cp, index, entry);
    cp.end();
    entry.cells = pixmap;
    entry.cellsKey = key;
    ++_cellsBuildCount;
  }
  return entry.cells;
}

void MonthView::paintMonth(QPainter& p, int index, double top) {
  // While a zoom runs every frame has another month height: stretch the cells
  // drawn before and draw them anew once the zoom has settled, off the frame.
  const auto cached = _cache.find(index);
  const bool stretch = _zoomSettleTimer.isActive() && cached != _cache.end() && !cached->second.cells.isNull();
  if (stretch) {
    layoutMonth(index);
    const QPixmap& cells = cached->second.cells;
    p.drawPixmap(QRectF(0, top, viewport()->width(), _monthHeight), cells, QRectF(cells.rect()));
  } else if (p.paintEngine() && p.paintEngine()->type() != QPaintEngine::Raster) {
    // A painter that is no bitmap (a print, a document, a recording of the
    // screen) gets the cells themselves: their text stays text.
    layoutMonth(index);
    p.save();
    p.translate(0, top);
    drawCells(p, index, _cache[index]);
    p.restore();
  } else {
    p.drawPixmap(QPointF(0, top), cellsPixmap(index));
  }
  MonthWidget& grid = monthAt(index);
  const double T = headerHeight();
  p.save();
  p.translate(0, top + T);
  p.setRenderHint(QPainter::Antialiasing);
  // The hovered day is drawn again over the cached cells, with its hover fill.
  if (_hoveredDay && !stretch && _hoveredDay->year() == grid.year() && _hoveredDay->month() == grid.month()) {
    const auto& geo = grid.geometry();
    for (const GridCell& cell : geo.cells) {
      if (cell.kind != GridCellKind::month || cell.day != _hoveredDay->day()) continue;
      const QRectF rect(cell.column * geo.cellWidth, cell.row * geo.cellHeight, geo.cellWidth, geo.cellHeight);
      const auto& scheme = _engine.get<ThemeProvider>().scheme();
      p.save();
      p.setClipRect(rect);
      p.fillRect(rect, pageBackground(scheme.isDark() ? OvPanelColors::desktopMainPanel(scheme)
                                                                         : scheme.surface));
      (void)paintCell(p, grid, cell, true);
      p.restore();
      break;
    }
  }
  for (const auto& bar : grid.bars().bars) paintBar(p, grid, bar);
  paintPreviewBars(p, index);
  paintIndicator(p, index);
  p.restore();
  if (!stretch) paintWeekNumbers(p, index, top);
}

void MonthView::paintWeekNumbers(QPainter& p, int index, double top) {
  const auto& labels = _cache[index].weekLabels;
  if (labels.empty()) return;
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  p.setFont(_engine.get<ThemeProvider>().font(_options.weekNumberTextSize.value_or(11)));
  p.setPen(CalendarGridStyle::weekNumberColor(scheme, readingGround()));
  for (const auto& [y, text] : labels) p.drawText(QPointF(2, top + y + 11), text);
}

void MonthView::paintCells(QPainter& p, MonthWidget& grid, double width,
                           std::vector<std::pair<DateTime, DayCellHitAreas>>& areas) {
  for (const GridCell& cell : grid.geometry().cells) {
    DayCellHitAreas parts = paintCell(p, grid, cell, false);
    if (parts.weather || parts.ticket || parts.numberBox)
      areas.emplace_back(DateTime::local(cell.year, cell.month, cell.day), std::move(parts));
  }
  (void)width;
}

DayCellHitAreas MonthView::paintCell(QPainter& p, const MonthWidget& grid, const GridCell& cell, bool hovered) {
  const auto& geo = grid.geometry();
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  const auto& settings = _engine.get<SettingsManager>();
  const auto background =
      pageBackground(scheme.isDark() ? OvPanelColors::desktopMainPanel(scheme) : scheme.surface);
  const QColor line = CalendarGridStyle::resolveCalendarGridLineColor(scheme, background, std::nullopt);
  const double W = geo.cellWidth, R = geo.cellHeight;
  const QRectF rect(cell.column * W, cell.row * R, W, R);
  // Borders: every side with table borders, else a top line (and the last row's bottom).
  p.setPen(QPen(line, 0));
  p.setBrush(Qt::NoBrush);
  if (settings.get(Setting::showTableBorder)) {
    p.drawRect(rect);
  } else {
    p.drawLine(rect.topLeft(), rect.topRight());
    if (cell.row == geo.rows - 1) p.drawLine(rect.bottomLeft(), rect.bottomRight());
  }
  if (cell.kind == GridCellKind::empty) return {};
  const DateTime date = DateTime::local(cell.year, cell.month, cell.day);
  const QString key = PosInfoManager::formatDate(cell.year, cell.month, cell.day);
  DayCellPaint paint;
  paint.year = cell.year;
  paint.month = cell.month;
  paint.day = cell.day;
  paint.compactLayout = geo.compactLayout;
  paint.selected = _options.enableSelectDay && date.isSameDate(_engine.get<MonthGridNotifiers>().selectedDay());
  paint.showSelectionFill = _options.enableSelectDay && !_options.useAnimatedSelection;
  paint.isOtherMonth = cell.isOtherMonth;
  paint.isDesktopPopup = _options.arrangeEdit.isDesktopPopup;
  paint.showMonthStartLabel = _options.showMonthStartLabel;
  paint.hovered = hovered;
  paint.dayTextSize = _options.dayTextSize.value_or(0);
  paint.descTextSize = _options.descTextSize.value_or(0);
  paint.workTextSize = _options.workTextSize.value_or(0);
  paint.dayCellSize = _options.dayCellSize;
  paint.ground = readingGround();
  if (_options.dayHighlightBuilder) paint.highlight = _options.dayHighlightBuilder(date);
  paint.showEventDot = geo.useDots && cell.kind == GridCellKind::month && grid.hasEventsOn(key);
  if (paint.showEventDot) paint.dotColours = grid.dotColours(key);
  return paintDayCell(p, _engine, rect, paint);
}

std::optional<DateTime> MonthView::numberBoxDayAt(QPointF pt) const {
  const ListHit hit = hitAt(pt);
  if (hit.index < 0) return std::nullopt;
  auto it = _cache.find(hit.index);
  if (it == _cache.end()) return std::nullopt;
  const QPointF local(pt.x(), pt.y() - monthTop(hit.index));
  for (const auto& [day, areas] : it->second.hitAreas)
    if (areas.numberBox && areas.numberBox->contains(local)) return day;
  return std::nullopt;
}

void MonthView::paintBar(QPainter& p, const MonthWidget& grid, const EventPosInfo& bar) {
  const auto& theme = _engine.get<ThemeProvider>();
  const auto& scheme = theme.scheme();
  const auto& settings = _engine.get<SettingsManager>();
  const Event& e = *bar.event;
  const auto& geo = grid.geometry();
  const bool compact = geo.compactLayout;
  const int span = e.getMonthViewDurationInDays();
  const bool isMore = e.id.isEmpty();
  double left = bar.x + 1, width = bar.width - 2;
  double height = bar.height;
  if (height < 0) {
    // The natural height of the content: the title, and the start time of a timed entry, wrapped.
    const QString text = e.fullDay || isMore ? e.title
                                             : e.title + u'\n' + CalendarManager::formatTime(e.start.hour(), e.start.minute());
    const QFontMetricsF fm(theme.font(11, 400));
    height = std::ceil(fm.boundingRect(QRectF(0, 0, std::max(1.0, width - 19), 1e4), Qt::TextWrapAnywhere, text).height()) + 2;
  }
  const QString barKey = e.id + u'@' + QString::number(bar.day);
  const bool resizingThis = (_barDrag == BarDrag::resizeLeft || _barDrag == BarDrag::resizeRight) && _barPressed &&
                            _barPressed->bar.event->id == e.id && _barPressed->bar.day == bar.day;
  if (resizingThis) {
    if (_barDrag == BarDrag::resizeRight) {
      width = std::max(geo.cellWidth, bar.width + _resizeDx) - 2;
    } else {
      double newWidth = bar.width - _resizeDx;
      double newLeft = bar.x + _resizeDx;
      if (newWidth < geo.cellWidth) {
        newLeft -= geo.cellWidth - newWidth;
        newWidth = geo.cellWidth;
      }
      left = newLeft + 1;
      width = newWidth - 2;
    }
  }
  const QRectF box(left, bar.y, std::max(0.0, width), height);
  const bool hovered = _hoveredBarKey && *_hoveredBarKey == barKey;
  const bool block = compact || e.fullDay || span > 0;
  std::optional<QColor> colour;
  if (e.color) colour = QColor::fromRgba(*e.color);
  const auto palette = CalendarGridStyle::resolveMonthEventBlockPalette(scheme, settings.get(Setting::calendarEventColorMode), colour,
                                                                         block, compact);
  QColor text = palette.text.value_or(scheme.onSurface);
  QColor fill = block && palette.fill ? *palette.fill : QColor(Qt::transparent);
  if (hovered && palette.hover) fill = *palette.hover;
  const bool highlighted = _engine.get<CalendarViewHighlight>().isHighlighted(e.id, e.start);
  if (highlighted) {
    fill = scheme.primary;
    text = scheme.onPrimary;
  }
  const bool dragged = _barDrag == BarDrag::moving && _barPressed && _barPressed->bar.event->id == e.id;
  const DateTime now = DateTime::now(_engine.clock());
  bool expired = false;
  if (settings.get(Setting::dimExpiredEvents) && !isMore) {
    const DateTime endRef = e.end.value_or(e.start);
    expired = e.fullDay ? monthViewDay(endRef).isBefore(monthViewDay(now)) : endRef.isBefore(now);
  }
  p.save();
  p.setOpacity(dragged ? 0.25 : (expired ? 0.45 : 1.0));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, 4, 4);
  p.setClipRect(box);
  const bool colourMark = colour && colour->alpha() > 0 && !isMore && !e.fullDay && span == 0;
  double x = box.left() + 2;
  const double lineTop = box.top();
  if (!isMore) {
    const QRectF iconBox(x, lineTop + 2, 12, 12);
    const QColor iconColour = palette.text.value_or(colour.value_or(scheme.onSurface));
    const QString cat = e.categoryId.value_or(QString());
    const QString icon = monthBarCategoryIcon(cat);
    // A tracking record's entry wears its tracker's icon and colour.
    const std::optional<RecordIconLook> record =
        cat == QLatin1String("default_category_record") ? recordIconLook(_engine, e.id, text, scheme.onSurface) : std::nullopt;
    if (record) {
      paintMaterialIcon(p, record->icon, iconBox, 12, record->color);
      x += 13;
    } else if (e.eventType == EventType::todo) {
      TodoCompleteMark::paint(p, iconBox, TodoCompleteMark::colorFor(_todos, e.id), e.isCompleted);
      x += 13;
    } else if (!icon.isEmpty() || e.fullDay) {
      paintMaterialIcon(p, !icon.isEmpty() ? icon : QStringLiteral("calendar_month_outlined"), iconBox, 12, iconColour);
      x += 15;
    } else if (colourMark && !compact) {
      p.setPen(Qt::NoPen);
      p.setBrush(*colour);
      p.drawRoundedRect(QRectF(x, lineTop + 2, 4, 12), 4, 4);
      x += 8;
    }
  }
  QString title = e.title;
  QString time;
  if (!e.fullDay && !isMore) time = CalendarManager::formatTime(e.start.hour(), e.start.minute());
  if (!isMore && span > 0 && !(bar.twoLine || bar.height < 0)) {
    const int n = std::clamp(int(std::lround(bar.width / std::max(1.0, geo.cellWidth))), 1, 31);
    const DateTime firstCovered = DateTime::local(bar.year, bar.month, bar.day);
    const DateTime lastCovered = firstCovered.addDays(n - 1);
    if (!e.fullDay) {
      if (firstCovered.isSameDate(e.start)) title = time + u' ' + title;
      time = lastCovered.isSameDate(e.getMonthViewVisibleEndDate()) && e.end
                 ? CalendarManager::formatTime(e.end->hour(), e.end->minute())
                 : QString();
    }
  }
  const QFont titleFont = theme.font(11, 400);
  const QFont timeFont = theme.font(10, 400);
  QColor titleColour = e.isCompleted && !highlighted ? QColor::fromRgba(0xFF9E9E9Eu) : text;
  if (bar.twoLine || bar.height < 0) {
    p.setFont(titleFont);
    p.setPen(titleColour);
    const QString twoLines = time.isEmpty() ? title : title + u'\n' + time;
    p.drawText(QRectF(x, box.top() + 1, box.right() - x - 2, box.height() - 1),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, twoLines);
  } else {
    double right = box.right() - 2;
    if (!time.isEmpty() && monthBarShowsTime(e, compact, box.width())) {
      // In figures of equal width, so the times of the bars line up.
      const double tw = std::min(ovpaint::tabularTextWidth(timeFont, time), box.width() / 2);
      p.setFont(timeFont);
      QColor tc = compact ? withOpacity(text, 0.7)
                          : (highlighted || fill.alpha() > 0 ? text : QColor::fromRgba(0xFF9E9E9Eu));
      p.setPen(tc);
      ovpaint::drawTabularText(p, QRectF(right - tw, box.top(), tw, 16), ovpaint::tabularElided(timeFont, time, tw), true);
      right -= tw + (compact ? 2 : 4);
    }
    p.setFont(titleFont);
    p.setPen(titleColour);
    const QString shown = QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, std::max(0.0, right - x));
    p.drawText(QRectF(x, box.top(), std::max(0.0, right - x), 16), Qt::AlignVCenter | Qt::AlignLeft, shown);
  }
  p.restore();
  // Resize handles of a hovered (or resized) all-day bar.
  const bool handles = e.fullDay && !isMore && (hovered || resizingThis) &&
                       e.isDraggable([this](const QString& id) { return categoryWritable(id); });
  if (handles) {
    const double ph = height > 0 ? std::clamp(height - 2, 8.0, 14.0) : 14;
    const QColor border = withOpacity(colour.value_or(scheme.primary), 0.92);
    for (bool leftSide : {true, false}) {
      const QRectF pill(leftSide ? box.left() - 1 : box.right() - 3, box.center().y() - ph / 2, 4, ph);
      ovpaint::shadow(p, pill, 2, withOpacity(Qt::black, 0.10), 1, 2);
      p.setPen(QPen(border, 1));
      p.setBrush(withOpacity(scheme.surface, 0.96));
      p.drawRoundedRect(pill, 2, 2);
    }
  }
}

void MonthView::paintPreviewBars(QPainter& p, int index) {
  const auto& draft = _engine.get<MonthGridNotifiers>().rangePreview();
  if (!draft) return;
  MonthWidget& grid = monthAt(index);
  const auto& geo = grid.geometry();
  const auto& theme = _engine.get<ThemeProvider>();
  const auto& scheme = theme.scheme();
  const QColor accent = QColor::fromRgba(0xFF448AFFu);
  const auto palette = CalendarGridStyle::resolveMonthEventBlockPalette(
      scheme, _engine.get<SettingsManager>().get(Setting::calendarEventColorMode), accent, true, geo.compactLayout);
  const QColor bg = palette.fill.value_or(withOpacity(accent, scheme.isDark() ? 0.18 : 0.16));
  const QColor fg = palette.text.value_or(scheme.primary);
  std::vector<QRectF> rects;
  const DateTime first = draft->rangeStart(), last = draft->rangeEnd();
  const bool otherMonth = rangeSpansVisibleOtherMonth(geo, grid.year(), grid.month(),
                                                      grid.options().grid.showOtherMonthDates, first, last);
  if (!grid.bars().previewPosInfos.empty() && !otherMonth) {
    for (const auto& b : grid.bars().previewPosInfos) rects.emplace_back(b.x + 1, b.y, std::max(0.0, b.width - 2), 16);
  } else {
    // No slot of its own (dots, or days of the months around): a bar a week row.
    rects = rangePreviewRowBars(geo, grid.year(), grid.month(), first, last);
  }
  for (const QRectF& r : rects) {
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 4, 4);
    p.save();
    p.setClipRect(r);
    paintMaterialIcon(p, QStringLiteral("calendar_month_outlined"), QRectF(r.left() + 2, r.top() + 2, 12, 12), 12, fg);
    p.setFont(theme.font(11, 400));
    p.setPen(fg);
    p.drawText(QRectF(r.left() + 17, r.top(), r.width() - 19, 16), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(theme.font(11, 400)).elidedText(QStringLiteral("新建全天日程"), Qt::ElideRight,
                                                            std::max(0.0, r.width() - 19)));
    p.restore();
  }
}

void MonthView::paintIndicator(QPainter& p, int index) {
  if (!_options.enableSelectDay || !_options.useAnimatedSelection || _indicatorMonth != index || !_indicatorPlaced)
    return;
  MonthWidget& grid = monthAt(index);
  const auto& geo = grid.geometry();
  const DateTime d = _engine.get<MonthGridNotifiers>().selectedDay();
  const QString key = PosInfoManager::formatDate(d.year(), d.month(), d.day());
  SelectionIndicatorPaint mark;
  mark.year = d.year();
  mark.month = d.month();
  mark.day = d.day();
  mark.at = _indicatorPoint;
  mark.markSize = indicatorMarkSize(geo.compactLayout);
  mark.textColumnHeight = geo.compactLayout ? dayTextColumnHeight() : 28;
  mark.cellWidth = geo.cellWidth;
  mark.compactLayout = geo.compactLayout;
  mark.tableBorder = _engine.get<SettingsManager>().get(Setting::showTableBorder);
  mark.dayTextSize = _options.dayTextSize.value_or(0);
  mark.descTextSize = _options.descTextSize.value_or(0);
  mark.workTextSize = _options.workTextSize.value_or(0);
  mark.dayCellSize = _options.dayCellSize;
  mark.isDesktopPopup = _options.arrangeEdit.isDesktopPopup;
  if (geo.useDots && grid.hasEventsOn(key)) mark.dotCount = std::max<int>(1, int(grid.dotColours(key).size()));
  paintSelectionIndicator(p, _engine, mark);
}

double MonthView::indicatorMarkSize(bool compactLayout) const {
  if (_options.dayCellSize) return std::min(_options.dayCellSize->width(), _options.dayCellSize->height());
  return compactLayout ? dayTextColumnHeight() : 24;
}

void MonthView::paintDragOverlay(QPainter& p) {
  if (!_barPressed) return;
  const QRectF r = _barPressed->rect.translated(_barPointer - _barPressPoint);
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  const Event& e = *_barPressed->bar.event;
  QColor c = e.color ? QColor::fromRgba(*e.color) : scheme.primary;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(0.9);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(c, 0.35));
  p.drawRoundedRect(r, 4, 4);
  p.setPen(scheme.onSurface);
  p.setFont(_engine.get<ThemeProvider>().font(11));
  p.drawText(r.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(p.font()).elidedText(e.title, Qt::ElideRight, std::max(0.0, r.width() - 6)));
  p.restore();
}

// A pressed bar starts moving (after the hold, or a mouse's first movement).
void MonthView::startBarMove() {
  if (_barDrag != BarDrag::pending || !_barPressed) return;
  if (!_barPressed->bar.event->isDraggable([this](const QString& id) { return categoryWritable(id); })) return;
  _barDrag = BarDrag::moving;
  logLine(QStringLiteral("onDragStarted ") + _barPressed->bar.event->title);
  auto& shared = _engine.get<MonthGridNotifiers>();
  const double dx = _barPressPoint.x() - _barPressed->rect.left();
  const auto g = hitGeometry(_barPressed->monthIndex);
  shared.globalEventDragStartTime = DateTime::local(_barPressed->bar.year, _barPressed->bar.month,
                                                    _barPressed->bar.day)
                                        .addDays(qint64(dx / std::max(1.0, g.cellWidth)));
  const DateTime& from = *shared.globalEventDragStartTime;
  logLine(QStringLiteral("Dragged started %1-%2-%3").arg(from.year()).arg(from.month()).arg(from.day()));
  shared.setEventDragActive(true);
  viewport()->grabMouse();
  viewport()->update();
}
