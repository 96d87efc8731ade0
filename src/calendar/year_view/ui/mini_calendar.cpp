#include "calendar/year_view/ui/mini_calendar.h"

#include "common/color_ops.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"

#include <QDate>
#include <QMouseEvent>
#include <QPainter>

namespace mini_calendar_detail {
const char* const kWeekdayInitials[] = {"一", "二", "三", "四", "五", "六", "日"};
}  // namespace mini_calendar_detail

MiniCalendar::MiniCalendar(Engine& engine, int year, int month, Options options, QWidget* parent)
    : OvWidget(engine, parent), _year(year), _month(month), _options(std::move(options)) {
  setObjectName(QStringLiteral("mini_calendar"));
  setMinimumHeight(sizeHint().height());
  if (_options.interactive) setCursor(Qt::PointingHandCursor);
}

QSize MiniCalendar::sizeHint() const {
  const double c = _options.cellSize;
  const double weekColumn = _options.showWeekNumbers ? 18 : 0;
  return QSize(qCeil(weekColumn + 7 * c), qCeil(titleHeight() + c + 6 * c + 4));
}

void MiniCalendar::showMonth(int year, int month) {
  _year = year;
  _month = month;
  update();
}

double MiniCalendar::gridLeft() const { return _options.showWeekNumbers ? 18 : 0; }
double MiniCalendar::columnWidth() const { return std::max(1.0, (width() - gridLeft()) / 7.0); }

DateTime MiniCalendar::firstCellDay() const {
  const DateTime first = DateTime::local(_year, _month, 1);
  // weekday(): 1 Monday … 7 Sunday.
  const int offset = ((first.weekday() - _options.weekStart) % 7 + 7) % 7;
  return first.addDays(-offset);
}

std::optional<DateTime> MiniCalendar::dayAt(QPointF p) const {
  const double c = _options.cellSize;
  const double top = titleHeight() + c;
  if (p.y() < top || p.x() < gridLeft()) return std::nullopt;
  const int row = int((p.y() - top) / c);
  const int col = int((p.x() - gridLeft()) / columnWidth());
  if (row < 0 || row > 5 || col < 0 || col > 6) return std::nullopt;
  const DateTime day = firstCellDay().addDays(row * 7 + col);
  if (!_options.showNeighbourDays && day.month() != _month) return std::nullopt;
  return day;
}

std::optional<QPointF> MiniCalendar::cellCenter(const DateTime& day) const {
  const qint64 index = firstCellDay().calendarDaysTo(DateTime::local(day.year(), day.month(), day.day()));
  if (index < 0 || index >= 42) return std::nullopt;
  const double c = _options.cellSize;
  return QPointF(gridLeft() + (index % 7 + 0.5) * columnWidth(), titleHeight() + c + (index / 7 + 0.5) * c);
}

QRectF MiniCalendar::previousArrowRect() const { return QRectF(width() - 52, 2, 24, 24); }
QRectF MiniCalendar::nextArrowRect() const { return QRectF(width() - 26, 2, 24, 24); }

void MiniCalendar::paintEvent(QPaintEvent*) {
  using namespace mini_calendar_detail;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const double c = _options.cellSize;
  if (_options.showTitle) {
    p.setFont(uiFont(14, 600));
    p.setPen(s.onSurface);
    p.drawText(QRectF(4, 0, width() - 60, 28), Qt::AlignVCenter | Qt::AlignLeft,
               QString::number(_year) + QStringLiteral("年") + QString::number(_month) + QStringLiteral("月"));
    if (_options.showArrows) {
      paintOvIcon(p, OvIcon::chevronLeft, previousArrowRect().adjusted(4, 4, -4, -4), s.onSurfaceVariant);
      paintOvIcon(p, OvIcon::chevronRight, nextArrowRect().adjusted(4, 4, -4, -4), s.onSurfaceVariant);
    }
  }
  const double cw = columnWidth();
  p.setFont(uiFont(_options.weekdayTextSize));
  p.setPen(s.onSurfaceVariant);
  for (int i = 0; i < 7; ++i) {
    const int weekday = (_options.weekStart - 1 + i) % 7;
    p.drawText(QRectF(gridLeft() + i * cw, titleHeight(), cw, c), Qt::AlignCenter,
               QString::fromUtf8(kWeekdayInitials[weekday]));
  }
  const DateTime today = DateTime::now(engine().clock());
  const DateTime first = firstCellDay();
  for (int i = 0; i < 42; ++i) {
    const DateTime day = first.addDays(i);
    const bool inMonth = day.month() == _month;
    const QRectF cell(gridLeft() + (i % 7) * cw, titleHeight() + c + (i / 7) * c, cw, c);
    if (i % 7 == 0 && _options.showWeekNumbers) {
      p.setFont(uiFont(9));
      p.setPen(colorops::at(s.onSurfaceVariant, 0.7));
      const int week = QDate(day.year(), day.month(), day.day()).addDays(3).weekNumber();
      p.drawText(QRectF(0, cell.top(), gridLeft(), c), Qt::AlignCenter, QString::number(week));
    }
    if (!inMonth && !_options.showNeighbourDays) continue;
    bool highlighted = false;
    for (const DateTime& h : _options.highlightedDays) highlighted = highlighted || h.isSameDate(day);
    const double r = std::min(cw, c) / 2 - 1;
    if (highlighted) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(s.primary, 0.16));
      p.drawEllipse(cell.center(), r, r);
    }
    const bool isToday = day.isSameDate(today);
    if (isToday) {
      p.setPen(Qt::NoPen);
      p.setBrush(s.primary);
      p.drawEllipse(cell.center(), r, r);
    }
    p.setFont(uiFont(11, isToday ? 600 : 400));
    p.setPen(isToday ? s.onPrimary : inMonth ? s.onSurface : colorops::at(s.onSurfaceVariant, 0.5));
    p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
  }
}

void MiniCalendar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPointF pt = e->position();
  if (_options.showTitle && _options.showArrows) {
    if (previousArrowRect().contains(pt) || nextArrowRect().contains(pt)) {
      const DateTime m = DateTime::local(_year, _month, 1).addMonths(previousArrowRect().contains(pt) ? -1 : 1);
      showMonth(m.year(), m.month());
      return;
    }
  }
  if (!_options.interactive) return;
  if (auto day = dayAt(pt)) {
    _selected = *day;
    if (_options.onSelected) _options.onSelected({*day});
  }
}
