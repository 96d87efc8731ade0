#pragma once

#include "time/date_time.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>

class Engine;

// The plain rules of the small month calendar: its 42 cells, week numbers, the
// marks of each day, the selection band's corners, the count tint and how the
// shown month follows the parent.
namespace mini_calendar {

// One of the 42 cells (six Monday-first rows): a day, or a blank placeholder.
struct Cell {
  std::optional<DateTime> day;  // none: placeholder
  bool inMonth = false;
};
[[nodiscard]] std::array<Cell, 42> cells(int year, int month, bool showOtherMonthDays);
// The first day of the grid's first row (a Monday on or before the 1st).
[[nodiscard]] DateTime firstCellDay(int year, int month);

// The week number of a row (Monday to Sunday) as the calendar's own weeks count
// it: from the first day at position 4 of the user's week in January, the row
// read at its last day (its first one when it spans a year's end without 4
// January). Empty before the first counted week of the year.
[[nodiscard]] QString weekNumberOfRow(Engine& engine, const DateTime& rowMonday);

// What a cell paints besides its number: the work-state text and the lunar-month mark.
struct DayMarks {
  QString workState;  // "休", "班" or ""
  bool lunarMonthStart = false;
  bool lunarNewYear = false;
};
// Marks of the 42 cells of a month (placeholders included, by their date).
[[nodiscard]] std::array<DayMarks, 42> monthMarks(Engine& engine, int year, int month);

// Opacity of the count tint: none below 1, else count × 0.2 within 0.2 … 0.8.
[[nodiscard]] std::optional<double> countTintOpacity(std::optional<int> count);

// Corner radii of a selected day's band (left pair and right pair).
struct BandCorners {
  double left = 0;
  double right = 0;
  bool operator==(const BandCorners&) const = default;
};
[[nodiscard]] BandCorners bandCorners(bool dayBeforeSelected, bool dayAfterSelected, bool roundedRectShape);

[[nodiscard]] bool containsDay(const QList<DateTime>& days, const DateTime& day);

// The first day of the month shown at creation: the first selected day's month, else `date`'s.
[[nodiscard]] DateTime initialShownMonth(const QList<DateTime>& selected, const DateTime& date);

// A parent rebuild: what the calendar shows and holds afterwards.
struct ParentUpdate {
  DateTime shownMonth;
  QList<DateTime> selected;
};
[[nodiscard]] ParentUpdate afterParentUpdate(const DateTime& shownMonth, const QList<DateTime>& currentSelection,
                                             const DateTime& oldDate, const std::optional<QList<DateTime>>& oldSelected,
                                             const DateTime& newDate, const std::optional<QList<DateTime>>& newSelected);

}  // namespace mini_calendar
