// The almanac screen's per-day work: the date card's facts of a day, a day
// change on the screen (month grid and six cards rebuilt and laid out) and the
// upcoming-events list over 2,000 occurrences.

#include "app/theme/theme_provider.h"
#include "almanac/date_card_data.h"
#include "almanac/upcoming_event_rows.h"
#include "almanac/ui/almanac_page.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

struct AlmanacBenchCategories final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    return CalendarCategoryInfo{id, "default_account", true, 0xFF2196F3u, true, "ov"};
  }
  void setCategoryEnabled(const QString&, bool) override {}
};

// `count` one-hour events spread over the `days` days from 8 March 2025.
QList<EventPtr> almanacBenchEvents(int count, int days) {
  QList<EventPtr> out;
  for (int i = 0; i < count; ++i) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QStringLiteral("bench-%1").arg(i);
    e->title = QStringLiteral("日程 %1").arg(i);
    e->categoryId = QStringLiteral("default_category_work");
    e->start = DateTime::local(2025, 3, 8).addDays(i % days).withTime(8 + i % 12, 0);
    e->end = e->start->addMinutes(60);
    out << e;
  }
  return out;
}

struct AlmanacBenchWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2025, 3, 8, 10).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  explicit AlmanacBenchWorld(const QList<EventPtr>& events) {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .clock = clock});
    engine->get<EventStorePorts>().calendars = std::make_shared<AlmanacBenchCategories>();
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    (void)engine->get<HolidayManager>().init();
    if (!events.isEmpty()) engine->get<EventManager>().loadFromList(events);
  }
};

// A new day each time (the cache never answers): lunar date, lists, festivals over the day's items.
void BM_DateCardDataPerDay(benchmark::State& state) {
  AlmanacBenchWorld w(almanacBenchEvents(500, 60));
  auto& cache = w.engine->get<DateCardDataCache>();
  auto& events = w.engine->get<EventManager>();
  int i = 0;
  for (auto _ : state) {
    const DateTime day = DateTime::local(2025, 1, 1).addDays(i++ % 3650);
    benchmark::DoNotOptimize(cache.compute({day.year(), day.month(), day.day()}, events));
  }
}
BENCHMARK(BM_DateCardDataPerDay)->Unit(benchmark::kMillisecond);

// The next day selected on the popup-sized screen with all six cards: the pagers,
// the three card columns and their layout, as the next frame needs them.
void BM_AlmanacScreenDayChange(benchmark::State& state) {
  AlmanacBenchWorld w(almanacBenchEvents(300, 60));
  AlmanacPage page(*w.engine, w.engine->get<EventManager>(), w.engine->get<TodoManager>(), {});
  page.resize(360, 900);
  page.show();
  QCoreApplication::processEvents();
  int i = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const DateTime day = DateTime::local(2025, 3, 8).addDays(++i % 40);
    page.navigateToDate({day.year(), day.month(), day.day()});
    page.dayColumn(1)->adjustSize();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    // The replaced columns go on the next turn, outside the timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_AlmanacScreenDayChange)->UseManualTime()->Unit(benchmark::kMillisecond);

// 2,000 occurrences in the next 60 days, gathered and sorted for the upcoming-events page.
void BM_UpcomingPage2000Occurrences(benchmark::State& state) {
  AlmanacBenchWorld w(almanacBenchEvents(2000, 60));
  auto& events = w.engine->get<EventManager>();
  const DateTime now = DateTime::now(*w.clock);
  for (auto _ : state) {
    events.clearDayCache();
    benchmark::DoNotOptimize(UpcomingEventRows::load(*w.engine, events, now));
  }
}
BENCHMARK(BM_UpcomingPage2000Occurrences)->Unit(benchmark::kMillisecond);

}  // namespace
