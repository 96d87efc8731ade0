#pragma once

#include "picker/date_info.h"

#include <QString>

#include <optional>
#include <vector>

// One entry of the month drop-down.
struct DatePickerMonthItem {
  int month = 1;
  bool isLeap = false;
  QString label;
  bool operator==(const DatePickerMonthItem& o) const { return month == o.month && isLeap == o.isLeap; }
};

// One entry of the year or day drop-down.
struct DatePickerNumberItem {
  int value = 0;
  QString label;
};

// The state of the drop-down date picker: its selection, the entries of the year,
// month and day drop-downs and which entry each shows. What a drop-down shows
// never changes the selection; only choices and calendar switches do.
class DesktopDatePickerModel final {
 public:
  DesktopDatePickerModel(const DateInfo& initial, PickerDateType type, PickerFormatType format);

  // A Gregorian picker offers only the days of `range`; the selection moves into it.
  void setRange(const PickerDateRange& range);

  [[nodiscard]] const DateInfo& selection() const { return _sel; }
  [[nodiscard]] PickerDateType type() const { return _type; }
  [[nodiscard]] bool showsYear() const { return _format == PickerFormatType::ymd; }
  // "公历日期" or "农历日期" for the single-calendar types; empty for `all` (tabs).
  [[nodiscard]] QString title() const;

  [[nodiscard]] std::vector<DatePickerNumberItem> yearItems() const;
  [[nodiscard]] std::vector<DatePickerMonthItem> monthItems() const;
  [[nodiscard]] std::vector<DatePickerNumberItem> dayItems() const;
  [[nodiscard]] int shownYearIndex() const;
  [[nodiscard]] int shownMonthIndex() const;
  [[nodiscard]] int shownDayIndex() const;
  // Length of the selection's month (30 for a lunar month the year lacks).
  [[nodiscard]] int maxDay() const;

  void chooseYear(int year);
  void chooseMonth(const DatePickerMonthItem& item);
  void chooseDay(int day);

  enum class Switch { unchanged, switched, outOfRange, rejected };
  Switch switchCalendar(bool lunar);

  [[nodiscard]] DateInfo confirm() const;

 private:
  void clampDay();
  // Whether a Gregorian day, month (day 0) or year (month 0) has a day of the range.
  [[nodiscard]] bool offered(int year, int month, int day) const;

  DateInfo _sel;
  PickerDateType _type;
  PickerFormatType _format;
  std::optional<PickerDateRange> _range;
};
