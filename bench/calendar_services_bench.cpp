// The calendar services on their hot paths: a work-state lookup per day cell, the
// holiday labels and events of a year's months computed afresh after a list change,
// and a year's solar terms as calendar events.
#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/solar_term/solar_term_manager.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

void BM_WorkStateOfEveryDayOfAYear(benchmark::State& state) {
  Engine engine{Engine::Options{}};
  auto& calendar = engine.get<CalendarManager>();
  for (auto _ : state) {
    int marked = 0;
    for (int i = 0; i < 365; ++i) {
      const auto d = CalendarManager::addDays(2026, 1, 1, i);
      marked += calendar.isLegalWorkday(d.year, d.month, d.day) ? 1 : 0;
    }
    benchmark::DoNotOptimize(marked);
  }
  state.SetItemsProcessed(state.iterations() * 365);
}
BENCHMARK(BM_WorkStateOfEveryDayOfAYear);

// Runs `work` once per iteration on a fresh holiday store whose caches are
// cleared before each run, as a change to the holiday list does.
template <typename Work>
void runAfterEachHolidayChange(benchmark::State& state, Work work) {
  QTemporaryDir dir;
  Engine::Options options;
  options.dataDir = dir.path();
  Engine engine(options);
  auto& store = engine.get<HolidayManager>();
  if (!store.init()) {
    state.SkipWithError("holiday.db did not open");
    return;
  }
  const Json list = store.exportPopupSnapshot();
  for (auto _ : state) {
    store.applyPopupSnapshot(list);  // clears every cache
    work(store);
  }
}

void BM_HolidayLabelsOfAYearAfterAChange(benchmark::State& state) {
  runAfterEachHolidayChange(state, [](HolidayManager& store) {
    int labelled = 0;
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 31; ++day) labelled += store.isHolidayDate(2026, month, day) ? 1 : 0;
    benchmark::DoNotOptimize(labelled);
  });
}
BENCHMARK(BM_HolidayLabelsOfAYearAfterAChange)->Unit(benchmark::kMillisecond);

void BM_HolidayEventsOfAYearAfterAChange(benchmark::State& state) {
  runAfterEachHolidayChange(state, [](HolidayManager& store) {
    benchmark::DoNotOptimize(store.getHolidayEventsInRange(DateTime::local(2026, 1, 1), DateTime::local(2026, 12, 31)));
  });
}
BENCHMARK(BM_HolidayEventsOfAYearAfterAChange)->Unit(benchmark::kMillisecond);

void BM_SolarTermEventsOfAYear(benchmark::State& state) {
  Engine engine{Engine::Options{}};
  const auto& terms = engine.get<SolarTermManager>();
  int year = 1901;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terms.getSolarTermEvents(year, year));
    year = year == 2100 ? 1901 : year + 1;
  }
}
BENCHMARK(BM_SolarTermEventsOfAYear)->Unit(benchmark::kMicrosecond);

void BM_PassedWorkdaysOfTenYears(benchmark::State& state) {
  Engine engine{Engine::Options{}};
  auto& calendar = engine.get<CalendarManager>();
  for (auto _ : state) benchmark::DoNotOptimize(calendar.getPassedWorkdays(2020, 1, 1, 3652));
}
BENCHMARK(BM_PassedWorkdaysOfTenYears);

}  // namespace
