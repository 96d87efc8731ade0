#pragma once

// Day-count rules of the Julian/Gregorian calendar shared by the engine
// (Julian up to 1582-10-04, Gregorian from 1582-10-15).
class SolarUtil final {
 public:
  SolarUtil() = delete;

  [[nodiscard]] static bool isLeapYear(int year);
  [[nodiscard]] static int getDaysOfMonth(int year, int month);
  [[nodiscard]] static int getDaysOfYear(int year);
  // 1-based ordinal day; raises CalendarError for a day inside the 1582 gap.
  [[nodiscard]] static int getDaysInYear(int year, int month, int day);
  // Date 2 minus date 1, in days.
  [[nodiscard]] static int getDaysBetween(int year1, int month1, int day1, int year2, int month2, int day2);
};
