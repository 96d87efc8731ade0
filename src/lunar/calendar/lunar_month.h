#pragma once

#include <QString>

#include <optional>

// One month of the lunar calendar: −m is the leap month that follows month m.
class LunarMonth final {
 public:
  // The month of that number in that lunar year, or nothing.
  [[nodiscard]] static std::optional<LunarMonth> fromYm(int lunarYear, int lunarMonth);

  [[nodiscard]] int getYear() const { return year; }
  [[nodiscard]] int getMonth() const { return month; }
  [[nodiscard]] int getDayCount() const { return dayCount; }
  [[nodiscard]] double getFirstJulianDay() const { return firstJulianDay; }
  [[nodiscard]] bool isLeap() const { return month < 0; }
  [[nodiscard]] QString toString() const;

  bool operator==(const LunarMonth&) const = default;

  int year = 0;
  int month = 0;
  int dayCount = 0;
  double firstJulianDay = 0;  // Julian day of the noon of the first day
};
