#include "wiring/cycle_install.h"

#include "app/app_startup.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/reminder_sources.h"
#include "cycle/cycle_calendar_source.h"
#include "cycle/cycle_manager.h"
#include "engine/engine.h"

void installCycle(Engine& engine) {
  // Only the main window's engine keeps cycle data.
  if (!engine.isMain()) return;
  auto& cycle = engine.get<CycleManager>();
  auto& events = engine.get<EventManager>();
  events.addItemSource(std::make_shared<CycleCalendarSource>(cycle));
  QObject::connect(&cycle, &CycleManager::changed, &events, [&events] { events.refreshPrivateProjection(); });
  engine.get<ReminderSources>().add(cycleReminderSource(std::make_shared<CycleManagerReminderSource>(cycle)));
  engine.get<AppStartup>().setStep(QStringLiteral("CycleManager"), [&cycle](StartupDone done) {
    cycle.init([&cycle, done] { done(cycle.loadError().value_or(QString())); });
  });
}
