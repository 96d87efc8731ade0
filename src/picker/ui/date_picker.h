#pragma once

#include <functional>

class Engine;
class QWidget;
class OvModalDialog;

// A picked date that may be lunar. `year` is 0 for a month-and-day date.
struct DateInfo {
  int year = 0;
  int month = 1;
  int day = 1;
  bool isLunar = false;
  bool isLeapMonth = false;
};

enum class PickerDateType { all, solar, lunar };
enum class PickerFormatType { ymd, md };

// The column date picker: a dialog with drop-downs for the month and the day (and
// the year for `ymd`), "取消" and "确定". `onSelect` runs only when a date is confirmed.
class DatePicker final {
 public:
  static OvModalDialog* show(Engine& engine, QWidget* context, const DateInfo& initial,
                             std::function<void(const DateInfo&)> onSelect, PickerDateType type,
                             PickerFormatType format = PickerFormatType::ymd);
  // Days offered for a month: the Gregorian month's length, or 30 for a lunar month
  // (the picker does not know the year of a month-and-day date).
  static int dayCount(const DateInfo& date);
};
