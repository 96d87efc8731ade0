#pragma once

#include "lunar/date_info.h"

#include <optional>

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
  // The lunar engine's reading of dates (lunar/date_info.h), as the pickers name it.
  static constexpr int kYearlessYear = lunar_date::kYearlessYear;
  [[nodiscard]] static int engineYear(int year) { return lunar_date::engineYear(year); }
  [[nodiscard]] static bool inYearRange(int year) { return year >= kFirstYear && year <= kLastYear; }

  // The engine's signed month: negative for the leap month.
  [[nodiscard]] static int signedMonth(const DateInfo& date) { return lunar_date::signedMonth(date); }
  // Leap month of a lunar year, 0 when none.
  [[nodiscard]] static int leapMonth(int lunarYear);
  // Days of the record's month: Gregorian for a solar record; the lunar month's
  // count, or 30 when the year has no such month, for a lunar one.
  [[nodiscard]] static int monthLength(const DateInfo& date);
  // The same, reading a year below 1 as `kYearlessYear` (the wheel picker).
  [[nodiscard]] static int monthLengthForYearless(const DateInfo& date);

  // Strict conversions: nothing when the engine rejects the date.
  [[nodiscard]] static std::optional<DateInfo> toLunar(const DateInfo& solar) { return lunar_date::toLunar(solar); }
  [[nodiscard]] static std::optional<DateInfo> toSolar(const DateInfo& lunar) { return lunar_date::toSolar(lunar); }
  // Tolerant lunar-to-solar: a leap flag the year cannot honour is dropped and the
  // day held within the month; nothing for a month outside 1..12 or a day below 1.
  // A solar record is returned as it is.
  [[nodiscard]] static std::optional<DateInfo> tolerantSolar(const DateInfo& date);
  // The year the record would have in the other calendar, or nothing.
  [[nodiscard]] static std::optional<int> yearInOtherCalendar(const DateInfo& date);
  // Weekday 0 (Sunday) … 6 of a Gregorian date.
  [[nodiscard]] static int weekday(int year, int month, int day);
};

// The Gregorian days a picker may offer, both ends included (a term, say).
struct PickerDateRange {
  DateInfo first;
  DateInfo last;

  [[nodiscard]] bool contains(int year, int month, int day) const;
  // The nearest day of the range: `date` itself, or the end it lies beyond.
  [[nodiscard]] DateInfo clamp(const DateInfo& date) const;
};
