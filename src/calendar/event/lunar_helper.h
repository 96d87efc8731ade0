#pragma once

#include "time/date_time.h"

#include <QString>

#include <optional>

class SpecialEventData;

// A lunar date: month negative for a leap month.
struct LunarDate {
  int year = 0;
  int month = 1;
  int day = 1;
  [[nodiscard]] bool isLeap() const { return month < 0; }
  bool operator==(const LunarDate&) const = default;
};

// The model's conversions between lunar and solar dates, over the project's
// lunar engine. Every failure of the engine gives nullopt.
class LunarHelper final {
 public:
  // The solar date (local midnight) of the item's day in `year`: the lunar
  // year for lunar data, the solar year otherwise.
  static std::optional<DateTime> getAnniversaryDate(const SpecialEventData& data, const DateTime& start, int year);
  // Month sign ignored; a missing leap month falls back to the ordinary
  // month, a day past the month's end to its last day.
  static std::optional<DateTime> lunarToSolar(int year, int month, int day, bool leap);
  // The year from 1900 to 2099 nearest to `year` whose leap month is `month`.
  static std::optional<int> nearestLeapMonthYear(int year, int month);

  // No clamping or fallback: nullopt unless the lunar date exists.
  static std::optional<DateTime> exactLunarToSolar(int year, int signedMonth, int day);
  // The lunar date of a solar day.
  static std::optional<LunarDate> solarToLunar(int year, int month, int day);
  // Leap month of a lunar year, 0 when none.
  static int leapMonthOf(int lunarYear);
  // Days of a lunar month (29 or 30), nullopt when the year has no such month.
  static std::optional<int> lunarMonthDays(int lunarYear, int signedMonth);
};
