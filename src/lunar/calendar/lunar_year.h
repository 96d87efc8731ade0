#pragma once

#include "lunar/calendar/lunar_month.h"
#include "lunar/calendar/solar.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// The lunar months around one winter solstice and the solar-term instants from the
// previous December to the next March. Immutable once computed.
class LunarYear final {
 public:
  // Computes the layout of year `year` at once.
  explicit LunarYear(int year);

  // The layout of a year through a thread-safe cache of computed years: a year of
  // 1900–2100 stays once computed (the same object every time); others share a small
  // recently-used list.
  [[nodiscard]] static std::shared_ptr<const LunarYear> fromYear(int year);

  [[nodiscard]] int getYear() const { return _year; }
  // 15 consecutive months from the one holding the winter solstice of December year−1.
  [[nodiscard]] const std::vector<LunarMonth>& getMonths() const { return _months; }
  // Julian days (UTC+8) of the terms in the order of Lunar::JIE_QI_IN_USE.
  [[nodiscard]] const std::array<double, 31>& getJieQiJulianDays() const { return _jieQiJulianDays; }
  // The same instants as dates and times, converted once with the year.
  [[nodiscard]] const std::array<Solar, 31>& getJieQiSolars() const { return _jieQiSolars; }

  // The month of this year with that number (negative = leap), or nothing.
  [[nodiscard]] std::optional<LunarMonth> getMonth(int lunarMonth) const;
  // This year's leap month number (1..12), or 0.
  [[nodiscard]] int getLeapMonth() const;
  [[nodiscard]] QString toString() const { return QString::number(_year); }

 private:
  void compute();

  int _year;
  std::vector<LunarMonth> _months;
  std::array<double, 31> _jieQiJulianDays{};
  std::array<Solar, 31> _jieQiSolars{};
};
