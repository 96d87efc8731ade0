// Month view figures: painting a month full of bars, scrolling through two
// years, and the first month shown from a freshly loaded store.

#include "app/theme/theme_provider.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/month_grid/ui/month_view.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>

namespace {

struct MonthBenchCategories final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    return CalendarCategoryInfo{id, "default_account", true, 0xFF2196F3u, true, "ov"};
  }
  void setCategoryEnabled(const QString&, bool) override {}
};

void monthBenchRunUntil(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// `count` events in the months from `firstMonth` of 2025 on, a fifth of them all-day and up to four days long.
QList<EventPtr> monthBenchEvents(int count, int months, int seed) {
  QRandomGenerator rng{quint32(seed)};
  QList<EventPtr> out;
  for (int i = 0; i < count; ++i) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QStringLiteral("bench-%1").arg(i);
    e->title = QStringLiteral("日程 %1").arg(i);
    e->categoryId = QStringLiteral("default_category_work");
    const int monthOffset = int(rng.bounded(months));
    const DateTime day = DateTime::local(2025, 1, 1).addMonths(monthOffset).addDays(int(rng.bounded(28)));
    if (i % 5 == 0) {
      e->allDay = true;
      e->start = day;
      e->end = day.addDays(int(rng.bounded(4)));
    } else {
      e->start = day.withTime(int(rng.bounded(22)), 15 * int(rng.bounded(4)));
      e->end = e->start->addMinutes(30 + int(rng.bounded(120)));
    }
    out << e;
  }
  return out;
}

struct MonthBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<MonthView> view;
  explicit MonthBenchWorld(const QList<EventPtr>& events, const QString& dataDir = {}) {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dataDir.isEmpty() ? dir.path() : dataDir});
    engine->get<EventStorePorts>().calendars = std::make_shared<MonthBenchCategories>();
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    // What the app's start-up has opened before any calendar view shows.
    (void)engine->get<HolidayManager>().init();
    if (!events.isEmpty()) engine->get<EventManager>().loadFromList(events);
  }
  MonthView& show(int year, int month) {
    MonthView::Options o;
    o.initialDate = DateTime::local(year, month, 1);
    view = std::make_unique<MonthView>(*engine, o);
    view->resize(1280, 800);
    view->show();
    return *view;
  }
};

// Paints the view's list area once (whether or not a window is exposed) into
// `target`, kept from frame to frame as a window's backing store is, and
// answers the time its paint took.
double monthBenchPaint(MonthView& view, QPixmap& target) {
  if (target.size() != view.viewport()->size()) target = QPixmap(view.viewport()->size());
  view.viewport()->render(&target);
  return double(view.lastPaintNanos()) / 1e9;
}

// One month in view with 500 events; its day cells are cached, the bars painted.
void BM_MonthPaint500Events(benchmark::State& state) {
  MonthBenchWorld w(monthBenchEvents(500, 1, 7));
  auto& view = w.show(2025, 1);
  QPixmap target;
  monthBenchPaint(view, target);
  for (auto _ : state) state.SetIterationTime(monthBenchPaint(view, target));
}
BENCHMARK(BM_MonthPaint500Events)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same month painted for the first time: load, layout, day cells and bars.
void BM_MonthPaint500EventsUncached(benchmark::State& state) {
  MonthBenchWorld w(monthBenchEvents(500, 1, 7));
  QPixmap target;
  for (auto _ : state) {
    state.PauseTiming();
    w.view.reset();
    w.engine->get<EventManager>().clearDayCache();
    auto& view = w.show(2025, 1);
    state.ResumeTiming();
    state.SetIterationTime(monthBenchPaint(view, target));
  }
}
BENCHMARK(BM_MonthPaint500EventsUncached)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Scrolling through 24 months in 40 px steps: the slowest frame is the figure.
void BM_Scroll24Months(benchmark::State& state) {
  MonthBenchWorld w(monthBenchEvents(6000, 24, 11));
  double worstMs = 0;
  double totalMs = 0;
  int frames = 0;
  QPixmap target;
  for (auto _ : state) {
    state.PauseTiming();
    w.view.reset();
    w.engine->get<EventManager>().clearDayCache();
    auto& v = w.show(2025, 1);
    monthBenchPaint(v, target);
    QCoreApplication::processEvents();  // the idle work after the first frame
    state.ResumeTiming();
    const double end = v.scrollOffset() + 24 * v.monthHeight();
    while (v.scrollOffset() < end) {
      QWheelEvent wheel(QPointF(600, 400), QPointF(600, 400), QPoint(0, -40), QPoint(0, -40), Qt::NoButton,
                        Qt::NoModifier, Qt::ScrollUpdate, false);
      QApplication::sendEvent(v.viewport(), &wheel);
      const double ms = monthBenchPaint(v, target) * 1e3;
      QCoreApplication::processEvents();
      worstMs = std::max(worstMs, ms);
      totalMs += ms;
      ++frames;
    }
  }
  state.counters["worst_frame_ms"] = worstMs;
  state.counters["mean_frame_ms"] = frames ? totalMs / frames : 0;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_Scroll24Months)->Iterations(1)->Unit(benchmark::kMillisecond);

// A data directory with 10 000 events in events.db.
QString monthBenchDatabase(QTemporaryDir& dir) {
  EventDatabase db(dir.filePath(QStringLiteral("events.db")));
  QList<Json> rows;
  for (const auto& e : monthBenchEvents(10000, 24, 3)) rows << e->toJsonFull();
  bool done = false;
  db.insertRows(rows, [&](const QString&) { done = true; });
  monthBenchRunUntil(done);
  return dir.path();
}

// The first month shown after loading a store of 10 000 events: the view's
// creation, its first range query (cold cache) and its first paint. The
// store's own load is not timed; its mean is the counter load_ms.
void BM_FirstMonthFromColdStore10k(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = monthBenchDatabase(dir);
  double loadMs = 0;
  int loads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MonthBenchWorld w({}, path);
    bool done = false;
    QElapsedTimer load;
    load.start();
    w.engine->get<EventManager>().loadFromDatabase(true, [&](const QString&) { done = true; });
    monthBenchRunUntil(done);
    loadMs += double(load.nsecsElapsed()) / 1e6;
    ++loads;
    state.ResumeTiming();
    auto& view = w.show(2025, 6);
    QPixmap target;
    monthBenchPaint(view, target);
    benchmark::DoNotOptimize(view.cachedMonthCount());
    state.PauseTiming();
    w.view.reset();
    w.engine.reset();
    state.ResumeTiming();
  }
  state.counters["load_ms"] = loads ? loadMs / loads : 0;
}
BENCHMARK(BM_FirstMonthFromColdStore10k)->Iterations(5)->Unit(benchmark::kMillisecond);

// Ctrl+wheel zoom out and back in, one frame per step: every step changes the
// month height, so the frames in view are drawn anew. The slowest is the figure.
void BM_ZoomFrames(benchmark::State& state) {
  MonthBenchWorld w(monthBenchEvents(3000, 12, 5));
  double worstMs = 0;
  int frames = 0;
  QPixmap target;
  for (auto _ : state) {
    state.PauseTiming();
    w.view.reset();
    auto& v = w.show(2025, 3);
    monthBenchPaint(v, target);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    for (int dy : {-120, 120}) {
      for (int i = 0; i < 12; ++i) {
        QWheelEvent wheel(QPointF(600, 400), QPointF(600, 400), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.viewport(), &wheel);
        worstMs = std::max(worstMs, monthBenchPaint(v, target) * 1e3);
        QCoreApplication::processEvents();
        ++frames;
      }
    }
  }
  state.counters["worst_frame_ms"] = worstMs;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_ZoomFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
