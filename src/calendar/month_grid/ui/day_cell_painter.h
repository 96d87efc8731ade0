#pragma once

#include "calendar/month_view/day_widget.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class Engine;
class QPainter;
class ThemeProvider;
struct CalendarArrangeBadge;

// Paints one calendar day cell (number, subtitle, 休/班 mark, ticket label,
// today and selection fills, dots) as the month grid and the week strip show it.
struct DayCellPaint {
  int year = 0, month = 0, day = 0;
  bool compactLayout = false;
  bool selected = false;           // the selection highlight is on and the day is selected
  bool showSelectionFill = true;   // the cell paints the selected fill itself
  bool isOtherMonth = false;
  bool showEventDot = false;
  QList<QColor> dotColours;
  double dayTextSize = 0;          // compact layout; 0: the setting
  double descTextSize = 0;         // compact layout; 0: the setting
  double workTextSize = 0;         // work-day mark and shift badge; 0: none given
  std::optional<QSizeF> dayCellSize;  // the day-number box; none: the text column's square (compact) or the number's box
  bool isDesktopPopup = false;     // the menu-bar popup window's cells (and the week strip's)
  bool showMonthStartLabel = false;
  bool hovered = false;            // the mouse is over the day-number box (compact layout)
  std::optional<CalendarDayHighlight> highlight;
  QColor ground;                   // what lies behind the cell as painted (opaque); invalid: the surface
};

// Where a painted cell's own tappable and hoverable parts lie (painter coordinates).
struct DayCellHitAreas {
  std::optional<QRectF> weather;
  QString weatherTooltip;
  std::optional<QRectF> ticket;
  QString ticketTooltip;
  std::optional<QRectF> numberBox;  // compact layout: the box that takes the hover
};

DayCellHitAreas paintDayCell(QPainter& painter, Engine& engine, const QRectF& rect, const DayCellPaint& cell);

// The selection mark: the selected day's number (and, in narrow cells, its
// subtitle and ticket label) in the on-primary ink on the primary colour, its dots, and
// the cell's work-day mark, weather and shift badge, which glide along with it.
struct SelectionIndicatorPaint {
  int year = 0, month = 0, day = 0;
  QPointF at;                   // the mark's top-left
  double markSize = 24;         // S
  double textColumnHeight = 28; // C
  double cellWidth = 0;         // 0 before the first layout
  bool compactLayout = false;
  bool tableBorder = false;
  double dayTextSize = 0;       // 0: 14
  double descTextSize = 0;      // 0: 10
  double workTextSize = 0;      // 0: none given (10)
  std::optional<QSizeF> dayCellSize;  // the grid's day-number box, when it fixes one
  bool isDesktopPopup = false;
  int dotCount = 0;             // 0: no dots
  // The single-week strip's form: a number-and-subtitle row in wide cells, no
  // ticket label, dots always in a row, a compact upright shift badge.
  bool weekStrip = false;
};
// Answers where it painted the day's weather icon, for the strip's tooltip.
std::optional<QRectF> paintSelectionIndicator(QPainter& painter, Engine& engine, const SelectionIndicatorPaint& mark);

// The selection mark's glide: a quartic ease-in-out to a slight overshoot over
// the first 60 %, then an elastic settle.
[[nodiscard]] QPointF selectionIndicatorPoint(const QPointF& from, const QPointF& to, double t);

// A shift badge's size, and the badge drawn with its top-left at `at` (returns its width).
[[nodiscard]] QSizeF calendarArrangeBadgeSize(const ThemeProvider& theme, const CalendarArrangeBadge& badge);
double paintCalendarArrangeBadge(QPainter& painter, const ThemeProvider& theme, const CalendarArrangeBadge& badge,
                                 QPointF at);

// Fills a box in the day selection shape (circle or rounded square).
void paintDaySelectionShape(QPainter& painter, const QRectF& box, const QColor& colour, bool roundedRect,
                            double radius);
