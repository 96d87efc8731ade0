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

#include "calendar/ui/year_view/year_view.h"
#include "calendar/year_view/year_export_canvas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPixmap>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// One painted frame of the desktop year view after scrolling, with 60 years listed.
void BM_ScrollFrameSixtyYears(benchmark::State& state) {
  YearBenchWorld world;
  YearView::Options o;
  o.initialDate = DateTime::local(2026, 6, 1);
  YearView view(*world.engine, o);
  view.resize(1280, 800);
  view.show();
  while (view.extent() <= 0 || view.offset() <= 0) QCoreApplication::processEvents();
  for (int i = 0; view.years().size() < 60 && i < 200; ++i) {
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
  }
  QPixmap frame(view.viewport()->size());
  int step = 0;
  for (auto _ : state) {
    view.verticalScrollBar()->setValue(int(view.extent() * 10 + (step++ % 40) * 37));
    view.viewport()->render(&frame);
  }
  state.counters["years"] = double(view.years().size());
}
BENCHMARK(BM_ScrollFrameSixtyYears)->Unit(benchmark::kMillisecond);

// The A3 page painted at 300 dpi and encoded as PNG on a worker, while the GUI
// thread keeps turning; reports the longest stall of the GUI loop.
void BM_RenderA3PngOnWorker(benchmark::State& state) {
  YearBenchWorld world;
  const auto data = YearCalendarData::build(*world.engine, 2026).data;
  const YearPageAssets assets = YearPageAssets::standard(world.engine->get<ThemeProvider>().font(12).family());
  YearPrintAppearance a;
  a.paper = YearPaperSize::a3;
  a.portrait = true;
  qint64 longestStall = 0;
  for (auto _ : state) {
    auto future = QtConcurrent::run([&] { return encodeYearExportPage(*data, a, assets, false); });
    QElapsedTimer turn;
    turn.start();
    while (!future.isFinished()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      longestStall = std::max(longestStall, turn.restart());
    }
    benchmark::DoNotOptimize(future.result().bytes.size());
  }
  state.counters["gui_stall_ms"] = double(longestStall);
}
BENCHMARK(BM_RenderA3PngOnWorker)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
