// Desktop-widget data figures: the schedule document of 5,000 items (goal: at
// most 50 ms on the main loop), built from the items in memory with every day's
// calendar facts converted afresh, once with all 5,000 inside the window (the
// worst case) and once spread over three years as a store of 5,000 events is;
// and the layout alone.

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "home_widgets/schedule_widget_snapshot.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace widget_data_bench {

constexpr int kWindowItems = 5000;

struct WidgetBenchEngine {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2025, 3, 15, 9).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  WidgetBenchEngine() {
    Engine::Options o;
    o.clock = clock;
    o.dataDir = dir.path();
    engine = std::make_unique<Engine>(o);
    engine->get<CalendarManager>().refreshToday();
  }
};

// 5,000 items over `spreadDays` days from the window's first day (25 January
// 2025): mostly timed, some all-day, some crossing midnight, a few over several days.
QList<std::shared_ptr<CalendarItem>> windowItems(int spreadDays = 103) {
  QList<std::shared_ptr<CalendarItem>> out;
  for (int i = 0; i < kWindowItems; ++i) {
    CalendarEventFields f;
    f.id = QStringLiteral("bench-%1").arg(i);
    f.title = QStringLiteral("日程 %1").arg(i);
    const DateTime day = DateTime::local(2025, 1, 25).addDays(i % spreadDays);
    if (i % 10 == 0) {
      f.allDay = true;
      f.start = day;
      f.end = day.addDays(i % 30 == 0 ? 3 : 0);
    } else {
      f.start = day.withTime(6 + i % 17, (i * 7) % 60);
      f.end = f.start->addMinutes(i % 25 == 0 ? 26 * 60 : 30 + (i % 5) * 20);
    }
    out.append(std::make_shared<CalendarEvent>(std::move(f)));
  }
  return out;
}

void BM_ScheduleDocument5000Items(benchmark::State& state) {
  WidgetBenchEngine b;
  QList<std::shared_ptr<CalendarItem>> items;
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(DateTime::local(2025, 3, 15, 9));
  for (const auto& item : windowItems(int(state.range(0))))
    if (item->start->isBefore(window.end)) items.append(item);  // what the range query gives
  const EventConverter::ItemLoader loader = [&items](const DateTime&, const DateTime&) { return items; };
  const DateTime now = DateTime::local(2025, 3, 15, 9);
  // The engine's services (holiday store, lunar tables) load on first use, once per process.
  size_t events = createScheduleWidgetSnapshot(*b.engine, loader, now, {}, {})["events"].size();
  for (auto _ : state) {
    const Json doc = createScheduleWidgetSnapshot(*b.engine, loader, now, {}, {});
    events = doc["events"].size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["events"] = double(events);
}
BENCHMARK(BM_ScheduleDocument5000Items)->Arg(103)->Arg(1095)->Unit(benchmark::kMillisecond);

// The layout of the same records, without conversion and calendar facts.
void BM_ScheduleLayout5000Records(benchmark::State& state) {
  WidgetBenchEngine b;
  const DateTime now = DateTime::local(2025, 3, 15, 9);
  QList<ScheduleWidgetEvent> records;
  for (const auto& item : windowItems()) records.append(scheduleWidgetEventOf(EventConverter::toEvent(*item)));
  for (auto _ : state) {
    const Json doc = buildScheduleWidgetSnapshot({}, records, {}, now, {}, 1);
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_ScheduleLayout5000Records)->Unit(benchmark::kMillisecond);

}  // namespace widget_data_bench
