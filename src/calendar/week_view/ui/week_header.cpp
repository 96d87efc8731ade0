#include "calendar/week_view/ui/week_header.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/month_view/calendar_arrange_badge.h"
#include "calendar/week_view/ui/week_header_painter.h"
#include "engine/engine.h"
#include "utils/utils_app.h"
#include "weather/weather_manager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {
DateTime weekHeaderDay(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }
}  // namespace

WeekHeaderWidget::WeekHeaderWidget(Engine& engine, Options options, QWidget* parent)
    : QWidget(parent), _engine(engine), _options(std::move(options)) {
  const DateTime d = weekHeaderDay(_options.date);
  // The row is the week that holds the date; the selection starts at the date.
  _rowStart = d.addDays(-_engine.get<CalendarManager>().getWhichDayOfWeek(d.year(), d.month(), d.day()));
  _selectionStart = d;
  if (_options.followShowDate) updateSelectedRange();
  setFixedHeight(int(std::ceil(weekHeaderHeight(engine, false))));
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  connect(&_engine.get<CalendarArrangeSource>(), &CalendarArrangeSource::arrangeUpdated, this,
          qOverload<>(&QWidget::update));
  connect(&_engine.get<WeatherManager>(), &WeatherManager::weatherRevisionChanged, this, qOverload<>(&QWidget::update));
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
    _rowStart = d.addDays(-_engine.get<CalendarManager>().getWhichDayOfWeek(d.year(), d.month(), d.day()));
  }
  _selectionStart = d;
  updateSelectedRange();
  update();
}

void WeekHeaderWidget::pageBy(int weeks) {
  _rowStart = _rowStart.addDays(7 * weeks);
  update();
  Q_EMIT weekChanged(_rowStart);
}

void WeekHeaderWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), _options.backgroundColor.value_or(_engine.get<ThemeProvider>().scheme().surface));
  const double w = double(width()) / _options.daysPerRow;
  for (int i = 0; i < _options.daysPerRow; ++i) {
    WeekHeaderCell cell;
    cell.date = _rowStart.addDays(i);
    for (int k = 0; k < _selectedDays.size(); ++k)
      if (_selectedDays[k].isSameDate(cell.date)) {
        cell.selected = true;
        cell.firstSelected = k == 0;
        cell.lastSelected = k == _selectedDays.size() - 1;
      }
    cell.selectedDayCount = _options.selectedDayCount;
    cell.dimUnselected = _options.followShowDate && _options.selectedDayCount < _options.daysPerRow;
    paintWeekHeaderCell(p, _engine, QRectF(i * w, 0, w, height()), cell);
  }
}

void WeekHeaderWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _pressPoint = event->position();
}

void WeekHeaderWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_pressPoint) return;
  const QPointF d = event->position() - *_pressPoint;
  _pressPoint.reset();
  if (_options.pagesWeeks && std::abs(d.x()) > width() / 6.0 && std::abs(d.x()) > std::abs(d.y())) {
    // A swipe: dragging to the right shows the previous week.
    pageBy(d.x() > 0 ? -1 : 1);
    return;
  }
  if (QLineF(QPointF(), d).length() > 10) return;
  const int i = std::clamp(int(event->position().x() / (double(width()) / _options.daysPerRow)), 0,
                           _options.daysPerRow - 1);
  Utils::playVibration();
  Q_EMIT dayTapped(_rowStart.addDays(i));
}

void WeekHeaderWidget::wheelEvent(QWheelEvent* event) {
  if (!_options.pagesWeeks) return event->ignore();
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
  const double dx = (event->modifiers() & Qt::ShiftModifier) && delta.x() == 0 ? delta.y() : delta.x();
  if (dx == 0) return event->ignore();
  event->accept();
  _wheelAccumulator += dx;
  if (std::abs(_wheelAccumulator) < 120) return;
  pageBy(_wheelAccumulator > 0 ? -1 : 1);
  _wheelAccumulator = 0;
}
