// Widget catalogue figures: one layout pass of the almanac paper (capsule
// packing with text measurement, the row budgets and the board) at each form
// (goal ≤ 2 ms); the gallery of every widget (about 30 previews) built and
// painted (goal ≤ 300 ms); one opacity step of the slider redrawing every
// preview (goal ≤ 33 ms, 30 steps a second while dragging).

#include "app/theme/theme_provider.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "home_widgets/almanac_widget_day.h"
#include "home_widgets/ui/almanac_paper.h"
#include "home_widgets/ui/home_widget_catalog_gallery.h"
#include "home_widgets/ui/home_widget_catalog_preview.h"
#include "engine/memory_preferences_store.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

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

struct WcbGalleryEngine {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  WcbGalleryEngine() {
    Engine::Options o;
    o.dataDir = dir.path();
    o.preferences = std::make_shared<MemoryPreferencesStore>(Json::object());
    o.clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 15, 9, 41).microsecondsSinceEpoch());
    engine = std::make_unique<Engine>(o);
  }
};

// Paints every preview of the gallery as the screen would, at its design size.
void wcbPaintAll(const HomeWidgetCatalogGallery& gallery, QImage& canvas) {
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  for (auto* preview : gallery.previews()) {
    p.save();
    preview->paintDesign(p);
    p.restore();
  }
}

void BM_GalleryBuildAndPaint(benchmark::State& state) {
  WcbGalleryEngine g;
  QImage canvas(660, 420, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    HomeWidgetCatalogGallery gallery(*g.engine, WidgetTheme::system, 1.0, false, false);
    gallery.resize(600, 800);
    wcbPaintAll(gallery, canvas);
    benchmark::DoNotOptimize(canvas.constBits());
  }
}
BENCHMARK(BM_GalleryBuildAndPaint)->Unit(benchmark::kMillisecond);

void BM_GalleryOpacityStep(benchmark::State& state) {
  WcbGalleryEngine g;
  HomeWidgetCatalogGallery gallery(*g.engine, WidgetTheme::system, 1.0, false, false);
  QImage canvas(660, 420, QImage::Format_ARGB32_Premultiplied);
  wcbPaintAll(gallery, canvas);  // the lunar facts are cached by the first paint, as on screen
  int step = 0;
  for (auto _ : state) {
    gallery.setAppearance(WidgetTheme::frost, (step++ % 20) / 20.0, true);
    wcbPaintAll(gallery, canvas);
    benchmark::DoNotOptimize(canvas.constBits());
  }
}
BENCHMARK(BM_GalleryOpacityStep)->Unit(benchmark::kMillisecond);

}  // namespace
