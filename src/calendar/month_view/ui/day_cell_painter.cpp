#include "calendar/month_view/ui/day_cell_painter.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/month_view/calendar_arrange_badge.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "calendar/month_view/day_widget.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using CalendarGridStyle::withAlpha;
using CalendarGridStyle::withOpacity;

QPointF selectionIndicatorPoint(const QPointF& from, const QPointF& to, double t) {
  const QPointF over = to + (to - from) * 0.08;
  if (t < 0.6) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.77, 0), QPointF(0.175, 1), QPointF(1, 1));
    return from + (over - from) * curve.valueForProgress(t / 0.6);
  }
  const double u = (t - 0.6) / 0.4;
  const double k = std::pow(2.0, -10 * u) * std::sin((u - 0.1) * 2 * M_PI / 0.4) + 1;
  return over + (to - over) * k;
}

void paintDaySelectionShape(QPainter& p, const QRectF& box, const QColor& colour, bool roundedRect, double radius) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  if (roundedRect) {
    p.drawRoundedRect(box, radius, radius);
  } else {
    const double d = std::min(box.width(), box.height());
    p.drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
  }
}

namespace {
// Draws a shift badge with its top-left at `at`; returns its width.
double dayCellPaintBadge(QPainter& p, const ThemeProvider& theme, const CalendarArrangeBadge& b, QPointF at) {
  const QFont font = theme.font(b.textSize, 700);
  const QFontMetricsF fm(font);
  QRectF box;
  if (b.horizontal) {
    const double w = std::min(b.maxWidth, fm.horizontalAdvance(b.text) + 2 * b.padding);
    box = QRectF(at, QSizeF(w, b.height));
  } else {
    const double w = std::max(b.minWidth, fm.horizontalAdvance(b.text.left(1)) + 2 * b.padding);
    const double h = std::max(b.height, b.text.size() * fm.height() + 2 * b.padding);
    box = QRectF(at, QSizeF(w, h));
  }
  p.save();
  p.setOpacity(b.opacity);
  p.setPen(b.border ? QPen(*b.border, 0.8) : QPen(Qt::NoPen));
  p.setBrush(b.background);
  const double r = std::min(b.radius, box.height() / 2);
  p.drawRoundedRect(box, r, r);
  p.setFont(font);
  p.setPen(b.foreground);
  if (b.horizontal) {
    p.drawText(box, Qt::AlignCenter, fm.elidedText(b.text, Qt::ElideRight, box.width() - 2 * b.padding));
  } else {
    QString stacked;
    for (QChar ch : b.text) stacked += (stacked.isEmpty() ? QString() : QStringLiteral("\n")) + ch;
    p.drawText(box, Qt::AlignCenter, stacked);
  }
  p.restore();
  return box.width();
}
}  // namespace

void paintDayCell(QPainter& p, Engine& engine, const QRectF& rect, const DayCellPaint& cell) {
  const auto& theme = engine.get<ThemeProvider>();
  const auto& scheme = theme.scheme();
  const auto& settings = engine.get<SettingsManager>();
  auto& metrics = engine.get<CalendarTextMetrics>();
  const auto shape = DaySelectionShape::fromSetting(settings.daySelectionShape());
  const double W = rect.width();
  const double dtc = metrics.dayTextColumnHeight();
  const DayCellFacts facts = DayWidget::facts(engine, cell.year, cell.month, cell.day);
  const DateTime now = DateTime::now(engine.clock());
  DayWidget::ColourInput in;
  in.selected = cell.selected;
  in.showSelectionFill = cell.showSelectionFill;
  in.today = now.year() == cell.year && now.month() == cell.month && now.day() == cell.day;
  in.isFestival = facts.isFestival;
  in.weekend = CalendarManager::isWeekend(cell.year, cell.month, cell.day);
  in.isOtherMonth = cell.isOtherMonth;
  in.calendarFontWeightIndex = settings.calendarFontWeightIndex();
  const DayCellColours colours = DayWidget::resolveColours(scheme, in);
  const WorkMarkColours markColours = DayWidget::workMarkColours(scheme, facts.workState);
  const QString number = QString::number(cell.day);
  const auto shift = engine.get<CalendarArrangeSource>().getWorkForDate(DateTime::local(cell.year, cell.month, cell.day));
  QRectF numberBox;
  if (cell.compactLayout) {
    numberBox = QRectF(rect.center().x() - dtc / 2, rect.top(), dtc, dtc);
    if (colours.numberFill)
      paintDaySelectionShape(p, numberBox.adjusted(1, 1, -1, -1), *colours.numberFill, shape.isRoundedRect,
                             DaySelectionShape::radiusForSize(dtc));
    const double nh = metrics.dayNumberLineHeight();
    const double lh = metrics.lunarLineHeight();
    const double top = numberBox.top() + (dtc - nh - 2 - lh) / 2;
    p.setFont(theme.font(cell.dayTextSize > 0 ? cell.dayTextSize : settings.dayFontSize, colours.weight));
    p.setPen(colours.number);
    p.drawText(QRectF(numberBox.left(), top, dtc, nh), Qt::AlignCenter, number);
    const QFont lunarFont = theme.font(cell.descTextSize > 0 ? cell.descTextSize : settings.lunarFontSize, 400);
    p.setFont(lunarFont);
    p.setPen(colours.subtitle);
    p.drawText(QRectF(rect.left(), top + nh + 2, W, lh), Qt::AlignCenter, facts.strLunar);
    if (!facts.workState.isEmpty()) {
      const double s = 10, d = std::max(s + 8, 16.0);
      const QRectF circle(rect.left() + (W - d) * 0.95, rect.top() + (dtc - d) * 0.05, d, d);
      p.setPen(Qt::NoPen);
      p.setBrush(markColours.circle);
      p.drawEllipse(circle);
      p.setFont(theme.font(s, 400));
      p.setPen(markColours.text);
      p.drawText(circle, Qt::AlignCenter, facts.workState);
    }
    if (shift)
      dayCellPaintBadge(p, theme,
                        buildCalendarArrangeBadge(scheme, *shift, cell.selected, std::nullopt, false, false,
                                                  cell.isOtherMonth),
                        rect.topLeft() + QPointF(2, 0));
  } else {
    const double bw = std::max(metrics.dayNumberTextWidth() + 10, 24.0);
    const double bh = std::max(metrics.dayNumberLineHeight() + 4, 24.0);
    numberBox = QRectF(rect.left() + 8, rect.top() + (28 - bh) / 2, bw, bh);
    if (colours.numberFill)
      paintDaySelectionShape(p, numberBox, *colours.numberFill, shape.isRoundedRect,
                             DaySelectionShape::radiusForSize(bh));
    p.setFont(theme.font(settings.dayFontSize, colours.weight));
    p.setPen(colours.number);
    p.drawText(numberBox, Qt::AlignCenter, number);
    double x = numberBox.right();
    if (!facts.workState.isEmpty()) {
      const double s = 9, d = std::max(s + 8, 16.0);
      const QRectF circle(x + 2, rect.top() + (28 - d) / 2, d, d);
      p.setPen(Qt::NoPen);
      p.setBrush(markColours.circle);
      p.drawEllipse(circle);
      p.setFont(theme.font(s, 400));
      p.setPen(markColours.text);
      p.drawText(circle, Qt::AlignCenter, facts.workState);
      x = circle.right();
    }
    if (shift) {
      const auto badge =
          buildCalendarArrangeBadge(scheme, *shift, cell.selected, std::nullopt, false, true, cell.isOtherMonth);
      x += 3 + dayCellPaintBadge(p, theme, badge, QPointF(x + 3, rect.top() + (28 - badge.height) / 2));
    }
    double right = rect.right() - 8;
    if (facts.ticket) {
      const QFont ticketFont =
          theme.font(9 + int(settings.trainTicketFontSize()), facts.ticket->isHolidayWindow ? 600 : 500);
      const QString label = facts.ticket->calendarLabel();
      const double tw = QFontMetricsF(ticketFont).horizontalAdvance(label);
      p.setFont(ticketFont);
      p.setPen(scheme.isDark() ? withAlpha(QColor::fromRgba(0xFFFF928Au), int(0.88 * 255))
                               : withAlpha(QColor::fromRgba(0xFFC94B45u), int(0.82 * 255)));
      p.drawText(QRectF(right - tw, rect.top(), tw, 28), Qt::AlignVCenter | Qt::AlignRight, label);
      right -= tw + 3;
    }
    if (right > x + 4) {
      const QFont lunarFont = theme.font(settings.lunarFontSize, 400);
      p.setFont(lunarFont);
      QColor c = facts.isFestival ? QColor::fromRgba(0xFF448AFFu) : QColor::fromRgba(0xFF9E9E9Eu);
      p.setPen(c);
      p.drawText(QRectF(x + 4, rect.top(), right - x - 4, 28), Qt::AlignVCenter | Qt::AlignRight,
                 QFontMetricsF(lunarFont).elidedText(facts.strLunar, Qt::ElideRight, right - x - 4));
    }
  }
  if (cell.showEventDot) {
    const bool selectedFilled = cell.selected && cell.showSelectionFill;
    const int n = std::max<int>(1, int(cell.dotColours.size()));
    double dx = numberBox.center().x() - n * 6 / 2.0 + 1;
    const double dy = numberBox.bottom() - 5;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
      QColor c = cell.dotColours.isEmpty() ? withOpacity(QColor::fromRgba(0xFF9E9E9Eu), 0.4) : cell.dotColours[i];
      if (selectedFilled) c = Qt::white;
      p.setBrush(c);
      p.drawEllipse(QRectF(dx, dy, 4, 4));
      dx += 6;
    }
  }
}
