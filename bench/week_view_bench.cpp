// Time grid figures: laying out a week of 500 events, painting a page with
// 300 entries in view, and the memory of paging through ten years.

#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/ui/week_view/week_view.h"
#include "calendar/week_view/week_grid_layout.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

namespace {

struct WeekBenchCategories final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    return CalendarCategoryInfo{id, "default_account", true, 0xFF2196F3u, true, "ov"};
  }
  void setCategoryEnabled(const QString&, bool) override {}
};

const DateTime weekBenchMonday = DateTime::local(2025, 3, 10);

// `count` events in the week from 10 March 2025 between 07:00 and 20:00, a tenth of them all-day.
QList<EventPtr> weekBenchEvents(int count, int seed, int days = 7) {
  QRandomGenerator rng{quint32(seed)};
  QList<EventPtr> out;
  for (int i = 0; i < count; ++i) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QStringLiteral("bench-%1").arg(i);
    e->title = QStringLiteral("日程 %1").arg(i);
    e->categoryId = QStringLiteral("default_category_work");
    e->location = QStringLiteral("会议室 %1").arg(i % 9);
    const DateTime day = weekBenchMonday.addDays(int(rng.bounded(days)));
    if (i % 10 == 0) {
      e->allDay = true;
      e->start = day;
      e->end = day.addDays(int(rng.bounded(3)));
    } else {
      e->start = day.withTime(7 + int(rng.bounded(13)), 15 * int(rng.bounded(4)));
      e->end = e->start->addMinutes(15 + 15 * int(rng.bounded(8)));
    }
    out << e;
  }
  return out;
}

long weekBenchRssKiB() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

struct WeekBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<WeekView> view;
  explicit WeekBenchWorld(const QList<EventPtr>& events) {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path()});
    engine->get<EventStorePorts>().calendars = std::make_shared<WeekBenchCategories>();
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    if (!events.isEmpty()) engine->get<EventManager>().loadFromList(events);
  }
  WeekView& show(int days = 7) {
    WeekView::Options o;
    o.dayCount = days;
    o.date = weekBenchMonday;
    view = std::make_unique<WeekView>(*engine, o);
    view->resize(1280, 900);
    view->show();
    return *view;
  }
};

// About 300 timed entries over the week, all between 07:00 and 20:00.
QList<EventPtr> weekBench300Timed() {
  QList<EventPtr> events;
  for (const auto& e : weekBenchEvents(330, 9))
    if (!e->allDay) events << e;
  return events;
}

double weekBenchPaint(WeekView& view) {
  QPixmap target(view.viewport()->size());
  view.viewport()->render(&target);
  return double(view.lastPaintNanos()) / 1e9;
}

// The block segments, overlap columns and all-day slots of a week of 500 entries.
void BM_LayoutWeek500Events(benchmark::State& state) {
  QList<EventRef> timed, allDay;
  for (const auto& e : weekBenchEvents(500, 5)) {
    auto shown = std::make_shared<const Event>(EventConverter::toEvent(*e));
    (WeekGridMath::isTimedBodyEntry(*shown) ? timed : allDay) << shown;
  }
  PosInfoManager allocator;
  for (auto _ : state) {
    auto blocks = WeekGridMath::buildEventBlocks(timed, weekBenchMonday, 7, 178, 60);
    auto bars = WeekGridMath::buildFullDayEventList(allocator, allDay, weekBenchMonday, 7, 178, 54, weekBenchMonday);
    benchmark::DoNotOptimize(blocks.data());
    benchmark::DoNotOptimize(bars.data());
  }
}
BENCHMARK(BM_LayoutWeek500Events)->Unit(benchmark::kMillisecond);

// The same with the page's load from the store (range query and display forms).
void BM_LoadAndLayoutWeek500Events(benchmark::State& state) {
  WeekBenchWorld w(weekBenchEvents(500, 5));
  for (auto _ : state) {
    state.PauseTiming();
    w.engine->get<EventManager>().clearDayCache();
    WeekWidget page(*w.engine, w.engine->get<EventManager>(), weekBenchMonday, 7);
    state.ResumeTiming();
    benchmark::DoNotOptimize(page.blocks(178, 60).size());
    benchmark::DoNotOptimize(page.fullDayBars(178, 54).size());
  }
}
BENCHMARK(BM_LoadAndLayoutWeek500Events)->Unit(benchmark::kMillisecond);

// A page with 300 timed entries in view: the paint of one frame.
void BM_PaintPage300Visible(benchmark::State& state) {
  const QList<EventPtr> events = weekBench300Timed();
  WeekBenchWorld w(events);
  auto& view = w.show();
  view.setVerticalOffset(7 * 60);
  weekBenchPaint(view);
  for (auto _ : state) state.SetIterationTime(weekBenchPaint(view));
  state.counters["entries"] = double(events.size());
}
BENCHMARK(BM_PaintPage300Visible)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same page while it scrolls up and down by a few pixels a frame.
void BM_ScrollPage300Visible(benchmark::State& state) {
  const QList<EventPtr> events = weekBench300Timed();
  WeekBenchWorld w(events);
  auto& view = w.show();
  view.setVerticalOffset(7 * 60);
  weekBenchPaint(view);
  int step = 0;
  for (auto _ : state) {
    view.setVerticalOffset(7 * 60 + 7 * (step++ % 40));
    state.SetIterationTime(weekBenchPaint(view));
  }
}
BENCHMARK(BM_ScrollPage300Visible)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first frame of a new grid over the same entries: the page's load, its
// layout and every block drawn anew.
void BM_FirstPaintPage300Visible(benchmark::State& state) {
  const QList<EventPtr> events = weekBench300Timed();
  WeekBenchWorld w(events);
  for (auto _ : state) {
    state.PauseTiming();
    w.view.reset();
    w.engine->get<EventManager>().clearDayCache();
    auto& view = w.show();
    view.setVerticalOffset(7 * 60);
    state.ResumeTiming();
    state.SetIterationTime(weekBenchPaint(view));
  }
}
BENCHMARK(BM_FirstPaintPage300Visible)->UseManualTime()->Unit(benchmark::kMillisecond);

// Paging week by week through ten years, one frame per page: RSS stays flat.
void BM_PagingTenYears(benchmark::State& state) {
  WeekBenchWorld w(weekBenchEvents(2000, 3, 3650));
  double worstMs = 0;
  long rssAfterYear = 0, rssAfterTen = 0;
  for (auto _ : state) {
    auto& view = w.show();
    weekBenchPaint(view);
    for (int week = 1; week <= 520; ++week) {
      view.setHorizontalOffset(view.horizontalOffset() + view.pageWidth());
      worstMs = std::max(worstMs, weekBenchPaint(view) * 1e3);
      QCoreApplication::processEvents();
      if (week == 52) rssAfterYear = weekBenchRssKiB();
    }
    rssAfterTen = weekBenchRssKiB();
  }
  state.counters["rss_after_1y_KiB"] = double(rssAfterYear);
  state.counters["rss_after_10y_KiB"] = double(rssAfterTen);
  state.counters["worst_frame_ms"] = worstMs;
  state.counters["pages_cached"] = double(w.view->cachedPageCount());
}
BENCHMARK(BM_PagingTenYears)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
