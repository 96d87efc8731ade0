#pragma once

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "support/function_ref.h"

#include <memory>

// An engine whose calendar date the test sets, and builders of special days.
struct SpecialDayFixture {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<Engine> engine;

  explicit SpecialDayFixture(const QString& dataDir = {}) {
    Engine::Options o;
    o.clock = clock;
    if (!dataDir.isEmpty()) o.dataDir = dataDir;
    engine = std::make_unique<Engine>(o);
  }
  CalendarManager& cal() { return engine->get<CalendarManager>(); }
  void setToday(int y, int m, int d, int hour = 12) {
    clock->setMicros(DateTime::local(y, m, d, hour).microsecondsSinceEpoch());
    cal().refreshToday();
  }
};

inline CalendarEvent specialDay(SpecialEventType type, const QString& title, const DateTime& start,
                                FunctionRef<void(SpecialEventData&)> data = {},
                                FunctionRef<void(CalendarEventFields&)> fields = {}) {
  CalendarEventFields f;
  f.title = title;
  f.start = start;
  f.end = start;
  f.allDay = true;
  SpecialEventData d(type);
  if (data) data(d);
  f.specialData = d;
  if (type == SpecialEventType::birthday || type == SpecialEventType::anniversary)
    f.recurrence = EventRecurrence(FrequencyType::yearly);
  if (fields) fields(f);
  return CalendarEvent(std::move(f));
}

inline SpecialEventData lunarData(SpecialEventData& d, int month, int day, bool leap = false) {
  d.isLunar = true;
  d.lunarMonth = month;
  d.lunarDay = day;
  d.isLeapMonth = leap;
  return d;
}

inline DateTime d(int y, int m, int dd) { return DateTime::local(y, m, dd); }

// A birthday with its origin year (0: none), solar or lunar.
inline CalendarEvent birthday(const QString& title, DateTime start, int year, bool lunar = false, int lunarMonth = 0,
                              int lunarDay = 0) {
  return specialDay(SpecialEventType::birthday, title, start, [&](SpecialEventData& s) {
    s.originYear = year;
    if (lunar) lunarData(s, lunarMonth, lunarDay);
  });
}
