#pragma once

#include "calendar/built_in_calendar_sources.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// An engine whose event store shows the default holidays and the solar terms,
// with recording neighbours and, when given, a source of built-in reminders.
struct BuiltInCalendar {
  QTemporaryDir dir;
  RecordingPorts fakes;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};

  explicit BuiltInCalendar(std::shared_ptr<BuiltInEventReminders> reminders = nullptr) {
    fakes.calendars->categories.insert(
        "default_category_holiday",
        CalendarCategoryInfo{"default_category_holiday", "special_account", true, std::nullopt, true, "ov"});
    fakes.install(engine);
    if (reminders) engine.get<EventStorePorts>().builtInReminders = std::move(reminders);
    EXPECT_TRUE(engine.get<HolidayManager>().init());
    (void)engine.get<BuiltInCalendarSources>();
  }
  EventManager& events() { return engine.get<EventManager>(); }
  // The stored id of the holiday named `name`, or -1.
  int holidayId(const QString& name) {
    for (const auto& item : engine.get<HolidayManager>().getAll())
      if (item.name == name) return item.id;
    return -1;
  }
  // The id of that holiday's event in `year`.
  QString holidayEventId(const QString& name, int year) {
    return QString("holiday_%1_%2").arg(holidayId(name)).arg(year);
  }
};
