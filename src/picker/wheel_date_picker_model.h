#pragma once

#include "picker/date_info.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the month column of the wheel date picker lists.
struct MonthPickerInfo {
  int year = 0;
  bool isLunar = false;
};

// The state of the wheel date picker: the selection, what each column lists and
// where it stands, and the month change that waits for the picker's debounce.
// The widget turns column reports into calls here and redraws from the results.
class WheelDatePickerModel final {
 public:
  WheelDatePickerModel(const DateInfo& initial, PickerDateType type, PickerFormatType format);

  [[nodiscard]] const DateInfo& selection() const { return _sel; }
  [[nodiscard]] PickerDateType type() const { return _type; }
  [[nodiscard]] PickerFormatType format() const { return _format; }
  [[nodiscard]] bool showsYearColumn() const { return _format == PickerFormatType::ymd; }
  [[nodiscard]] bool showsCalendarSwitch() const { return _type == PickerDateType::all; }

  // Column entries (the year column adds its suffix "年" itself).
  [[nodiscard]] static QStringList yearEntries();
  [[nodiscard]] QStringList monthEntries() const;
  [[nodiscard]] QStringList dayEntries() const;
  [[nodiscard]] const MonthPickerInfo& monthInfo() const { return _monthInfo; }
  [[nodiscard]] const DateInfo& dayInfo() const { return _dayInfo; }

  // Where each column stands for the selection.
  [[nodiscard]] int yearPosition() const;
  [[nodiscard]] int monthPosition() const { return monthToIndex(_sel.month, _sel.isLeapMonth); }
  [[nodiscard]] int dayPosition() const { return _sel.day - 1; }
  // The month column's current position, as the column last reported it (or as
  // the picker moved it).
  [[nodiscard]] int monthColumnPosition() const { return _monthColumnPosition; }

  struct MonthAt {
    int month = 1;
    bool isLeap = false;
  };
  // Month positions in the selection's year: with a leap month L the lunar list
  // has 13 entries, the leap month right after month L.
  [[nodiscard]] MonthAt calculateActualMonth(int position) const;
  [[nodiscard]] int lunarMonthToIndex(int month, bool isLeap) const { return monthToIndex(month, isLeap); }

  // Column reports.
  void yearChanged(int position);
  void monthChanged(int position);
  void dayChanged(int position);

  [[nodiscard]] bool hasPendingMonth() const { return _pendingMonth.has_value(); }
  struct Flush {
    bool applied = false;
    std::optional<int> dayColumnJump;  // the day column must move here (the day was cut)
  };
  // Applies the waiting month change: the month, the leap flag, a day held within
  // the month, and the day list published again.
  Flush flushPendingMonth();

  enum class Switch { unchanged, switched, outOfRange, rejected };
  // Moves the selection to the other calendar (type `all`).
  Switch switchCalendar(bool lunar);

  // The record the confirm button hands back (after flushing a waiting month).
  [[nodiscard]] DateInfo confirm();

 private:
  [[nodiscard]] int monthToIndex(int month, bool isLeap) const;
  [[nodiscard]] int monthEntryCount() const;
  void publishDays() { _dayInfo = _sel; }

  DateInfo _sel;
  PickerDateType _type;
  PickerFormatType _format;
  MonthPickerInfo _monthInfo;
  DateInfo _dayInfo;
  int _monthColumnPosition = 0;
  std::optional<int> _pendingMonth;
};
