#pragma once

#include "calendar/event/calendar_item_source.h"

class Engine;

// The engine's holidays as calendar items: the all-day "holiday_" events of the
// holiday list join the event store's range queries (never expanded; previews
// leave them out).
class HolidayEventSource final : public CalendarItemSource {
 public:
  explicit HolidayEventSource(Engine& engine) : _engine(engine) {}

  [[nodiscard]] QList<std::shared_ptr<CalendarItem>> itemsInRange(const DateTime& start, const DateTime& end) override;

 private:
  Engine& _engine;
};
