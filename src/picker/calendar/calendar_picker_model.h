#pragma once

#include "picker/date_info.h"

#include <QString>

#include <array>

// One day cell of the month-grid date picker.
struct CalendarPickerCell {
  int year = 0;
  int month = 0;
  int day = 0;
  bool inShownMonth = false;
  QString lunarText;  // the lunar day, or the lunar month's name on its first day
};

// The month-grid date picker's state: the shown month, the selected day and
// whether it answers in the lunar calendar. Weeks start on Monday.
class CalendarPickerModel final {
 public:
  CalendarPickerModel(int year, int month, int day, bool lunarMode);

  [[nodiscard]] int shownYear() const { return _shownYear; }
  [[nodiscard]] int shownMonth() const { return _shownMonth; }
  [[nodiscard]] const DateInfo& selectedSolar() const { return _selected; }
  [[nodiscard]] bool lunarMode() const { return _lunar; }
  void setLunarMode(bool lunar) { _lunar = lunar; }

  // The 42 days of the grid, from the Monday on or before the 1st.
  [[nodiscard]] std::array<CalendarPickerCell, 42> cells() const;
  // "2024年3月", with the lunar date of the selection in lunar mode.
  [[nodiscard]] QString title() const;
  // "已选：3月5日" (compact) or "已选：公历2025年3月5日" (full); in lunar mode the
  // lunar date ("已选：闰六月初一"). The compact form names the year only when it
  // is not the shown month's year.
  [[nodiscard]] QString summary(bool full) const;
  // Whether "今天" has anything to do: another day picked or another month shown.
  [[nodiscard]] bool offToday(const DateInfo& today) const;
  // Picks today and shows its month.
  void goToday(const DateInfo& today);

  // Shows another month (within 1900..2100); the selection stays.
  void showMonth(int year, int month);
  // Moves the shown month by whole months, within 1900..2100.
  void moveMonth(int delta);
  // Selects a day; a day of a neighbouring month also shows that month.
  void select(int year, int month, int day);

  // What "确定" hands back: the lunar date of the chosen day (positive month and
  // leap flag) in lunar mode, else the chosen day.
  [[nodiscard]] DateInfo result() const;

 private:
  int _shownYear;
  int _shownMonth;
  DateInfo _selected;
  bool _lunar;
};
