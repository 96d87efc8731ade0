#include "calendar/ui/month_view/single_week_widget.h"

#include "app/theme/theme_provider.h"
#include "arrange/calendar_arrange_badge.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/month_grid/ui/day_arrange_menu.h"
#include "calendar/month_grid/ui/day_cell_painter.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "calendar/month_view/day_widget.h"
#include "calendar/month_view/month_grid_layout.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "common/ov_panel_colors.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "common/ui/ov_tooltip.h"
#include "weather/ui/day_weather_badge.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

SingleWeekWidget::SingleWeekWidget(Engine& engine, EventManager& events, const DateTime& date, double rowHeight,
                                   double dayTextSize, double lunarTextSize, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _events(events),
      _date(DateTime::local(date.year(), date.month(), date.day())),
      _rowHeight(rowHeight),
      _dayTextSize(dayTextSize),
      _lunarTextSize(lunarTextSize) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  _indicatorAnimation.setDuration(420);
  _indicatorAnimation.setStartValue(0.0);
  _indicatorAnimation.setEndValue(1.0);
  connect(&_indicatorAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _indicatorPosition = selectionIndicatorPoint(_indicatorFrom, _indicatorTo, v.toDouble());
    update();
  });
  // The elastic curve ends a hair off its target: settle exactly on it.
  connect(&_indicatorAnimation, &QVariantAnimation::finished, this, [this] {
    _indicatorPosition = _indicatorTo;
    update();
  });
  connect(&_engine.get<CalendarArrangeSource>(), &CalendarArrangeSource::arrangeUpdated, this,
          qOverload<>(&QWidget::update));
  connect(&_engine.get<MonthGridNotifiers>(), &MonthGridNotifiers::selectedDayChanged, this,
          &SingleWeekWidget::_onSelectedDateChanged);
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  _loadEvents();
}

QSize SingleWeekWidget::sizeHint() const { return QSize(700, int(_rowHeight)); }

DateTime SingleWeekWidget::_weekStartDate() const {
  return singleWeekStartDate(_date, _engine.get<SettingsManager>().get(Setting::weekStart));
}

void SingleWeekWidget::_loadEvents() {
  _eventDays.clear();
  _eventDotColours.clear();
  const DateTime start = _weekStartDate();
  const DateTime end = start.addDays(6).withTime(23, 59, 59);
  const auto categoryColour = EventConverter::categoryColours(_engine);
  QHash<QString, QList<std::optional<QColor>>> dayColours;
  for (const auto& item : _events.getDisplayEventsInRange(start, end)) {
    const Event e = EventConverter::toEvent(_engine, *item);
    const auto colour = EventDotUtils::resolveColor(*item, categoryColour);
    const DateTime first = DateTime::local(e.start.year(), e.start.month(), e.start.day());
    const DateTime last = e.end ? DateTime::local(e.end->year(), e.end->month(), e.end->day()) : first;
    for (DateTime d = first; !d.isAfter(last) && d.isBefore(end.addDays(1)); d = d.addDays(1)) {
      const QString key = PosInfoManager::formatDate(d.year(), d.month(), d.day());
      _eventDays.insert(key);
      dayColours[key].append(colour);
    }
  }
  // The selection mark's dots, one per colour as the month grid counts them.
  const bool multi = _engine.get<SettingsManager>().get(Setting::enableMultiEventDots);
  for (auto it = dayColours.cbegin(); it != dayColours.cend(); ++it)
    _eventDotColours.insert(it.key(), EventDotUtils::collectColors(it.value(), multi));
  update();
}

std::optional<QPointF> SingleWeekWidget::positionOf(const DateTime& day) const {
  const qint64 i = _weekStartDate().calendarDaysTo(DateTime::local(day.year(), day.month(), day.day()));
  if (i < 0 || i > 6) return std::nullopt;
  const double W = cellWidth() > 0 ? cellWidth() : 100;
  const bool compact = W < 100;
  const double dtc = const_cast<Engine&>(_engine).get<CalendarTextMetrics>().dayTextColumnHeight();
  const double C = compact ? dtc : 28;
  const double S = compact ? C : 24;
  const double x = compact ? i * W + (W - S) / 2 : i * W + 8;
  return QPointF(x, _rowHeight == 0 ? 0 : (C - S) / 2);
}

void SingleWeekWidget::_onSelectedDateChanged() {
  const auto p = positionOf(_engine.get<MonthGridNotifiers>().selectedDay());
  if (!p) {
    // Keep the last place: a selection coming back glides in from it.
    _indicatorVisible = false;
    update();
    return;
  }
  _indicatorVisible = true;
  if (_indicatorPlaced && _engine.get<ThemeProvider>().animationsEnabled()) {
    const QPointF current = _indicatorPosition;
    if (QLineF(current, *p).length() >= 1) {
      _indicatorFrom = current;
      _indicatorTo = *p;
      _indicatorAnimation.stop();
      _indicatorAnimation.start();
      return;
    }
  }
  _indicatorAnimation.stop();
  _indicatorPosition = *p;
  _indicatorPlaced = true;
  update();
}

void SingleWeekWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& theme = _engine.get<ThemeProvider>();
  const auto& scheme = theme.scheme();
  const QColor background = scheme.isDark() ? OvPanelColors::desktopMainPanel(scheme) : scheme.surface;
  p.fillRect(rect(), background);
  if (!_indicatorPlaced) {
    if (auto pos = positionOf(_engine.get<MonthGridNotifiers>().selectedDay())) {
      _indicatorPosition = *pos;
      _indicatorPlaced = true;
      _indicatorVisible = true;
    }
  }
  const DateTime start = _weekStartDate();
  const double W = cellWidth();
  const bool compact = W < 100;
  const QColor line = CalendarGridStyle::resolveCalendarGridLineColor(scheme, background, std::nullopt);
  const DateTime selected = _engine.get<MonthGridNotifiers>().selectedDay();
  for (int i = 0; i < 7; ++i) {
    const DateTime d = start.addDays(i);
    const QRectF cell(i * W, 0, W, _rowHeight);
    DayCellPaint paint;
    paint.year = d.year();
    paint.month = d.month();
    paint.day = d.day();
    paint.compactLayout = compact;
    paint.selected = d.isSameDate(selected);
    paint.showSelectionFill = false;
    paint.showEventDot = _eventDays.contains(PosInfoManager::formatDate(d.year(), d.month(), d.day()));
    paint.dayTextSize = _dayTextSize;
    paint.descTextSize = _lunarTextSize;
    paint.workTextSize = 10;
    paint.isDesktopPopup = true;
    paintDayCell(p, _engine, cell, paint);
    p.setPen(QPen(line, 0));
    p.drawLine(cell.topLeft(), cell.topRight());
    p.drawLine(cell.bottomLeft(), cell.bottomRight());
  }
  _weatherIcon.reset();
  if (_indicatorVisible) {
    const double dtc = _engine.get<CalendarTextMetrics>().dayTextColumnHeight();
    const QString key = PosInfoManager::formatDate(selected.year(), selected.month(), selected.day());
    SelectionIndicatorPaint mark;
    mark.year = selected.year();
    mark.month = selected.month();
    mark.day = selected.day();
    mark.at = _indicatorPosition;
    mark.markSize = compact ? dtc : 24;
    mark.textColumnHeight = compact ? dtc : 28;
    mark.cellWidth = W;
    mark.compactLayout = compact;
    mark.dayTextSize = _dayTextSize;
    mark.descTextSize = _lunarTextSize;
    mark.workTextSize = 10;
    mark.weekStrip = true;
    if (_eventDays.contains(key)) mark.dotCount = std::max<int>(1, int(_eventDotColours.value(key).size()));
    _weatherIcon = paintSelectionIndicator(p, _engine, mark);
  }
  if (_engine.get<SettingsManager>().get(Setting::showWeeks)) {
    if (auto number = _engine.get<CalendarManager>().getWeekNumberForDate(start.year(), start.month(), start.day())) {
      p.setPen(QColor::fromRgba(0xFF9E9E9Eu));
      p.setFont(theme.font(11));
      p.drawText(QPointF(2, 12 + 11), *number);
    }
  }
}

bool SingleWeekWidget::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const auto badge = _weatherIcon && _weatherIcon->contains(help->pos())
                         ? DayWeatherBadge::forDate(_engine, _engine.get<MonthGridNotifiers>().selectedDay())
                         : std::nullopt;
  if (badge) {
    badge->showTooltip(_engine, this, help->globalPos(), _weatherIcon->toAlignedRect());
  } else {
    OvTooltip::hideText(this);
    event->ignore();
  }
  return true;
}

void SingleWeekWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || cellWidth() <= 0) return;
  const int i = std::clamp(int(event->position().x() / cellWidth()), 0, 6);
  const DateTime d = _weekStartDate().addDays(i);
  Q_EMIT daySelected(d.year(), d.month(), d.day());
  _engine.get<MonthGridNotifiers>().setSelectedDay(d);
}

void SingleWeekWidget::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (cellWidth() <= 0) return;
  const int i = std::clamp(int(event->pos().x() / cellWidth()), 0, 6);
  const DateTime d = _weekStartDate().addDays(i);
  DayArrangeMenuRequest request;
  request.year = d.year();
  request.month = d.month();
  request.day = d.day();
  request.enableArrangeQuickEdit = true;
  request.edit = arrangeEdit;
  request.position = event->globalPos();
  (void)showQuickArrangeMenu(_engine, this, request);
}
