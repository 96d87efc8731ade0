#include "calendar/ui/week_view/week_view.h"

#include "app/theme/theme_provider.h"
#include "arrange/calendar_arrange_badge.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_view_highlight.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/ui/week_view/week_header_painter.h"
#include "calendar/week_view/week_grid_notifiers.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"
#include "weather/weather_manager.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

DateTime weekViewDay(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }

qint64 weekViewDayNumber(const DateTime& t) { return DateTime::daysFromCivil(t.year(), t.month(), t.day()); }

}  // namespace

WeekView::WeekView(Engine& engine, QWidget* parent) : WeekView(engine, Options{}, parent) {}

WeekView::WeekView(Engine& engine, Options options, QWidget* parent)
    : QAbstractScrollArea(parent),
      _engine(engine),
      _options(std::move(options)),
      _stores(calendarViewStores(engine, _options.eventManager, _options.todoManager, _options.isPreview)),
      _events(_stores.events),
      _todos(_stores.todos) {
  installPaintedElementsAccessible<WeekView>();
  ovpaint::trackKeyboardFocus(this);
  if (_options.dayCount != 1 && _options.dayCount != 3) _options.dayCount = 7;
  _headerType = _options.weekHeaderType.value_or(_options.dayCount == 7 ? HeaderType::column : HeaderType::row);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  // The grid paints its own ground, which is clear under a picture theme: the
  // viewport claims no opaque paint and fills nothing itself, so Qt draws the
  // picture beneath on every repaint instead of leaving the last frame there.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  // Inside a wheel-zoom region the grid keeps its Ctrl+wheel: it zooms itself.
  setProperty("calendarZoomHandler", true);

  const DateTime now = DateTime::now(engine.clock());
  _date = weekViewDay(_options.date.value_or(now));
  auto& settings = _engine.get<SettingsManager>();
  auto& notifiers = shared();
  if (!_options.isPreview) notifiers.setFullDayHeight(WeekGridMath::clampAllDayHeight(settings.get(Setting::weekViewAllDayAreaHeight)));

  // The timeline's start: a reset shared offset opens at the current time.
  auto& s = sync();
  if (_options.resetScrollToNow) s.scrollOffset = 0;
  logLine(QStringLiteral("WeekTimeline initState topOffset:%1 scrollOffset:%2")
              .arg(headerHeight() + WeekGridMath::headerGap - 6)
              .arg(s.scrollOffset));
  if (s.scrollOffset == 0) s.scrollOffset = WeekGridMath::offsetShowingTime(now.hour(), now.minute(), cellHeight());
  _vOffset = s.scrollOffset;
  s.registerPosition(this, SyncScrollController::Position{
                               [this] { return _vOffset; }, [this] { return maxVerticalOffset(); },
                               [this](double v) { applyVerticalOffset(v, false); },
                               [this] { return bodyViewportHeight() > 0; }});

  initWeekData(_date.year(), _date.month(), _date.day());
  if (settings.get(Setting::showWeeks))
    _weekNumber = _engine.get<CalendarManager>().getWeekNumberForDate(_date.year(), _date.month(), _date.day()).value_or(QString());

  _scrollEndTimer.setSingleShot(true);
  _scrollEndTimer.setInterval(150);
  connect(&_scrollEndTimer, &QTimer::timeout, this, &WeekView::scrollEnded);
  _autoSnapTimer.setSingleShot(true);
  _autoSnapTimer.setInterval(100);
  _hAnimation.setDuration(300);
  _hAnimation.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_hAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    setHorizontalOffset(v.toDouble());
  });
  connect(&_hAnimation, &QVariantAnimation::finished, this, [this] {
    _scrollEndTimer.stop();
    scrollEnded();
    _isAutoSnapping = false;
  });
  _longPressTimer.setSingleShot(true);
  _longPressTimer.setInterval(360);
  connect(&_longPressTimer, &QTimer::timeout, this, [this] {
    if (_gesture != Gesture::createPending || !_touchGesture || _createPageIndex < 0) return;
    _gesture = Gesture::creating;
    _longPressActivated = true;
    Utils::playVibration();
    _createDraft = CreateDraft{_createPageIndex, _createDayIndex, _createStartDy, _createStartDy};
    viewport()->update();
  });

  _touchDragHoldTimer.setSingleShot(true);
  _touchDragHoldTimer.setInterval(touchDragHoldMs);
  connect(&_touchDragHoldTimer, &QTimer::timeout, this, [this] {
    if (!_touchGesture || (_gesture != Gesture::barPending && _gesture != Gesture::blockPending)) return;
    _touchDragReady = true;
    Utils::playVibration();
  });

  // The timeline's minute ticks start at the next full minute; the now line every 30 s.
  const DateTime t = DateTime::now(engine.clock());
  _minuteTimer.setSingleShot(true);
  _minuteTimer.setInterval(std::max(1, 60'000 - (t.second() * 1000 + t.millisecond())));
  connect(&_minuteTimer, &QTimer::timeout, this, [this] {
    viewport()->update();
    _minuteTimer.setSingleShot(false);
    if (_minuteTimer.interval() != 60'000) _minuteTimer.start(60'000);
  });
  _minuteTimer.start();
  _nowLineTimer.setInterval(30'000);
  connect(&_nowLineTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
  _nowLineTimer.start();

  connect(&settings, &SettingsManager::changed, this, [this] {
    ++_settingsRevision;
    for (auto& [key, page] : _pages) page->_loadEvents();
    viewport()->update();
  });
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] {
    ++_themeRevision;
    viewport()->update();
  });
  connect(&notifiers, &WeekGridNotifiers::cellHeightChanged, this, [this](bool preview) {
    if (preview == _options.isPreview) viewport()->update();
  });
  // The headers show the shifts and the weather.
  connect(&_engine.get<CalendarArrangeSource>(), &CalendarArrangeSource::arrangeUpdated, viewport(),
          qOverload<>(&QWidget::update));
  connect(&_engine.get<WeatherManager>(), &WeatherManager::weatherRevisionChanged, viewport(),
          qOverload<>(&QWidget::update));
  connect(&notifiers, &WeekGridNotifiers::fullDayHeightChanged, viewport(), qOverload<>(&QWidget::update));
  connect(&_engine.get<CalendarViewHighlight>(), &CalendarViewHighlight::globalShowHandlesEventIdChanged, viewport(),
          qOverload<>(&QWidget::update));
  connect(&_engine.get<MonthGridNotifiers>(), &MonthGridNotifiers::eventDragChanged, viewport(),
          qOverload<>(&QWidget::update));
}

WeekView::~WeekView() {
  _autoSnapTimer.stop();
  if (_fullDayPinch) shared().isFullDayPinching = false;
  sync().unregisterPosition(this);
  discardPendingDrafts();
  _pages.clear();
}

WeekGridNotifiers& WeekView::shared() const { return _engine.get<WeekGridNotifiers>(); }

SyncScrollController& WeekView::sync() const { return shared().sync(_options.isPreview); }

QColor WeekView::backgroundColour() const {
  return _options.background ? _options.background() : _engine.get<ThemeProvider>().scheme().surface;
}

bool WeekView::isPhoneLayout() const { return Utils::isPhoneLayout(window()->width()); }

// --- geometry -------------------------------------------------------------------

double WeekView::cellHeight() const { return shared().cellHeight(_options.isPreview); }

double WeekView::allDayHeight() const {
  return _options.isPreview ? WeekGridMath::defaultAllDayHeight : shared().fullDayHeight();
}

double WeekView::headerHeight() const {
  return _headerType == HeaderType::none ? 0 : weekHeaderHeight(_engine, _headerType == HeaderType::row);
}

double WeekView::allDayTop() const { return headerHeight() + WeekGridMath::headerGap; }

double WeekView::bodyTop() const { return allDayTop() + allDayHeight(); }

double WeekView::bottomSpacer() const {
  if (_options.isPreview) return 0;
  return window()->width() > window()->height() ? 16 : 64;
}

double WeekView::bodyViewportHeight() const {
  return std::max(0.0, viewport()->height() - bodyTop() - bottomSpacer());
}

double WeekView::bodyMargin() const {
  const bool landscape = window()->width() > window()->height();
  return landscape && isPhoneLayout() ? 16 : 52;
}

// The timeline and the bodies scroll through one content height, so that the
// hour labels never drift from their rows at the bottom.
double WeekView::contentHeight() const { return WeekGridMath::gridHeight(cellHeight()) + bodyMargin(); }

double WeekView::maxVerticalOffset() const { return std::max(0.0, contentHeight() - bodyViewportHeight()); }

double WeekView::maxHorizontalOffset() const { return std::max(0.0, _pageCount * _pageWidth - _pageWidth); }

double WeekView::cellWidth() const { return _pageWidth / _options.dayCount; }

DateTime WeekView::pageStart(int index) const { return _firstPageStart.addDays(qint64(index) * _options.dayCount); }

double WeekView::pageLeft(int index) const { return WeekGridMath::timelineWidth + index * _pageWidth - _hOffset; }

QList<DateTime> WeekView::pageStarts() const {
  QList<DateTime> out;
  for (int i = 0; i < _pageCount; ++i) out << pageStart(i);
  return out;
}

DateTime WeekView::firstVisibleDay() const {
  return _firstPageStart.addDays(WeekGridMath::firstVisibleDayIndex(_hOffset, _pageWidth, _options.dayCount));
}

WeekWidget* WeekView::cachedPage(const DateTime& firstDay) const {
  auto it = _pages.find(weekViewDayNumber(firstDay));
  return it == _pages.end() ? nullptr : it->second.get();
}

WeekWidget& WeekView::pageAt(int index) {
  const DateTime start = pageStart(index);
  const qint64 key = weekViewDayNumber(start);
  auto it = _pages.find(key);
  if (it != _pages.end()) {
    _lru.remove(key);
    _lru.push_back(key);
    return *it->second;
  }
  auto page = std::make_unique<WeekWidget>(_engine, _events, start, _options.dayCount);
  page->onNeedsRepaint = [this] { viewport()->update(); };
  WeekWidget& ref = *page;
  _pages[key] = std::move(page);
  _lru.push_back(key);
  while (int(_pages.size()) > pageCacheSize && _lru.front() != key) {
    const qint64 gone = _lru.front();
    _pages.erase(gone);
    _lru.pop_front();
    // Its block images go with it.
    _blockImages.removeIf([this, gone](const auto& it) {
      if (it.key().pageDay != gone) return false;
      _blockImageBytes -= it.value().bytes;
      return true;
    });
  }
  return ref;
}

WeekView::StripHit WeekView::stripHitAt(QPointF pt) const {
  StripHit hit;
  if (_pageWidth <= 0 || pt.x() < WeekGridMath::timelineWidth) return hit;
  const double x = pt.x() - WeekGridMath::timelineWidth + _hOffset;
  hit.pageIndex = std::clamp(int(std::floor(x / _pageWidth)), 0, std::max(0, _pageCount - 1));
  hit.pagePoint = QPointF(x - hit.pageIndex * _pageWidth, pt.y());
  return hit;
}

bool WeekView::inBody(QPointF pt) const {
  return pt.x() >= WeekGridMath::timelineWidth && pt.y() >= bodyTop() && pt.y() < bodyTop() + bodyViewportHeight();
}

bool WeekView::inAllDayRow(QPointF pt) const {
  return pt.x() >= WeekGridMath::timelineWidth && pt.y() >= allDayTop() && pt.y() < bodyTop();
}

int WeekView::weekColumnOf(const DateTime& date) const {
  return _engine.get<CalendarManager>().getWhichDayOfWeek(date.year(), date.month(), date.day());
}

std::optional<QPointF> WeekView::pointAt(const DateTime& moment) const {
  const DateTime day = weekViewDay(moment);
  const qint64 days = _firstPageStart.calendarDaysTo(day);
  if (days < 0 || days >= qint64(_pageCount) * _options.dayCount) return std::nullopt;
  const double x = WeekGridMath::timelineWidth + days * cellWidth() - _hOffset;
  const double y = bodyTop() - _vOffset + WeekGridMath::timeOffset(moment.hour(), moment.minute(), cellHeight());
  return QPointF(x, y);
}

// --- pages and paging ---------------------------------------------------------------

void WeekView::initWeekData(int year, int month, int day) {
  const DateTime date = DateTime::local(year, month, day);
  const QList<DateTime> starts = WeekGridMath::buildPageStarts(date, _options.dayCount, weekColumnOf(date));
  _firstPageStart = starts.first();
  _pageCount = int(starts.size());
  logLine(QStringLiteral("WeekView initWeekData year:%1 month:%2 day:%3").arg(year).arg(month).arg(day));
  viewport()->update();
}

void WeekView::setHorizontalOffset(double offset) {
  offset = std::clamp(offset, 0.0, maxHorizontalOffset());
  if (offset == _hOffset) return;
  _hOffset = offset;
  growStrip();
  viewport()->update();
  if (_pagesPositioned) {
    updateShowWeek();
    scrollActivity();
  }
}

void WeekView::growStrip() {
  if (_pageWidth <= 0) return;
  const int n = _options.dayCount;
  if (_hOffset < stripMargin) {
    _firstPageStart = _firstPageStart.addDays(-2 * n);
    _pageCount += 2;
    _hOffset += 2 * _pageWidth;
    if (_hAnimation.state() == QAbstractAnimation::Running) {
      // Keep a running animation on the same days.
      const double end = _hAnimation.endValue().toDouble() + 2 * _pageWidth;
      const double now = _hOffset;
      _hAnimation.stop();
      _hAnimation.setStartValue(now);
      _hAnimation.setEndValue(end);
      _hAnimation.start();
    }
  } else if (_hOffset > maxHorizontalOffset() - stripMargin) {
    _pageCount += 2;
  }
}

void WeekView::scrollActivity() {
  _hScrolling = true;
  if (_hAnimation.state() != QAbstractAnimation::Running) _scrollEndTimer.start();
}

void WeekView::scrollEnded() {
  if (!_hScrolling) return;
  _hScrolling = false;
  updateShowWeek();
  handleAutoSnap();
}

void WeekView::updateShowWeek() {
  if (!_pagesPositioned) return;
  const DateTime day = firstVisibleDay();
  _weekNumber = _engine.get<SettingsManager>().get(Setting::showWeeks)
                    ? _engine.get<CalendarManager>().getWeekNumberForDate(day.year(), day.month(), day.day()).value_or(QString())
                    : QString();
  QTimer::singleShot(0, this, [this, day] { Q_EMIT dateChanged(day.year(), day.month(), day.day()); });
}

void WeekView::handleAutoSnap() {
  if (!_engine.get<SettingsManager>().get(Setting::autoScrollSnap) || _options.isPreview || _isAutoSnapping) return;
  const double target = WeekGridMath::autoSnapTarget(_hOffset, _pageWidth, _options.dayCount);
  _autoSnapTimer.stop();
  _autoSnapTimer.disconnect();
  connect(&_autoSnapTimer, &QTimer::timeout, this, [this, target] {
    if (std::abs(target - _hOffset) < 0.5) return;
    _isAutoSnapping = true;
    animateHorizontalTo(target);
  });
  _autoSnapTimer.start();
}

void WeekView::animateHorizontalTo(double offset) {
  _hAnimation.stop();
  if (!_engine.get<ThemeProvider>().animationsEnabled()) {
    setHorizontalOffset(offset);
    _scrollEndTimer.stop();
    scrollEnded();
    _isAutoSnapping = false;
    return;
  }
  _hAnimation.setStartValue(_hOffset);
  _hAnimation.setEndValue(offset);
  _hAnimation.start();
}

void WeekView::onNext() {
  logLine(QStringLiteral("WeekView onNext pageWidth: %1").arg(_pageWidth));
  if (_pageWidth > 0) animateHorizontalTo(_hOffset + _pageWidth);
}

void WeekView::onPrevious() {
  logLine(QStringLiteral("WeekView onPrevious pageWidth: %1").arg(_pageWidth));
  if (_pageWidth > 0) animateHorizontalTo(_hOffset - _pageWidth);
}

void WeekView::returnToday() {
  const DateTime now = DateTime::now(_engine.clock());
  const DateTime today = weekViewDay(now);
  initWeekData(today.year(), today.month(), today.day());
  Q_EMIT dateChanged(today.year(), today.month(), today.day());
  if (_engine.get<SettingsManager>().get(Setting::showWeeks))
    _weekNumber = _engine.get<CalendarManager>().getWeekNumberForDate(today.year(), today.month(), today.day()).value_or(QString());
  QTimer::singleShot(0, this, [this] {
    if (_pageWidth > 0) setHorizontalOffset(2 * _pageWidth);
    const DateTime t = DateTime::now(_engine.clock());
    const double target = WeekGridMath::offsetShowingTime(t.hour(), t.minute(), cellHeight());
    sync().scrollOffset = target;
    syncAllScrollControllers();
  });
}

void WeekView::navigateToDate(int year, int month, int day) {
  initWeekData(year, month, day);
  Q_EMIT dateChanged(year, month, day);
  QTimer::singleShot(0, this, [this] {
    if (_pageWidth > 0) setHorizontalOffset(2 * _pageWidth);
  });
}

void WeekView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const double old = _pageWidth;
  _pageWidth = std::max(0.0, viewport()->width() - WeekGridMath::timelineWidth);
  if (!_pagesPositioned && _pageWidth > 0) {
    _pagesPositioned = true;
    _hOffset = 2 * _pageWidth;
    syncAllScrollControllers();
    // Like every jump of the strip, this one reports the first day in view (the
    // week's first day in the week view).
    updateShowWeek();
  } else if (old > 0 && _pageWidth > 0 && std::abs(old - _pageWidth) > 0.5) {
    const double target =
        WeekGridMath::widthChangeOffset(_hOffset, old, _pageWidth, _options.dayCount, maxHorizontalOffset());
    if (std::abs(target - _hOffset) > 0.5) _hOffset = target;
    updateShowWeek();
  }
  applyVerticalOffset(_vOffset, false);
  viewport()->update();
}

// --- vertical offset and zoom ----------------------------------------------------------

void WeekView::setVerticalOffset(double offset) { applyVerticalOffset(offset, true); }

void WeekView::applyVerticalOffset(double offset, bool report) {
  offset = std::clamp(offset, 0.0, maxVerticalOffset());
  if (offset == _vOffset) return;
  _vOffset = offset;
  viewport()->update();
  if (report) {
    sync().scrollOffset = _vOffset;
    sync().handleScroll(this);
  }
}

void WeekView::syncAllScrollControllers() { sync().jumpTo(sync().scrollOffset); }

void WeekView::applyCellHeightWithAnchor(double anchorViewportY, double h0, double h1,
                                         std::optional<double> baseScrollOffset) {
  if (h1 == h0) return;
  shared().setCellHeight(_options.isPreview, h1);
  auto& s = sync();
  const void* first = s.firstAttached();
  if (!first) return;
  const auto* position = s.position(first);
  const double v = first == this ? bodyViewportHeight() : position->maxExtent();
  const double a = first == this ? std::clamp(anchorViewportY - bodyTop(), 0.0, v) : v / 2;
  const double base = baseScrollOffset.value_or(position->offset());
  const double target = WeekGridMath::zoomAnchorOffset(h0, h1, base, a);
  position->jumpTo(target);
  s.scrollOffset = target;
  s.handleScroll(first);
  viewport()->update();
}

void WeekView::applyFullDayHeight(double height, bool persist) {
  if (_options.isPreview || !std::isfinite(height)) return;
  const double h = WeekGridMath::clampAllDayHeight(height);
  if (std::abs(h - shared().fullDayHeight()) < 0.1) return;
  shared().setFullDayHeight(h);
  if (persist) _engine.get<SettingsManager>().set(Setting::weekViewAllDayAreaHeight, h);
  applyVerticalOffset(_vOffset, false);
}

void WeekView::wheelEvent(QWheelEvent* event) {
  const QPointF pt = event->position();
  // Pixel-like deltas, positive when scrolling down or right.
  const double dy = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() / 120.0 * 96;
  const double dx = !event->pixelDelta().isNull() ? -event->pixelDelta().x() : -event->angleDelta().x() / 120.0 * 96;
  const bool zoomKey = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  event->accept();
  if (zoomKey) {
    // The all-day row claims the event first and changes its own height.
    if (inAllDayRow(pt) && !_options.isPreview) {
      const double x = -dy * 0.35;
      if (x != 0 && std::abs(x) >= 0.1) applyFullDayHeight(allDayHeight() + x, true);
      return;
    }
    const double h0 = cellHeight();
    const double h1 = WeekGridMath::wheelZoomStep(h0, dy);
    applyCellHeightWithAnchor(pt.y(), h0, h1);
    return;
  }
  if (_isPinching || _gesture != Gesture::none) return;
  const bool horizontal = event->modifiers() & Qt::ShiftModifier;
  if (horizontal || std::abs(dx) > std::abs(dy)) {
    _hAnimation.stop();
    setHorizontalOffset(_hOffset + (horizontal && dx == 0 ? dy : dx));
    return;
  }
  setVerticalOffset(_vOffset + dy);
}

// --- painting --------------------------------------------------------------------------

void WeekView::paintEvent(QPaintEvent*) {
  QElapsedTimer timer;
  timer.start();
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), backgroundColour());
  if (_pageWidth > 0) {
    p.save();
    p.setClipRect(QRectF(WeekGridMath::timelineWidth, 0, _pageWidth, viewport()->height()));
    const int first = std::clamp(int(std::floor(_hOffset / _pageWidth)), 0, std::max(0, _pageCount - 1));
    const int last = std::clamp(int(std::floor((_hOffset + _pageWidth - 0.5) / _pageWidth)), 0, std::max(0, _pageCount - 1));
    for (int i = first; i <= last; ++i) paintPage(p, i);
    // Where the keys act: the day's column, while the keyboard brought the focus here.
    if (!_options.isPreview)
      if (const auto column = dayColumnRect(keyDay()))
        ovpaint::focusMark(p, *this, *column, 6, colorops::at(_engine.get<ThemeProvider>().scheme().primary, 0.8));
    p.restore();
  }
  paintTimeline(p);
  paintDragOverlay(p);
  // Keep the images of what is in view; drop the rest once they pile up
  // (zooming makes new sizes of the same blocks).
  if (_blockImageBytes > blockImageBudget) {
    _blockImages.removeIf([this](const auto& it) {
      if (it.value().frame == _paintFrame) return false;
      _blockImageBytes -= it.value().bytes;
      return true;
    });
  }
  ++_paintFrame;
  _lastPaintNanos = timer.nsecsElapsed();
}
