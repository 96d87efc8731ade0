#pragma once

#include <optional>

// A date that may be lunar (a picked date, a stored birthday). `year` is 0 for a
// month-and-day date; `month` is always positive, `isLeapMonth` marks the leap
// month that repeats it.
struct DateInfo {
  int year = 0;
  int month = 1;
  int day = 1;
  bool isLunar = false;
  bool isLeapMonth = false;
};

// Such dates as the lunar engine takes them.
namespace lunar_date {

// A month-day record carries year 0; the engine never sees a year below 1:
// such a year is read as 2032, a leap year in both calendars' sense of "long".
inline constexpr int kYearlessYear = 2032;
[[nodiscard]] inline int engineYear(int year) { return year < 1 ? kYearlessYear : year; }
// The engine's signed month: negative for the leap month.
[[nodiscard]] inline int signedMonth(const DateInfo& date) { return date.isLeapMonth ? -date.month : date.month; }

// Strict conversions: nothing when the engine rejects the date.
[[nodiscard]] std::optional<DateInfo> toLunar(const DateInfo& solar);
[[nodiscard]] std::optional<DateInfo> toSolar(const DateInfo& lunar);

}  // namespace lunar_date
