#include "calendar/ui/week_view/week_header_painter.h"


#include "app/theme/theme_provider.h"
#include "arrange/calendar_arrange_badge.h"
#include "calendar/calendar_manager.h"
#include "calendar/month_grid/ui/day_cell_painter.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "calendar/month_view/day_widget.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"
#include "weather/ui/day_weather_badge.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

double weekHeaderHeight(Engine& engine, bool rowLayout) {
  return rowLayout ? 20 : engine.get<CalendarTextMetrics>().dayTextColumnHeight() + 22;
}

namespace {

// What a header cell shows beyond its date box.
struct WeekHeaderFacts {
  QString weekday;
  DayCellFacts day;
  std::optional<WorkItem> shift;  // a day with a shift shows its badge, never the weather
  std::optional<DayWeatherBadge> weather;
};

WeekHeaderFacts weekHeaderFacts(Engine& engine, const DateTime& d) {
  const auto& settings = engine.get<SettingsManager>();
  WeekHeaderFacts f;
  const QStringList weekNames = settings.getWeekList();
  const int column = engine.get<CalendarManager>().getWhichDayOfWeek(d.year(), d.month(), d.day());
  if (column >= 0 && column < weekNames.size()) f.weekday = QStringLiteral("周") + weekNames[column];
  f.day = DayWidget::facts(engine, d.year(), d.month(), d.day());
  f.shift = engine.get<CalendarArrangeSource>().getWorkForDate(d.startOfDay());
  if (settings.get(Setting::showWeatherInCalendar) && !f.shift) f.weather = DayWeatherBadge::forDate(engine, d.startOfDay());
  return f;
}

// The row layout, centred in one line: 周一 3月9日 [shift] 十一 [weather].
struct WeekHeaderRow {
  QFont small, date;
  QString dateText;
  std::optional<CalendarArrangeBadge> badge;
  double weekdayX = 0, dateX = 0, badgeX = 0, lunarX = 0, weatherX = 0;
  double weekdayWidth = 0, dateWidth = 0, lunarWidth = 0;
  bool showWeather = false;
  static constexpr double weatherSize = 16;
};

WeekHeaderRow weekHeaderRow(Engine& engine, const QRectF& cell, const WeekHeaderCell& spec, const WeekHeaderFacts& f) {
  const auto& theme = engine.get<ThemeProvider>();
  WeekHeaderRow r;
  r.small = theme.font(11);
  r.date = theme.font(15, 600);
  const DateTime& d = spec.date;
  r.dateText = QStringLiteral("%1月%2日").arg(d.month()).arg(d.day());
  r.weekdayWidth = QFontMetricsF(r.small).horizontalAdvance(f.weekday);
  r.dateWidth = QFontMetricsF(r.date).horizontalAdvance(r.dateText);
  r.lunarWidth = QFontMetricsF(r.small).horizontalAdvance(f.day.strLunar);
  double badgeWidth = 0;
  if (f.shift) {
    r.badge = buildCalendarArrangeBadge(theme.scheme(), *f.shift, spec.selected, 9, true, true);
    badgeWidth = calendarArrangeBadgeSize(theme, *r.badge).width() + 4;
  }
  r.showWeather = f.weather && cell.width() > 90;
  const double weatherWidth = r.showWeather ? WeekHeaderRow::weatherSize + 4 : 0;
  r.weekdayX = cell.center().x() - (r.weekdayWidth + r.dateWidth + r.lunarWidth + 8 + badgeWidth + weatherWidth) / 2;
  r.dateX = r.weekdayX + r.weekdayWidth + 4;
  r.badgeX = r.dateX + r.dateWidth + 4;
  r.lunarX = r.badgeX + badgeWidth;
  r.weatherX = r.lunarX + r.lunarWidth + 4;
  return r;
}

// The badge box over the column layout's date box: the 休/班 disc, the weather and the shift.
QRectF weekHeaderBadgeBox(Engine& engine, const QRectF& cell) {
  const double T = engine.get<CalendarTextMetrics>().dayTextColumnHeight();
  const double badgeWidth = std::min(cell.width(), std::max(96.0, T + 56));
  return QRectF(cell.center().x() - badgeWidth / 2, cell.top() + 22, badgeWidth, T);
}

std::optional<QRectF> weatherRectOf(Engine& engine, const QRectF& cell, const WeekHeaderCell& spec,
                                    const WeekHeaderFacts& f) {
  if (!f.weather) return std::nullopt;
  if (spec.rowLayout) {
    const WeekHeaderRow r = weekHeaderRow(engine, cell, spec, f);
    if (!r.showWeather) return std::nullopt;
    return QRectF(r.weatherX, cell.center().y() - r.weatherSize / 2, r.weatherSize, r.weatherSize);
  }
  const QRectF badge = weekHeaderBadgeBox(engine, cell);
  return QRectF(badge.left() + 2, badge.top() + 2, 18, 18);
}

}  // namespace

std::optional<QRectF> weekHeaderWeatherRect(Engine& engine, const QRectF& cell, const WeekHeaderCell& spec) {
  return weatherRectOf(engine, cell, spec, weekHeaderFacts(engine, spec.date));
}

void paintWeekHeaderCell(QPainter& p, Engine& engine, const QRectF& cell, const WeekHeaderCell& spec) {
  using CalendarGridStyle::withOpacity;
  const auto& theme = engine.get<ThemeProvider>();
  const auto& scheme = theme.scheme();
  const auto& settings = engine.get<SettingsManager>();
  const DateTime d = spec.date;
  const DateTime today = DateTime::now(engine.clock());
  const bool isToday = d.isSameDate(today);
  const WeekHeaderFacts f = weekHeaderFacts(engine, d);
  const QString& weekday = f.weekday;
  const DayCellFacts& facts = f.day;
  const QColor defaultText = scheme.onSurface;
  // Texts read to use the calendar stand at 3:1 or more on what lies behind them:
  // the ground, or the selection over it.
  const QColor ground = colorops::opaque(spec.ground.isValid() ? spec.ground : scheme.surface);
  const QColor selectionFill = scheme.surfaceVariant.isValid() ? scheme.surfaceVariant : scheme.surface;
  const QColor under = spec.selected ? colorops::opaque(colorops::over(selectionFill, ground)) : ground;
  const QColor dimmed = colorops::readableOn(withOpacity(scheme.onSurface, 0.35), ground);
  const CalendarGridStyle::TodayMark todayMark = CalendarGridStyle::todayMark(scheme, ground);
  const QColor faint = colorops::readableOn(withOpacity(defaultText, 0.45), under);
  const QColor festival = colorops::readableOn(scheme.primary, under);
  const bool dim = spec.dimUnselected && !spec.selected && !isToday;
  const std::optional<QRectF> weatherRect = weatherRectOf(engine, cell, spec, f);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (spec.rowLayout) {
    const WeekHeaderRow r = weekHeaderRow(engine, cell, spec, f);
    p.setFont(r.small);
    p.setPen(faint);
    p.drawText(QRectF(r.weekdayX, cell.top(), r.weekdayWidth + 1, cell.height()), Qt::AlignVCenter | Qt::AlignLeft,
               weekday);
    p.setFont(r.date);
    p.setPen(isToday ? festival : defaultText);
    p.drawText(QRectF(r.dateX, cell.top(), r.dateWidth + 1, cell.height()), Qt::AlignVCenter | Qt::AlignLeft,
               r.dateText);
    if (r.badge) paintCalendarArrangeBadge(p, theme, *r.badge, QPointF(r.badgeX, cell.center().y() - r.badge->height / 2));
    p.setFont(r.small);
    p.setPen(facts.isFestival ? festival : faint);
    p.drawText(QRectF(r.lunarX, cell.top(), r.lunarWidth + 1, cell.height()), Qt::AlignVCenter | Qt::AlignLeft,
               facts.strLunar);
    if (weatherRect) f.weather->paint(p, engine, *weatherRect);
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
  const auto shape = DaySelectionShape::fromSetting(settings.get(Setting::daySelectionShape));
  // A run of selected days is one pill; a single selected day fills its box.
  if (spec.selected && spec.selectedDayCount != 1) {
    const QRectF band(cell.left(), top, w, T);
    const double rl = spec.firstSelected ? 20 : 0, rr = spec.lastSelected ? 20 : 0;
    p.setPen(Qt::NoPen);
    p.setBrush(selection);
    p.drawPath(ovpaint::roundedCornersPath(band, rl, rr, rr, rl));
  }
  const QRectF box(cell.center().x() - T / 2, top, T, T);
  if (spec.selected && spec.selectedDayCount == 1) {
    paintDaySelectionShape(p, box, selection, shape.isRoundedRect, DaySelectionShape::radiusForSize(T));
  } else if (isToday) {
    paintDaySelectionShape(p, box, todayMark.fill, shape.isRoundedRect, DaySelectionShape::radiusForSize(T));
  }
  // Today's mark lies under its texts (over the band of the shown days, too).
  const bool onTodayMark = isToday && !(spec.selected && spec.selectedDayCount == 1);
  const QColor todayInk =
      colorops::readableOn(scheme.primary, colorops::opaque(colorops::over(todayMark.fill, under)));
  const double numberHeight = metrics.dayNumberLineHeight();
  const double lunarHeight = metrics.lunarLineHeight();
  const double textTop = top + (T - numberHeight - lunarHeight) / 2;
  int weight = CalendarTextMetrics::dayNumberWeight(settings.get(Setting::calendarFontWeightIndex));
  if (isToday && !spec.selected) weight = std::min(700, weight + 100);
  p.setFont(theme.font(settings.get(Setting::dayFontSize), weight));
  p.setPen(onTodayMark ? todayInk
                       : isToday ? festival : (spec.selected ? scheme.onSurface : (dim ? dimmed : defaultText)));
  p.drawText(QRectF(box.left() - 8, textTop, T + 16, numberHeight), Qt::AlignCenter, QString::number(d.day()));
  QFont lunarFont = theme.font(settings.get(Setting::lunarFontSize), isToday ? 700 : 400);
  const double available = std::max(T, w - 4);
  const double natural = QFontMetricsF(lunarFont).horizontalAdvance(facts.strLunar);
  if (natural > available && natural > 0)
    lunarFont.setPixelSize(std::max(6, int(lunarFont.pixelSize() * available / natural)));
  p.setFont(lunarFont);
  const QColor lunarColour = onTodayMark                  ? todayInk
                             : isToday || facts.isFestival ? festival
                             : spec.selected             ? scheme.onSurface
                             : dim                       ? dimmed
                                                         : defaultText;
  p.setPen(lunarColour);
  p.drawText(QRectF(cell.center().x() - available / 2, textTop + numberHeight, available, lunarHeight),
             Qt::AlignCenter, facts.strLunar);
  const QRectF badge = weekHeaderBadgeBox(engine, cell);
  if (weatherRect) f.weather->paint(p, engine, *weatherRect);
  if (f.shift)
    paintCalendarArrangeBadge(p, theme, buildCalendarArrangeBadge(scheme, *f.shift, spec.selected, 9),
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
