#pragma once

#include "calendar/year_view/year_calendar_data.h"
#include "calendar/year_view/year_month_layout.h"

#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;
class ThemeProvider;

// One desktop month card of the year view: what it shows and how.
struct YearCardPaint {
  const YearCalendarData& data;
  int month;
  const YearMonthLayout& layout;
  bool showLunar;
  bool showWorkBadges;
  DateTime today;
  double textScale = 1.0;
  bool hovered = false;
};

// The framed card: title, weekday row and day grid with labels, markers and badges.
void paintDesktopMonthCard(QPainter& p, const ThemeProvider& themes, const QRectF& card, const YearCardPaint& in);
// The day (1-based) under a point of a desktop card, none on a blank cell or outside the grid.
[[nodiscard]] std::optional<int> desktopDayAt(const QRectF& card, const YearCalendarData& data, int month,
                                              const YearMonthLayout& layout, QPointF point);
// The number strip of a day (1-based) on a desktop card, none when the month has no such day.
[[nodiscard]] std::optional<QRectF> desktopDayRect(const QRectF& card, const YearCalendarData& data, int month,
                                                   const YearMonthLayout& layout, int day);
// The compact year's 40-high header: the year in red and the legend of the mini calendars' marks.
void paintCompactYearHeader(QPainter& p, const ThemeProvider& themes, const QRectF& box, int year);
