// Widget catalogue figures: one layout pass of the almanac paper (capsule
// packing with text measurement, the row budgets and the board) at each form.

#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "home_widgets/almanac_widget_day.h"
#include "home_widgets/ui/almanac_paper.h"

#include <benchmark/benchmark.h>

namespace {

// A day with long activity lists, so that packing tries many overflow candidates.
DateTime wcbBusyDay() {
  DateTime d = DateTime::local(2026, 3, 1);
  while (AlmanacWidgetDay::fromDate(d).yi().size() < 12 && d.year() == 2026) d = d.addDays(1);
  return d;
}

void BM_AlmanacPaperLayoutPass(benchmark::State& state) {
  Engine engine(Engine::Options{});
  engine.get<ThemeProvider>().setAnimationsEnabled(false);
  AlmanacPaperConfig config;
  config.date = wcbBusyDay();
  config.shape = static_cast<HomeWidgetShape>(state.range(0));
  config.showActions = true;
  config.day = AlmanacWidgetDay::fromDate(config.date);  // cached, as the dashboard passes it
  AlmanacPaper paper(engine, config);
  const double height = config.shape == HomeWidgetShape::extraLarge ? 700 : 382;
  for (auto _ : state) {
    paper.layoutFor(364, height);
    benchmark::DoNotOptimize(paper.layoutResult().contentHeight);
  }
}
BENCHMARK(BM_AlmanacPaperLayoutPass)
    ->Arg(int(HomeWidgetShape::medium))
    ->Arg(int(HomeWidgetShape::large))
    ->Arg(int(HomeWidgetShape::extraLarge))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
