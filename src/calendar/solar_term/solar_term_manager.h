#pragma once

#include "calendar/solar_term/solar_term_item.h"

#include <QList>

#include <memory>
#include <vector>

class CalendarEvent;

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
  // The terms of the years as all-day events ("solar_term_<year>_<name>"), in the
  // order of getSolarTermsForYearRange.
  [[nodiscard]] QList<std::shared_ptr<CalendarEvent>> getSolarTermEvents(int firstYear, int lastYear) const;

  // The default green of solar-term events.
  static constexpr quint32 kSolarTermColor = 0xFF4CAF50;
  // One term as its all-day event, in `color`.
  [[nodiscard]] static std::shared_ptr<CalendarEvent> solarTermEvent(const SolarTermItem& term,
                                                                     quint32 color = kSolarTermColor);

 private:
  Engine& _engine;
};
