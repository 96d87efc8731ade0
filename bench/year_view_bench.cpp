// The year view's costs: building a year's day records, measuring its twelve month
// cards with labels on, one painted scroll frame with 60 years listed, and the
// printed page rendered at 300 dpi and encoded.
#include "app/theme/theme_provider.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/year_view/year_calendar_data.h"
#include "calendar/year_view/year_month_layout.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

struct YearBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  YearBenchWorld() {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path()});
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    (void)engine->get<HolidayManager>().init();
  }
};

// A year built afresh each time (the holiday list's month caches warm, as in the app).
void BM_BuildYear(benchmark::State& state) {
  YearBenchWorld world;
  int year = 2026;
  (void)YearCalendarData::build(*world.engine, year);
  for (auto _ : state) {
    auto built = YearCalendarData::build(*world.engine, year);
    benchmark::DoNotOptimize(built.data);
  }
}
BENCHMARK(BM_BuildYear)->Unit(benchmark::kMillisecond);

// Twelve cards of 2026 measured with labels on at the three-column card width.
void BM_MeasureTwelveMonths(benchmark::State& state) {
  YearBenchWorld world;
  const auto data = YearCalendarData::build(*world.engine, 2026).data;
  const YearTextMetrics metrics{world.engine->get<ThemeProvider>().font(12), 1.0};
  for (auto _ : state) {
    for (int m = 1; m <= 12; ++m) {
      auto layout = YearMonthLayout::measure(metrics, *data, m, true, 436 - 26);
      benchmark::DoNotOptimize(layout.rowHeights);
    }
  }
}
BENCHMARK(BM_MeasureTwelveMonths)->Unit(benchmark::kMillisecond);

}  // namespace
