#include "calendar/week_view/ui/week_header_painter.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/month_view/calendar_arrange_badge.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "calendar/month_view/day_widget.h"
#include "calendar/month_view/ui/day_cell_painter.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "weather/ui/day_weather_badge.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

double weekHeaderHeight(Engine& engine, bool rowLayout) {
  return rowLayout ? 20 : engine.get<CalendarTextMetrics>().dayTextColumnHeight() + 22;
}

void paintWeekHeaderCell(QPainter& p, Engine& engine, const QRectF& cell, const WeekHeaderCell& spec) {
  using CalendarGridStyle::withOpacity;
  const auto& theme = engine.get<ThemeProvider>();
  const auto& scheme = theme.scheme();
  const auto& settings = engine.get<SettingsManager>();
  auto& calendar = engine.get<CalendarManager>();
  const DateTime d = spec.date;
  const DateTime today = DateTime::now(engine.clock());
  const bool isToday = d.isSameDate(today);
  const QStringList weekNames = settings.getWeekList();
  const int column = calendar.getWhichDayOfWeek(d.year(), d.month(), d.day());
  const QString weekday = column >= 0 && column < weekNames.size() ? QStringLiteral("周") + weekNames[column] : QString();
  const DayCellFacts facts = DayWidget::facts(engine, d.year(), d.month(), d.day());
  const QColor defaultText = scheme.onSurface;
  const QColor dimmed = withOpacity(scheme.onSurface, 0.35);
  const bool dim = spec.dimUnselected && !spec.selected && !isToday;
  // A day with a shift shows its badge, never the weather.
  const std::optional<WorkItem> shift = engine.get<CalendarArrangeSource>().getWorkForDate(d.startOfDay());
  std::optional<DayWeatherBadge> weather;
  if (settings.showWeatherInCalendar && !shift) weather = DayWeatherBadge::forDate(engine, d.startOfDay());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (spec.rowLayout) {
    // 周一 3月9日 十一, centred in one line.
    const QFont small = theme.font(11);
    const QFont date = theme.font(15, 600);
    const QString dateText = QStringLiteral("%1月%2日").arg(d.month()).arg(d.day());
    const double w1 = QFontMetricsF(small).horizontalAdvance(weekday);
    const double w2 = QFontMetricsF(date).horizontalAdvance(dateText);
    const double w3 = QFontMetricsF(small).horizontalAdvance(facts.strLunar);
    std::optional<CalendarArrangeBadge> badge;
    double wBadge = 0;
    if (shift) {
      badge = buildCalendarArrangeBadge(scheme, *shift, spec.selected, 9, true, true);
      wBadge = calendarArrangeBadgeSize(theme, *badge).width() + 4;
    }
    const double weatherSize = 16;
    const bool showWeather = weather && cell.width() > 90;
    const double wWeather = showWeather ? weatherSize + 4 : 0;
    double x = cell.center().x() - (w1 + w2 + w3 + 8 + wBadge + wWeather) / 2;
    p.setFont(small);
    p.setPen(withOpacity(defaultText, 0.45));
    p.drawText(QRectF(x, cell.top(), w1 + 1, cell.height()), Qt::AlignVCenter | Qt::AlignLeft, weekday);
    x += w1 + 4;
    p.setFont(date);
    p.setPen(isToday ? scheme.primary : defaultText);
    p.drawText(QRectF(x, cell.top(), w2 + 1, cell.height()), Qt::AlignVCenter | Qt::AlignLeft, dateText);
    x += w2 + 4;
    if (badge) {
      paintCalendarArrangeBadge(p, theme, *badge, QPointF(x, cell.center().y() - badge->height / 2));
      x += wBadge;
    }
    p.setFont(small);
    p.setPen(facts.isFestival ? scheme.primary : withOpacity(defaultText, 0.45));
    p.drawText(QRectF(x, cell.top(), w3 + 1, cell.height()), Qt::AlignVCenter | Qt::AlignLeft, facts.strLunar);
    x += w3 + 4;
    if (showWeather)
      weather->paint(p, engine, QRectF(x, cell.center().y() - weatherSize / 2, weatherSize, weatherSize));
    p.restore();
    return;
  }
  auto& metrics = engine.get<CalendarTextMetrics>();
  const double T = metrics.dayTextColumnHeight();
  const double w = cell.width();
  // The weekday over the date box.
  const bool weekdayDefault = spec.selected || isToday || !spec.dimUnselected;
  p.setFont(theme.font(12));
  p.setPen(weekdayDefault ? defaultText : dimmed);
  p.drawText(QRectF(cell.left(), cell.top(), w, 16), Qt::AlignCenter, weekday);
  const double top = cell.top() + 22;
  const QColor selection = scheme.surfaceVariant.isValid() ? scheme.surfaceVariant : scheme.surface;
  const auto shape = DaySelectionShape::fromSetting(settings.daySelectionShape());
  // A run of selected days is one pill; a single selected day fills its box.
  if (spec.selected && spec.selectedDayCount != 1) {
    const QRectF band(cell.left(), top, w, T);
    QPainterPath path;
    const double rl = spec.firstSelected ? 20 : 0, rr = spec.lastSelected ? 20 : 0;
    path.moveTo(band.left() + rl, band.top());
    path.lineTo(band.right() - rr, band.top());
    if (rr > 0) path.arcTo(QRectF(band.right() - 2 * rr, band.top(), 2 * rr, 2 * rr), 90, -90);
    path.lineTo(band.right(), band.bottom() - rr);
    if (rr > 0) path.arcTo(QRectF(band.right() - 2 * rr, band.bottom() - 2 * rr, 2 * rr, 2 * rr), 0, -90);
    path.lineTo(band.left() + rl, band.bottom());
    if (rl > 0) path.arcTo(QRectF(band.left(), band.bottom() - 2 * rl, 2 * rl, 2 * rl), 270, -90);
    path.lineTo(band.left(), band.top() + rl);
    if (rl > 0) path.arcTo(QRectF(band.left(), band.top(), 2 * rl, 2 * rl), 180, -90);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(selection);
    p.drawPath(path);
  }
  const QRectF box(cell.center().x() - T / 2, top, T, T);
  if (spec.selected && spec.selectedDayCount == 1) {
    paintDaySelectionShape(p, box, selection, shape.isRoundedRect, DaySelectionShape::radiusForSize(T));
  } else if (isToday) {
    paintDaySelectionShape(p, box, withOpacity(scheme.primary, scheme.isDark() ? 0.32 : 0.20), shape.isRoundedRect,
                           DaySelectionShape::radiusForSize(T));
  }
  const double numberHeight = metrics.dayNumberLineHeight();
  const double lunarHeight = metrics.lunarLineHeight();
  const double textTop = top + (T - numberHeight - lunarHeight) / 2;
  int weight = CalendarTextMetrics::dayNumberWeight(settings.calendarFontWeightIndex());
  if (isToday && !spec.selected) weight = std::min(700, weight + 100);
  p.setFont(theme.font(settings.dayFontSize, weight));
  p.setPen(isToday ? scheme.primary : (spec.selected ? scheme.onSurface : (dim ? dimmed : defaultText)));
  p.drawText(QRectF(box.left() - 8, textTop, T + 16, numberHeight), Qt::AlignCenter, QString::number(d.day()));
  QFont lunarFont = theme.font(settings.lunarFontSize, isToday ? 700 : 400);
  const double available = std::max(T, w - 4);
  const double natural = QFontMetricsF(lunarFont).horizontalAdvance(facts.strLunar);
  if (natural > available && natural > 0)
    lunarFont.setPixelSize(std::max(6, int(lunarFont.pixelSize() * available / natural)));
  p.setFont(lunarFont);
  const QColor lunarColour = isToday || facts.isFestival ? scheme.primary
                             : spec.selected             ? scheme.onSurface
                             : dim                       ? dimmed
                                                         : defaultText;
  p.setPen(lunarColour);
  p.drawText(QRectF(cell.center().x() - available / 2, textTop + numberHeight, available, lunarHeight),
             Qt::AlignCenter, facts.strLunar);
  // The badge box over the date: the 休/班 disc, the weather and the shift.
  const double badgeWidth = std::min(w, std::max(96.0, T + 56));
  const QRectF badge(cell.center().x() - badgeWidth / 2, top, badgeWidth, T);
  if (weather) weather->paint(p, engine, QRectF(badge.left() + 2, badge.top() + 2, 18, 18));
  if (shift)
    paintCalendarArrangeBadge(p, theme, buildCalendarArrangeBadge(scheme, *shift, spec.selected, 9),
                              QPointF(badge.left() + 2, badge.top()));
  if (!facts.workState.isEmpty()) {
    // The 休/班 disc at 90 % towards the badge box's top-right corner.
    const auto colours = DayWidget::workMarkColours(scheme, facts.workState);
    const QPointF c(badge.left() + badge.width() * 0.9, badge.top() + badge.height() * 0.1 + 4);
    const QRectF disc(c.x() - 10, c.y() - 10, 20, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(colours.circle);
    p.drawEllipse(disc);
    p.setFont(theme.font(10));
    p.setPen(colours.text);
    p.drawText(disc, Qt::AlignCenter, facts.workState);
  }
  p.restore();
}
