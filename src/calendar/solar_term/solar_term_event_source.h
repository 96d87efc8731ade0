#pragma once

#include "calendar/event/calendar_item_source.h"

class Engine;

// The solar terms as calendar items ("solar_term_<year>_<name>"), built afresh for
// each query while the solar-term calendar exists and is switched on.
class SolarTermEventSource final : public CalendarItemSource {
 public:
  explicit SolarTermEventSource(Engine& engine) : _engine(engine) {}

  [[nodiscard]] QList<std::shared_ptr<CalendarItem>> itemsInRange(const DateTime& start, const DateTime& end) override {
    return getSolarTermEventsInRange(start, end, true);
  }

  // The terms whose day starts within [start, end], in the solar-term calendar's colour
  // (green when it has none). Empty without that calendar, and, when
  // `requireEnabledCategory`, while it is switched off.
  [[nodiscard]] QList<std::shared_ptr<CalendarItem>> getSolarTermEventsInRange(const DateTime& start,
                                                                             const DateTime& end,
                                                                             bool requireEnabledCategory) const;

 private:
  Engine& _engine;
};
