#include "calendar/built_in_calendar_sources.h"

#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_event_source.h"
#include "calendar/solar_term/solar_term_event_source.h"
#include "engine/engine.h"
#include "platform/store_changes.h"

BuiltInCalendarSources::BuiltInCalendarSources(Engine& engine)
    : _engine(engine),
      _holidays(std::make_shared<HolidayEventSource>(engine)),
      _solarTerms(std::make_shared<SolarTermEventSource>(engine)) {
  auto& events = engine.get<EventManager>();
  events.addItemSource(_holidays);
  events.addItemSource(_solarTerms);
  // A changed holiday list must not be served from cached ranges.
  _holidayChanges =
      QObject::connect(&engine.get<StoreChanges>(), &StoreChanges::changed, &events, [&events](const StoreChange& change) {
        if (change.store == StoreKind::holidays) events.queryInputsChanged();
      });
}

BuiltInCalendarSources::~BuiltInCalendarSources() {
  QObject::disconnect(_holidayChanges);
  // The store and the holiday list outlive this service (they were made first).
  if (auto* events = _engine.find<EventManager>()) {
    events->removeItemSource(_holidays);
    events->removeItemSource(_solarTerms);
  }
}
