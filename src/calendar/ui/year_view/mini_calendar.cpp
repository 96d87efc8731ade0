#include "calendar/ui/year_view/mini_calendar.h"

#include "app/theme/ui/image_theme_background.h"
#include "app/theme/ui/image_theme_material.h"

#include "calendar/calendar_accessible_text.h"
#include "calendar/day_grid_keys.h"
#include "calendar/month_grid/ui/day_cell_painter.h"
#include "calendar/month_view/day_widget.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace mini_calendar_paint {

const char* const kMiniWeekdays[] = {"一", "二", "三", "四", "五", "六", "日"};
constexpr QRgb kMiniRed = 0xFFF44336;
constexpr QRgb kMiniBlue = 0xFF2196F3;
constexpr double kMiniWeekGap = 4;

qint64 miniDayKey(const DateTime& d) { return DateTime::daysFromCivil(d.year(), d.month(), d.day()); }

}  // namespace mini_calendar_paint

using namespace mini_calendar_paint;

MiniCalendar::MiniCalendar(Engine& engine, Options options, QWidget* parent)
    : OvWidget(engine, parent), _options(std::move(options)) {
  installPaintedElementsAccessible<MiniCalendar>();
  setObjectName(QStringLiteral("mini_calendar"));
  _selected = _options.selectedDates.value_or(QList<DateTime>());
  _currentDate = mini_calendar::initialShownMonth(_selected, _options.date);
  setMouseTracking(_options.interactive);
  setFocusPolicy(_options.interactive ? Qt::StrongFocus : Qt::NoFocus);
  setMinimumHeight(sizeHint().height());
  if (_options.interactive) setCursor(Qt::PointingHandCursor);
}

void MiniCalendar::setOptions(Options options) {
  const auto next = mini_calendar::afterParentUpdate(_currentDate, _selected, _options.date, _options.selectedDates,
                                                     options.date, options.selectedDates);
  _options = std::move(options);
  _currentDate = next.shownMonth;
  _selected = next.selected;
  setMouseTracking(_options.interactive);
  setFocusPolicy(_options.interactive ? Qt::StrongFocus : Qt::NoFocus);
  setMinimumHeight(sizeHint().height());
  update();
}

QSize MiniCalendar::sizeHint() const {
  const double c = _options.cellSize;
  const double weekColumn = _options.showWeekNumbers ? c + kMiniWeekGap : 0;
  // The day columns share the width they are given (down to the room two digits
  // and their bold take), so the calendar needs no more than that across.
  const double digits = QFontMetricsF(themes().font(_options.dayTextSize, 700)).horizontalAdvance(QStringLiteral("28"));
  const double column = std::min(c, std::ceil(digits) + 8);
  return QSize(qCeil(weekColumn + 7 * column), qCeil(headerHeight() + gridHeight(c)));
}

void MiniCalendar::showMonthOf(const DateTime& day) {
  _currentDate = DateTime::local(day.year(), day.month(), 1);
  _hoveredDate.reset();
  update();
}

void MiniCalendar::previousMonth() {
  showMonthOf(_currentDate.addMonths(-1));
  logLine(QStringLiteral("Current Date: ") + _currentDate.toIso8601());
}

void MiniCalendar::nextMonth() {
  showMonthOf(_currentDate.addMonths(1));
  logLine(QStringLiteral("Current Date: ") + _currentDate.toIso8601());
}

QRectF MiniCalendar::gridRect() const {
  const double left = _options.showWeekNumbers ? _options.cellSize + kMiniWeekGap : 0;
  return QRectF(left, headerHeight(), std::max(7.0, width() - left), gridHeight(_options.cellSize));
}

std::optional<DateTime> MiniCalendar::dayAt(QPointF p) const {
  const QRectF grid = gridRect();
  const double c = _options.cellSize;
  const double top = grid.top() + c;
  if (p.y() < top || p.x() < grid.left() || p.x() >= grid.right()) return std::nullopt;
  const int row = int((p.y() - top) / c);
  const int col = int((p.x() - grid.left()) / (grid.width() / 7));
  if (row < 0 || row > 5 || col < 0 || col > 6) return std::nullopt;
  return mini_calendar::cells(year(), month(), _options.showOtherMonthDays)[size_t(row * 7 + col)].day;
}

std::optional<QPointF> MiniCalendar::cellCenter(const DateTime& day) const {
  const qint64 index = mini_calendar::firstCellDay(year(), month()).calendarDaysTo(day.startOfDay());
  if (index < 0 || index >= 42) return std::nullopt;
  const QRectF grid = gridRect();
  const double c = _options.cellSize;
  return QPointF(grid.left() + (index % 7 + 0.5) * grid.width() / 7, grid.top() + c + (index / 7 + 0.5) * c);
}

QRectF MiniCalendar::previousArrowRect() const { return QRectF(width() - 52, 2, 24, 24); }
QRectF MiniCalendar::nextArrowRect() const { return QRectF(width() - 26, 2, 24, 24); }

const std::array<mini_calendar::DayMarks, 42>& MiniCalendar::marks() {
  const qint64 key = qint64(year()) * 12 + month() - 1;
  if (!_marks || _marks->first != key) _marks.emplace(key, mini_calendar::monthMarks(engine(), year(), month()));
  return _marks->second;
}

void MiniCalendar::paintMonth(QPainter& p, const ColorScheme& s, const ThemeProvider& themes, const QRectF& rect,
                              const Paint& in) {
  const Options& o = *in.options;
  const double c = o.cellSize;
  double left = rect.left();
  if (o.showWeekNumbers && in.engine) {
    // The column: a blank square beside the weekday row, then one label per week row.
    p.setPen(Qt::NoPen);
    p.setBrush(s.surfaceVariant);
    p.drawRect(QRectF(left, rect.top() + c, c, 6 * c));
    p.setFont(themes.font(10));
    p.setPen(s.onSurfaceVariant);
    const DateTime first = mini_calendar::firstCellDay(in.year, in.month);
    for (int row = 0; row < 6; ++row)
      p.drawText(QRectF(left, rect.top() + c * (row + 1), c, c), Qt::AlignCenter,
                 mini_calendar::weekNumberOfRow(*in.engine, first.addDays(row * 7)));
    left += c + kMiniWeekGap;
  }
  const double cw = (rect.right() - left) / 7;
  p.setFont(themes.font(o.weekdayTextSize));
  p.setPen(s.onSurfaceVariant);
  for (int i = 0; i < 7; ++i)
    p.drawText(QRectF(left + i * cw, rect.top(), cw, c), Qt::AlignCenter, QString::fromUtf8(kMiniWeekdays[i]));

  const auto cells = mini_calendar::cells(in.year, in.month, o.showOtherMonthDays);
  const QFont dayFont = themes.font(o.dayTextSize);
  const QFont todayFont = themes.font(o.dayTextSize, 700);
  for (int i = 0; i < 42; ++i) {
    const mini_calendar::Cell& cell = cells[size_t(i)];
    if (!cell.day) continue;
    const DateTime& d = *cell.day;
    const QRectF box(left + (i % 7) * cw, rect.top() + c * (i / 7 + 1), cw, c);
    const bool today = d.isSameDate(in.today);
    const bool selected = mini_calendar::containsDay(in.selected, d);
    const bool hovered = o.interactive && in.hovered && in.hovered->isSameDate(d);
    std::optional<double> tint;
    if (o.dayCounts && o.countColor)
      tint = mini_calendar::countTintOpacity(o.dayCounts->contains(miniDayKey(d))
                                                 ? std::optional<int>(o.dayCounts->value(miniDayKey(d)))
                                                 : std::nullopt);
    if (hovered && !today) {
      paintDaySelectionShape(p, box, colorops::at(s.primary, 0.08), in.roundedRectShape, 6);
    } else if (selected) {
      const bool before = mini_calendar::containsDay(in.selected, d.addDays(-1));
      const bool after = mini_calendar::containsDay(in.selected, d.addDays(1));
      const auto corners = mini_calendar::bandCorners(before, after, in.roundedRectShape);
      p.setPen(Qt::NoPen);
      p.setBrush(s.surfaceVariant);
      // Joined cells overlap a little so the band shows no seams.
      p.drawPath(ovpaint::roundedCornersPath(box.adjusted(before ? -0.5 : 0, 0, after ? 0.5 : 0, 0), corners.left,
                                                  corners.right, corners.right, corners.left));
    } else if (today && cell.inMonth) {
      paintDaySelectionShape(p, box, s.primary, in.roundedRectShape, 6);
    } else if (tint && cell.inMonth) {
      paintDaySelectionShape(p, box, colorops::at(*o.countColor, *tint), in.roundedRectShape, 6);
    }
    const mini_calendar::DayMarks& marks = (*in.marks)[size_t(i)];
    QColor ink;
    // Read on what lies under the number: the band of the shown days, or the ground.
    const QColor ground = in.ground.isValid() ? in.ground : colorops::opaque(s.surface);
    const QColor under = selected ? colorops::opaque(colorops::over(s.surfaceVariant, ground)) : ground;
    if (!cell.inMonth) ink = colorops::readableOn(colorops::at(s.onSurface, 0.5), under);
    else if (today && !selected) ink = colorops::readableOn(s.onPrimary, s.primary);
    else if (marks.workState == QStringLiteral("班")) ink = QColor(kMiniRed);
    else if (marks.workState == QStringLiteral("休")) ink = QColor(kMiniBlue);
    else ink = today ? s.primary : s.onSurface;
    p.setFont(today ? todayFont : dayFont);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, QString::number(d.day()));
    if (marks.lunarMonthStart) {
      const double thick = marks.lunarNewYear ? 2 : 1;
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(kMiniRed));
      p.drawRect(QRectF(box.center().x() - 8, box.bottom() - thick, 16, thick));
    }
  }
}

void MiniCalendar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  if (_options.showHeader) {
    QFont title = uiFont(12, 700);
    const QString text = QStringLiteral(" ") + QString::number(year()) + QStringLiteral("年") +
                         QString::number(month()) + QStringLiteral("月");
    const double room = width() - (_options.showNavigation ? 56 : 0);
    const double natural = QFontMetricsF(title).horizontalAdvance(text);
    if (natural > room && room > 0) title.setPixelSize(std::max(6, int(12 * room / natural)));  // shrunk to fit
    p.setFont(title);
    p.setPen(s.onSurface);
    p.drawText(QRectF(0, 0, room, 28), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (_options.showNavigation) {
      paintOvIcon(p, OvIcon::chevronLeft, previousArrowRect().adjusted(4, 4, -4, -4), s.onSurfaceVariant);
      paintOvIcon(p, OvIcon::chevronRight, nextArrowRect().adjusted(4, 4, -4, -4), s.onSurfaceVariant);
    }
  }
  Paint in;
  in.year = year();
  in.month = month();
  in.options = &_options;
  in.marks = &marks();
  in.selected = _selected;
  in.hovered = _hoveredDate;
  in.today = DateTime::now(engine().clock());
  in.engine = &engine();
  in.roundedRectShape = engine().get<SettingsManager>().get(Setting::daySelectionShape) == QStringLiteral("roundedRect");
  // The calendar stands on its page's ground (over the picture of a picture theme);
  // one with no card under it shows the picture itself.
  in.ground = ImageThemeMaterial::readingGround(this, _options.onBareGround && ImageThemeBackground::scopeOf(this)
                                                          ? QColor(Qt::transparent)
                                                          : palette().color(QPalette::Window));
  paintMonth(p, s, themes(), QRectF(0, headerHeight(), width(), gridHeight(_options.cellSize)), in);
  if (showFocusRing())
    if (const auto centre = cellCenter(keyDay())) {
      const double w = gridRect().width() / 7, h = _options.cellSize;
      ovpaint::roundedRect(p, QRectF(centre->x() - w / 2, centre->y() - h / 2, w, h).adjusted(0.75, 0.75, -0.75, -0.75), 6,
                           QColor(), colorops::at(s.primary, 0.8), 1.5);
    }
}

void MiniCalendar::mouseMoveEvent(QMouseEvent* e) {
  if (!_options.interactive) return;
  const auto day = dayAt(e->position());
  const bool changed = day.has_value() != _hoveredDate.has_value() || (day && !day->isSameDate(*_hoveredDate));
  _hoveredDate = day;
  if (changed) update();
}

void MiniCalendar::leaveEvent(QEvent*) {
  if (!_hoveredDate) return;
  _hoveredDate.reset();
  update();
}

void MiniCalendar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPointF pt = e->position();
  if (_options.showHeader && _options.showNavigation) {
    if (previousArrowRect().contains(pt)) return previousMonth();
    if (nextArrowRect().contains(pt)) return nextMonth();
  }
  if (auto day = dayAt(pt)) onDayTap(*day);
}

DateTime MiniCalendar::keyDay() const {
  const auto inMonth = [this](const DateTime& d) { return d.year() == year() && d.month() == month(); };
  if (_keyDay && inMonth(*_keyDay)) return *_keyDay;
  for (const DateTime& d : _selected)
    if (inMonth(d)) return d.startOfDay();
  const DateTime today = DateTime::now(engine().clock()).startOfDay();
  return inMonth(today) ? today : _currentDate;
}

void MiniCalendar::moveKeyDay(const DateTime& day) {
  _keyDay = day.startOfDay();
  if (day.year() != year() || day.month() != month()) showMonthOf(day);
  update();
}

void MiniCalendar::keyPressEvent(QKeyEvent* e) {
  const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!_options.interactive || !plain) return OvWidget::keyPressEvent(e);
  const DateTime day = keyDay();
  if (const auto to = dayGridKeyStep(day, e->key())) {
    moveKeyDay(*to);
    return e->accept();
  }
  switch (e->key()) {
    case Qt::Key_Home: moveKeyDay(DateTime::now(engine().clock())); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: onDayTap(day); break;
    default: return OvWidget::keyPressEvent(e);
  }
  e->accept();
}

void MiniCalendar::onDayTap(const DateTime& day) {
  if (!_options.interactive) return;
  if (day.year() != year() || day.month() != month()) showMonthOf(day);
  // single: the tapped day alone, as a date.
  _selected = {day.startOfDay()};
  std::sort(_selected.begin(), _selected.end(), [](const DateTime& a, const DateTime& b) { return a.isBefore(b); });
  update();
  // Copies of both: the parent, told of the day, gives new options (a new selection
  // and callback) before the call returns.
  if (const auto notify = _options.onSelectionChanged) notify(QList<DateTime>(_selected));
}

QList<PaintedElement> MiniCalendar::accessibleElements() const {
  QList<PaintedElement> out;
  QPointer<MiniCalendar> guard(const_cast<MiniCalendar*>(this));
  if (_options.showHeader && _options.showNavigation) {
    for (const bool next : {false, true}) {
      PaintedElement arrow;
      arrow.role = QAccessible::Button;
      arrow.name = next ? QStringLiteral("下个月") : QStringLiteral("上个月");
      arrow.rect = (next ? nextArrowRect() : previousArrowRect()).toAlignedRect();
      arrow.press = [guard, next] {
        if (guard) next ? guard->nextMonth() : guard->previousMonth();
      };
      out << arrow;
    }
  }
  const auto& marks = const_cast<MiniCalendar*>(this)->marks();
  const auto cells = mini_calendar::cells(year(), month(), _options.showOtherMonthDays);
  const double c = _options.cellSize;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!cells[i].day) continue;
    const DateTime day = *cells[i].day;
    const auto centre = cellCenter(day);
    if (!centre) continue;
    const QRectF rect(centre->x() - gridRect().width() / 14, centre->y() - c / 2, gridRect().width() / 7, c);
    int count = 0;
    if (_options.dayCounts) count = _options.dayCounts->value(miniDayKey(day));
    const QString lunar = DayWidget::calculateStrLunar(engine(), day.year(), day.month(), day.day());
    PaintedElement cell;
    cell.name = calendar_accessible_text::dayCell(day.year(), day.month(), day.day(), lunar, marks[i].workState, count);
    cell.rect = rect.toAlignedRect();
    cell.selected = mini_calendar::containsDay(_selected, day);
    cell.focused = hasFocus() && day.isSameDate(keyDay());
    if (_options.interactive)
      cell.press = [guard, day] {
        if (guard) guard->onDayTap(day);
      };
    out << cell;
  }
  return out;
}
