#include "almanac/ui/almanac_month_grid.h"

#include "app/theme/theme_provider.h"
#include "calendar/month_grid/ui/day_arrange_menu.h"
#include "calendar/month_grid/ui/day_cell_painter.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "calendar/month_view/month_grid_layout.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/month_view/month_widget.h"
#include "common/ov_panel_colors.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <QContextMenuEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

AlmanacMonthGrid::AlmanacMonthGrid(Engine& engine, EventManager& events, int year, int month,
                                   MonthEventWorkQueue* queue, QWidget* parent)
    : QWidget(parent), _engine(engine), _year(year), _month(month) {
  setObjectName(QStringLiteral("month_%1_%2").arg(year).arg(month));
  const auto& settings = engine.get<SettingsManager>();
  MonthWidget::Options options;
  options.grid.year = year;
  options.grid.month = month;
  options.grid.showEvent = true;
  options.grid.showOtherMonthDates = settings.get(Setting::showOtherMonthDates);
  options.grid.forceUseDotOnly = true;
  options.enableRangeCreate = false;
  options.enableSelectDay = true;
  options.enableCreateEvent = false;
  options.useAnimatedSelection = false;
  options.showWeekNumbers = settings.get(Setting::showWeeks);
  _grid = std::make_unique<MonthWidget>(engine, events, options, queue);
  _grid->onNeedsRepaint = [this] { update(); };
  _grid->isShown = [this] { return isVisible(); };
  _indicatorAnimation.setDuration(420);
  _indicatorAnimation.setStartValue(0.0);
  _indicatorAnimation.setEndValue(1.0);
  connect(&_indicatorAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _indicatorPoint = selectionIndicatorPoint(_indicatorFrom, _indicatorTo, v.toDouble());
    update();
  });
  connect(&_indicatorAnimation, &QVariantAnimation::finished, this, [this] {
    _indicatorPoint = _indicatorTo;
    update();
  });
  connect(&engine.get<MonthGridNotifiers>(), &MonthGridNotifiers::selectedDayChanged, this, [this] {
    updateIndicator(true);
    update();
  });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

AlmanacMonthGrid::~AlmanacMonthGrid() = default;

void AlmanacMonthGrid::layoutGrid() {
  _grid->ensureLoaded();
  _grid->layout(width(), height(), _engine.get<CalendarTextMetrics>().dayTextColumnHeight(), nullptr, 0);
}

std::optional<DateTriple> AlmanacMonthGrid::dayAt(QPointF point) {
  layoutGrid();
  const auto& geo = _grid->geometry();
  if (geo.cellWidth <= 0 || geo.cellHeight <= 0) return std::nullopt;
  const int column = int(point.x() / geo.cellWidth);
  const int row = int(point.y() / geo.cellHeight);
  for (const GridCell& cell : geo.cells)
    if (cell.row == row && cell.column == column && cell.kind != GridCellKind::empty)
      return DateTriple{cell.year, cell.month, cell.day};
  return std::nullopt;
}

std::optional<QPointF> AlmanacMonthGrid::cellCenter(const DateTriple& day) {
  layoutGrid();
  const auto& geo = _grid->geometry();
  for (const GridCell& cell : geo.cells)
    if (cell.kind != GridCellKind::empty && cell.year == day.year && cell.month == day.month && cell.day == day.day)
      return QPointF((cell.column + 0.5) * geo.cellWidth, (cell.row + 0.5) * geo.cellHeight);
  return std::nullopt;
}

double AlmanacMonthGrid::markSize() const {
  return _grid->geometry().compactLayout ? _engine.get<CalendarTextMetrics>().dayTextColumnHeight() : 24;
}

double AlmanacMonthGrid::textColumnHeight() const {
  return _grid->geometry().compactLayout ? _engine.get<CalendarTextMetrics>().dayTextColumnHeight() : 28;
}

void AlmanacMonthGrid::updateIndicator(bool animate) {
  layoutGrid();
  const auto& geo = _grid->geometry();
  MonthHitGeometry hit;
  hit.year = _year;
  hit.month = _month;
  hit.cellWidth = geo.cellWidth;
  hit.cellHeight = geo.cellHeight;
  hit.rowCount = geo.rows;
  hit.firstDayColumn = geo.firstDayColumn;
  const DateTime day = _engine.get<MonthGridNotifiers>().selectedDay();
  const auto p = indicatorOffset(hit, day, geo.compactLayout, markSize(), textColumnHeight());
  if (!p) {
    _indicatorAnimation.stop();
    _indicatorPlaced = false;
    return;
  }
  const bool glide = animate && _indicatorPlaced && _engine.get<ThemeProvider>().animationsEnabled();
  if (glide && QLineF(_indicatorPoint, *p).length() >= 1) {
    _indicatorFrom = _indicatorPoint;  // a glide under way goes on from where it is
    _indicatorTo = *p;
    _indicatorAnimation.stop();
    _indicatorAnimation.start();
  } else if (!glide || *p != _indicatorTo) {
    _indicatorAnimation.stop();
    _indicatorPoint = *p;
    _indicatorTo = *p;
  }
  _indicatorPlaced = true;
}

std::optional<QRectF> AlmanacMonthGrid::selectionMarkRect() const {
  if (!_indicatorPlaced) return std::nullopt;
  const double S = markSize();
  return QRectF(_indicatorPoint, QSizeF(S, S));
}

void AlmanacMonthGrid::resizeEvent(QResizeEvent*) { updateIndicator(false); }

void AlmanacMonthGrid::paintEvent(QPaintEvent*) {
  layoutGrid();
  if (!_indicatorPlaced) updateIndicator(false);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  const QColor background = scheme.isDark() ? OvPanelColors::desktopMainPanel(scheme) : scheme.surface;
  const QColor line = CalendarGridStyle::resolveCalendarGridLineColor(scheme, background, std::nullopt);
  const auto& geo = _grid->geometry();
  const DateTime selected = _engine.get<MonthGridNotifiers>().selectedDay();
  const auto& settings = _engine.get<SettingsManager>();
  for (const GridCell& cell : geo.cells) {
    const QRectF rect(cell.column * geo.cellWidth, cell.row * geo.cellHeight, geo.cellWidth, geo.cellHeight);
    p.setPen(QPen(line, 0));
    p.drawLine(rect.topLeft(), rect.topRight());
    if (cell.kind == GridCellKind::empty) continue;
    const QString key = PosInfoManager::formatDate(cell.year, cell.month, cell.day);
    DayCellPaint paint;
    paint.year = cell.year;
    paint.month = cell.month;
    paint.day = cell.day;
    paint.compactLayout = geo.compactLayout;
    paint.selected = DateTime::local(cell.year, cell.month, cell.day).isSameDate(selected);
    paint.showSelectionFill = false;  // the selection mark stands over the cell
    paint.isOtherMonth = cell.isOtherMonth;
    paint.isDesktopPopup = true;
    paint.dayTextSize = settings.get(Setting::dayFontSize);
    paint.descTextSize = settings.get(Setting::lunarFontSize);
    paint.workTextSize = 10;
    paint.showEventDot = cell.kind == GridCellKind::month && _grid->hasEventsOn(key);
    if (paint.showEventDot) paint.dotColours = _grid->dotColours(key);
    paintDayCell(p, _engine, rect, paint);
  }
  if (!_indicatorPlaced) return;
  SelectionIndicatorPaint mark;
  mark.year = selected.year();
  mark.month = selected.month();
  mark.day = selected.day();
  mark.at = _indicatorPoint;
  mark.markSize = markSize();
  mark.textColumnHeight = textColumnHeight();
  mark.cellWidth = geo.cellWidth;
  mark.compactLayout = geo.compactLayout;
  mark.dayTextSize = settings.get(Setting::dayFontSize);
  mark.descTextSize = settings.get(Setting::lunarFontSize);
  mark.workTextSize = 10;
  mark.isDesktopPopup = true;
  const QString key = PosInfoManager::formatDate(selected.year(), selected.month(), selected.day());
  if (geo.useDots && _grid->hasEventsOn(key)) mark.dotCount = std::max<int>(1, int(_grid->dotColours(key).size()));
  paintSelectionIndicator(p, _engine, mark);
}

void AlmanacMonthGrid::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (const auto day = dayAt(e->position()); day && onDaySelect) onDaySelect(day->year, day->month, day->day);
}

void AlmanacMonthGrid::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  const auto day = dayAt(e->pos());
  if (!day) return;
  DayArrangeMenuRequest request;
  request.year = day->year;
  request.month = day->month;
  request.day = day->day;
  request.enableArrangeQuickEdit = true;
  request.edit = arrangeEdit;
  request.position = e->globalPos();
  (void)showQuickArrangeMenu(_engine, this, request);
}
