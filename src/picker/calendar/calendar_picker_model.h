#pragma once

#include "picker/date_info.h"

#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>

// The month-grid date picker's state: the picked day, the month in view (what
// the navigator names), the month the grid was built at, and whether it answers
// in the lunar calendar. The grid always shows solar months.
class CalendarPickerModel final {
 public:
  CalendarPickerModel(int year, int month, int day, bool lunarMode);

  [[nodiscard]] int shownYear() const { return _shownYear; }
  [[nodiscard]] int shownMonth() const { return _shownMonth; }
  // The month the grid starts at: changes only with "今天" and the month jumper.
  [[nodiscard]] int gridYear() const { return _gridYear; }
  [[nodiscard]] int gridMonth() const { return _gridMonth; }
  [[nodiscard]] const DateInfo& selectedSolar() const { return _selected; }
  [[nodiscard]] bool lunarMode() const { return _lunar; }
  void setLunarMode(bool lunar) { _lunar = lunar; }

  // "2024年3月": the month in view.
  [[nodiscard]] QString title() const;
  // "已选：3月5日" (compact) or "已选：公历2025年3月5日" (full); in lunar mode the
  // lunar date ("已选：闰六月初一"). The compact form names the year only when it
  // is not the year of the month in view.
  [[nodiscard]] QString summary(bool full) const;
  // Whether "今天" has anything to do: another day picked or another month shown.
  [[nodiscard]] bool offToday(const DateInfo& today) const;
  // Picks today and builds the grid at its month.
  void goToday(const DateInfo& today);

  // The grid reports the month in view (within 1900..2100).
  void showMonth(int year, int month);
  // The month jumper: the grid is built anew at that month; the picked day stays.
  void jumpToMonth(int year, int month);
  // A tapped day; the month in view is the grid's to report. A day the range
  // leaves out is not taken.
  void select(int year, int month, int day);
  // Offers only the days of `range`: the picked day moves into it, the jumper
  // and "今天" keep to it.
  void setRange(const PickerDateRange& range);
  [[nodiscard]] bool isSelectable(int year, int month, int day) const;

  // What "确定" hands back: the lunar date of the chosen day (positive month and
  // leap flag) in lunar mode, else the chosen day.
  [[nodiscard]] DateInfo result() const;

 private:
  int _shownYear;
  int _shownMonth;
  int _gridYear;
  int _gridMonth;
  DateInfo _selected;
  bool _lunar;
  std::optional<PickerDateRange> _range;
};

// Where the month jumper opens: centred under the navigator's title (above it
// when there is no room below), kept 8 inside the window's insets.
struct YearMonthOverlayLayout {
  QRect anchor;     // the title, in window coordinates
  QMargins insets;  // safe area, the bottom raised to the keyboard
  int preferredWidth = 280;

  [[nodiscard]] QRect place(const QSize& window, int childHeight) const;
};
