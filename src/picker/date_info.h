#pragma once

#include <optional>

// A picked date that may be lunar. `year` is 0 for a month-and-day date; `month`
// is always positive, `isLeapMonth` marks the leap month that repeats it.
struct DateInfo {
  int year = 0;
  int month = 1;
  int day = 1;
  bool isLunar = false;
  bool isLeapMonth = false;
};

// Which calendars a picker offers.
enum class PickerDateType { all, solar, lunar };
// Which columns a picker shows: `md` leaves out the year (picked `year` is 0).
enum class PickerFormatType { ymd, md };

// The calendar maths every date picker shares: conversions, month lengths and
// the year range the columns offer.
class PickerCalendar final {
 public:
  static constexpr int kFirstYear = 1900;
  static constexpr int kLastYear = 2100;
  // A month-day record carries year 0; the engine never sees a year below 1:
  // such a year is read as 2032, a leap year in both calendars' sense of "long".
  static constexpr int kYearlessYear = 2032;
  [[nodiscard]] static int engineYear(int year) { return year < 1 ? kYearlessYear : year; }
  [[nodiscard]] static bool inYearRange(int year) { return year >= kFirstYear && year <= kLastYear; }

  // The engine's signed month: negative for the leap month.
  [[nodiscard]] static int signedMonth(const DateInfo& date) { return date.isLeapMonth ? -date.month : date.month; }
  // Leap month of a lunar year, 0 when none.
  [[nodiscard]] static int leapMonth(int lunarYear);
  // Days of the record's month: Gregorian for a solar record; the lunar month's
  // count, or 30 when the year has no such month, for a lunar one.
  [[nodiscard]] static int monthLength(const DateInfo& date);
  // The same, reading a year below 1 as `kYearlessYear` (the wheel picker).
  [[nodiscard]] static int monthLengthForYearless(const DateInfo& date);

  // Strict conversions: nothing when the engine rejects the date.
  [[nodiscard]] static std::optional<DateInfo> toLunar(const DateInfo& solar);
  [[nodiscard]] static std::optional<DateInfo> toSolar(const DateInfo& lunar);
  // Tolerant lunar-to-solar: a leap flag the year cannot honour is dropped and the
  // day held within the month; nothing for a month outside 1..12 or a day below 1.
  // A solar record is returned as it is.
  [[nodiscard]] static std::optional<DateInfo> tolerantSolar(const DateInfo& date);
  // The year the record would have in the other calendar, or nothing.
  [[nodiscard]] static std::optional<int> yearInOtherCalendar(const DateInfo& date);
  // Weekday 0 (Sunday) … 6 of a Gregorian date.
  [[nodiscard]] static int weekday(int year, int month, int day);
};
