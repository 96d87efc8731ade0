#pragma once

#include "calendar/solar_term/solar_term_item.h"

#include <vector>

class Engine;

// Plain lists of the solar terms of a year, of a range of years, and of the terms to
// come, for calendar entries and countdowns. An engine service: "today" is the engine's.
class SolarTermManager final {
 public:
  explicit SolarTermManager(Engine& engine);

  // The 24 terms dated in Gregorian year `year`, 立春 … 冬至 then 小寒 and 大寒.
  [[nodiscard]] std::vector<SolarTermItem> getSolarTermsForYear(int year) const;
  // The years' lists concatenated in year order (empty when last < first).
  [[nodiscard]] std::vector<SolarTermItem> getSolarTermsForYearRange(int firstYear, int lastYear) const;
  // Terms from today within a year, soonest first; limit ≤ 0 means all.
  [[nodiscard]] std::vector<SolarTermItem> getUpcomingSolarTerms(int limit) const;

 private:
  Engine& _engine;
};
