#pragma once

#include "time/date_time.h"

#include <QList>
#include <QString>

#include <memory>

class Engine;

// One day of the year calendar: what its cell shows under the number, and its marks.
struct YearCalendarDay {
  DateTime date;                // local midnight
  QString label;                // holiday, else solar term, else lunar day (month name on day 1); never empty
  bool isHighlighted = false;   // the label is a holiday or a solar term
  QString workState;            // "班", "休" or ""
  bool isLunarMonthStart = false;
  bool isLunarNewYear = false;  // first day of the first (not leap) lunar month

  [[nodiscard]] bool isWeekend() const { return date.weekday() > 5; }
  bool operator==(const YearCalendarDay&) const = default;
};

// One Gregorian year of day records with the lunar year's name and the week start
// in force when it was built. Immutable once built; shared between the view, the
// output panel and the page renderer's worker.
struct YearCalendarData {
  int year = 0;
  int weekStart = 1;  // 1 Monday … 7 Sunday
  QString lunarYearLabel;                   // e.g. 甲辰龙年
  QList<QList<YearCalendarDay>> months;     // 12 lists, January first

  [[nodiscard]] const QList<YearCalendarDay>& daysOf(int month) const { return months[month - 1]; }
  // Blank cells before the 1st in a week row that starts on `weekStart`.
  [[nodiscard]] int leadingCells(int month) const;

  struct Built {
    std::shared_ptr<const YearCalendarData> data;  // none when building failed
    QString error;
    [[nodiscard]] bool ok() const { return data != nullptr; }
  };
  // Builds the year from the engine's lunar calendar, holiday list and work-state
  // table, with the week start of the settings. A week start outside 1..7 gives
  // the error "每周起始日必须在 1–7 之间" and no data.
  [[nodiscard]] static Built build(Engine& engine, int year);
};

// The lunar year's sexagenary name, zodiac animal and "年" (e.g. 甲辰龙年); empty
// outside the lunar engine's range.
[[nodiscard]] QString yearLunarLabel(int year);

// Leading blank cells of a month whose 1st falls on `weekdayOfFirst` (1 Monday … 7 Sunday).
[[nodiscard]] constexpr int yearLeadingCells(int weekdayOfFirst, int weekStart) {
  return ((weekdayOfFirst - weekStart) % 7 + 7) % 7;
}

// What the derived year data depends on: rebuilt when any of the three moves.
struct YearDataKey {
  qint64 calendarRevision = -1;
  int holidayVersion = -1;
  int workStateChanges = -1;
  bool operator==(const YearDataKey&) const = default;
  [[nodiscard]] static YearDataKey current(Engine& engine);
};
