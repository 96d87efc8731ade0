#include "calendar/ui/week_view/week_header.h"

#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "arrange/calendar_arrange_badge.h"
#include "calendar/calendar_manager.h"
#include "calendar/ui/week_view/week_header_painter.h"
#include "engine/engine.h"
#include "common/ui/ov_tooltip.h"
#include "utils/utils_app.h"
#include "weather/ui/day_weather_badge.h"
#include "weather/weather_manager.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
DateTime weekHeaderDay(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }
}  // namespace

WeekHeaderWidget::WeekHeaderWidget(Engine& engine, Options options, QWidget* parent)
    : QWidget(parent), _engine(engine), _options(std::move(options)) {
  const DateTime d = weekHeaderDay(_options.date);
  // The row and the selection both start at the given day; the row moves to a
  // week's first day only when a swipe or the shown date moves it.
  _rowStart = d;
  _selectionStart = d;
  if (_options.followShowDate) updateSelectedRange();
  setFixedHeight(int(std::ceil(weekHeaderHeight(engine, false))));
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  connect(&_engine.get<CalendarArrangeSource>(), &CalendarArrangeSource::arrangeUpdated, this,
          qOverload<>(&QWidget::update));
  connect(&_engine.get<WeatherManager>(), &WeatherManager::weatherRevisionChanged, this, qOverload<>(&QWidget::update));
  _slide.setDuration(300);
  _slide.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _stripOffset = v.toDouble();
    update();
  });
  connect(&_slide, &QVariantAnimation::finished, this, [this] {
    _stripOffset = 0;
    if (const int weeks = std::exchange(_slideWeeks, 0)) pageBy(weeks);
    else update();
  });
}

QSize WeekHeaderWidget::sizeHint() const { return {420, int(std::ceil(weekHeaderHeight(_engine, false)))}; }

void WeekHeaderWidget::updateSelectedRange() {
  _selectedDays.clear();
  if (!_selectionStart) return;
  for (int i = 0; i < _options.selectedDayCount; ++i) _selectedDays << _selectionStart->addDays(i);
}

void WeekHeaderWidget::setShownDate(const DateTime& date) {
  if (!_options.followShowDate) return;
  const DateTime d = weekHeaderDay(date);
  const DateTime e = d.addDays(_options.selectedDayCount - 1);
  const DateTime rowEnd = _rowStart.addDays(_options.daysPerRow - 1);
  const bool inRow = !d.isBefore(_rowStart) && !e.isAfter(rowEnd);
  if (inRow) {
    if (_selectionStart && _selectionStart->isSameDate(d)) return;
  } else {
    // The row jumps to the date's week; a slide under way is dropped.
    _slide.stop();
    _slideWeeks = 0;
    _stripOffset = 0;
    _rowStart = d.addDays(-_engine.get<CalendarManager>().getWhichDayOfWeek(d.year(), d.month(), d.day()));
  }
  _selectionStart = d;
  updateSelectedRange();
  update();
}

void WeekHeaderWidget::slideTo(int weeks) {
  // A slide still running lands first.
  if (_slide.state() == QAbstractAnimation::Running) {
    _slide.stop();
    _stripOffset = 0;
    if (const int pending = std::exchange(_slideWeeks, 0)) pageBy(pending);
  }
  const double target = -weeks * double(width());
  if (!_engine.get<ThemeProvider>().animationsEnabled() || _stripOffset == target) {
    _stripOffset = 0;
    if (weeks) pageBy(weeks);
    else update();
    return;
  }
  _slideWeeks = weeks;
  _slide.setStartValue(_stripOffset);
  _slide.setEndValue(target);
  _slide.start();
}

void WeekHeaderWidget::pageBy(int weeks) {
  _rowStart = _rowStart.addDays(7 * weeks);
  update();
  Q_EMIT weekChanged(_rowStart);
}

void WeekHeaderWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), _options.background ? _options.background() : _engine.get<ThemeProvider>().scheme().surface);
  // The row, and while the strip is off its place the neighbour coming in.
  paintRow(p, _rowStart, _stripOffset);
  if (_stripOffset > 0) paintRow(p, _rowStart.addDays(-7), _stripOffset - width());
  else if (_stripOffset < 0) paintRow(p, _rowStart.addDays(7), _stripOffset + width());
}

void WeekHeaderWidget::paintRow(QPainter& p, const DateTime& rowStart, double left) {
  const double w = double(width()) / _options.daysPerRow;
  const QColor ground = ImageThemeMaterial::readingGround(
      this, _options.background ? _options.background() : _engine.get<ThemeProvider>().scheme().surface);
  for (int i = 0; i < _options.daysPerRow; ++i) {
    const QRectF box(left + i * w, 0, w, height());
    if (box.right() < 0 || box.left() > width()) continue;
    WeekHeaderCell cell;
    cell.date = rowStart.addDays(i);
    for (int k = 0; k < _selectedDays.size(); ++k)
      if (_selectedDays[k].isSameDate(cell.date)) {
        cell.selected = true;
        cell.firstSelected = k == 0;
        cell.lastSelected = k == _selectedDays.size() - 1;
      }
    cell.selectedDayCount = _options.selectedDayCount;
    cell.ground = ground;
    cell.dimUnselected = _options.followShowDate && _options.selectedDayCount < _options.daysPerRow;
    paintWeekHeaderCell(p, _engine, box, cell);
  }
}

bool WeekHeaderWidget::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  // A day's weather badge explains itself; the rest of the strip has no tooltip.
  auto* help = static_cast<QHelpEvent*>(event);
  const double w = double(width()) / _options.daysPerRow;
  const double x = help->pos().x() - _stripOffset;
  const int i = int(std::floor(x / w));
  WeekHeaderCell cell;
  cell.date = _rowStart.addDays(i);
  const auto icon = weekHeaderWeatherRect(_engine, QRectF(i * w + _stripOffset, 0, w, height()), cell);
  const auto badge = icon && icon->contains(help->pos()) ? DayWeatherBadge::forDate(_engine, cell.date.startOfDay())
                                                         : std::nullopt;
  if (badge) badge->showTooltip(_engine, this, help->globalPos(), icon->toAlignedRect());
  else OvTooltip::hideText(this);
  return true;
}

void WeekHeaderWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressPoint = event->position();
  _dragging = false;
}

void WeekHeaderWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressPoint || !_options.pagesWeeks || _slide.state() == QAbstractAnimation::Running) return;
  const QPointF d = event->position() - *_pressPoint;
  if (!_dragging && (std::abs(d.x()) <= 10 || std::abs(d.x()) <= std::abs(d.y()))) return;
  // The strip follows the pointer, at most one week either way.
  _dragging = true;
  _stripOffset = std::clamp(d.x(), -double(width()), double(width()));
  update();
}

void WeekHeaderWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_pressPoint) return;
  const QPointF d = event->position() - *_pressPoint;
  _pressPoint.reset();
  const bool dragged = std::exchange(_dragging, false);
  if (_options.pagesWeeks && std::abs(d.x()) > width() / 6.0 && std::abs(d.x()) > std::abs(d.y())) {
    // A swipe: dragging to the right shows the previous week.
    slideTo(d.x() > 0 ? -1 : 1);
    return;
  }
  if (dragged) return slideTo(0);
  if (QLineF(QPointF(), d).length() > 10) return;
  const double w = double(width()) / _options.daysPerRow;
  const int i = std::clamp(int(event->position().x() / w), 0, _options.daysPerRow - 1);
  const DateTime day = _rowStart.addDays(i);
  if (_options.weatherTaps) {
    WeekHeaderCell cell;
    cell.date = day;
    const auto weather = weekHeaderWeatherRect(_engine, QRectF(i * w, 0, w, height()), cell);
    if (weather && weather->contains(event->position())) {
      Q_EMIT weatherTapped(day);
      return;
    }
  }
  Utils::playVibration();
  Q_EMIT dayTapped(day);
}

void WeekHeaderWidget::wheelEvent(QWheelEvent* event) {
  if (!_options.pagesWeeks) return event->ignore();
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
  const double dx = (event->modifiers() & Qt::ShiftModifier) && delta.x() == 0 ? delta.y() : delta.x();
  if (dx == 0) return event->ignore();
  event->accept();
  _wheelAccumulator += dx;
  if (std::abs(_wheelAccumulator) < 120) return;
  slideTo(_wheelAccumulator > 0 ? -1 : 1);
  _wheelAccumulator = 0;
}
