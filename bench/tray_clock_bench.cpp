// The menu-bar clock: one title with every token (goal ≤ 1 ms; it is made
// every second), and the day's countdowns over 20,000 stored events (goal
// ≤ 50 ms; once a day and after each change of the events).

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "settings/tray_clock_manager.h"
#include "utils/date_time.h"

#include <benchmark/benchmark.h>

namespace {

const QString kAllTokens = QStringLiteral(
    "yyyy/yy/y MM/M/MMM/MMMM dd/d ddd/dddd ww/w HH:H hh:h mm:m ss:s tt/t\\nNL NZ NY NM NH ND SX JQ NJ JJ GJ "
    "JRDS SRDS JNDS JQDS CS TQ TEM TEM1 TEM2 TEMR AIR daysUntil(10-01) daysUntil(2027-01-01) *protected*");

struct ClockEngine {
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2026, 2, 24, 12, 25, 31).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  ClockEngine() {
    Engine::Options o;
    o.clock = clock;
    engine = std::make_unique<Engine>(o);
  }
};

CalendarEvent stored(int i) {
  CalendarEventFields f;
  f.id = QStringLiteral("e%1").arg(i);
  f.title = QStringLiteral("日程 %1").arg(i);
  f.start = DateTime::local(1960 + i % 60, 1 + i % 12, 1 + i % 28);
  f.end = f.start;
  f.allDay = true;
  // One in ten is a birthday or an anniversary, a third of those lunar.
  if (i % 10 == 0 || i % 10 == 5) {
    SpecialEventData data(i % 10 == 0 ? SpecialEventType::birthday : SpecialEventType::anniversary);
    data.originYear = 1960 + i % 60;
    if (i % 3 == 0) {
      data.isLunar = true;
      data.lunarMonth = 1 + i % 12;
      data.lunarDay = 1 + i % 29;
    }
    f.specialData = data;
    f.recurrence = EventRecurrence(FrequencyType::yearly);
  }
  return CalendarEvent(std::move(f));
}

void BM_TitleWithEveryToken(benchmark::State& state) {
  ClockEngine e;
  auto& clock = e.engine->get<TrayClockManager>();
  clock.titleFormat = kAllTokens;
  const DateTime now = DateTime::now(*e.clock);
  (void)clock.title(now);  // the day's countdowns, once
  for (auto _ : state) benchmark::DoNotOptimize(clock.title(now));
}
BENCHMARK(BM_TitleWithEveryToken)->Unit(benchmark::kMicrosecond);

void BM_CountdownsOver20000Events(benchmark::State& state) {
  ClockEngine e;
  auto& events = e.engine->get<EventManager>();
  QList<EventPtr> list;
  for (int i = 0; i < 20000; ++i) list << std::make_shared<CalendarEvent>(stored(i));
  events.loadFromList(list);
  auto& clock = e.engine->get<TrayClockManager>();
  clock.setEventManager(&events);
  clock.titleFormat = QStringLiteral("JRDS SRDS JNDS");
  const DateTime now = DateTime::now(*e.clock);
  for (auto _ : state) {
    clock.invalidateCountdowns();
    benchmark::DoNotOptimize(clock.title(now));
  }
}
BENCHMARK(BM_CountdownsOver20000Events)->Unit(benchmark::kMillisecond);

}  // namespace
