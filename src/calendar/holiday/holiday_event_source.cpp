#include "calendar/holiday/holiday_event_source.h"

#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"

QList<std::shared_ptr<CalendarItem>> HolidayEventSource::itemsInRange(const DateTime& start, const DateTime& end) {
  QList<std::shared_ptr<CalendarItem>> items;
  for (const auto& event : _engine.get<HolidayManager>().getHolidayEventsInRange(start, end)) items << event;
  return items;
}
