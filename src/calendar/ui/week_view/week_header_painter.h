#pragma once

#include "time/date_time.h"

#include <QRectF>

#include <optional>

class Engine;
class QPainter;

// What a day cell of a time-grid header shows beyond its date.
struct WeekHeaderCell {
  DateTime date;
  bool rowLayout = false;      // one line per day; else the weekday over a date box
  bool selected = false;       // one of the selected run of days
  bool firstSelected = false;
  bool lastSelected = false;
  int selectedDayCount = 1;
  bool dimUnselected = false;  // the header follows the shown date and shows more days than it selects
  QColor ground;               // what lies behind the header as painted (opaque); invalid: the surface
};

// Paints one day cell of a time-grid header: weekday, date, lunar line (or
// festival, solar term or seasonal label), 休/班 mark, today and selection.
void paintWeekHeaderCell(QPainter& painter, Engine& engine, const QRectF& cell, const WeekHeaderCell& spec);
// Where the cell shows its day's weather badge (a tap there opens that day's
// weather); none when it shows none.
[[nodiscard]] std::optional<QRectF> weekHeaderWeatherRect(Engine& engine, const QRectF& cell, const WeekHeaderCell& spec);
// Height of a header: the column layout's date box under its weekday, or one row.
[[nodiscard]] double weekHeaderHeight(Engine& engine, bool rowLayout);
