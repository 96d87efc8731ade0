#include "calendar/solar_term/solar_term_event_source.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/solar_term/solar_term_manager.h"
#include "engine/engine.h"

QList<std::shared_ptr<CalendarItem>> SolarTermEventSource::getSolarTermEventsInRange(const DateTime& start,
                                                                                     const DateTime& end,
                                                                                     bool requireEnabledCategory) const {
  QList<std::shared_ptr<CalendarItem>> items;
  const auto& calendars = _engine.get<EventStorePorts>().calendars;
  const auto category =
      calendars ? calendars->getCategory(QStringLiteral("default_category_solar_term")) : std::nullopt;
  if (!category || (requireEnabledCategory && !category->isEnabled) || end.isBefore(start)) return items;
  const quint32 color = category->color.value_or(SolarTermManager::kSolarTermColor);
  const auto& terms = _engine.get<SolarTermManager>();
  for (int year = start.year(); year <= end.year(); ++year) {
    for (const SolarTermItem& term : terms.getSolarTermsForYear(year)) {
      // Both ends count: a term at the range's first or last instant is in it.
      if (term.date.isBefore(start) || term.date.isAfter(end)) continue;
      items << SolarTermManager::solarTermEvent(term, color);
    }
  }
  return items;
}
