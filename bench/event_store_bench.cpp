// Event store figures: loading events.db and month range queries.

#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

struct AllCategories final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    return CalendarCategoryInfo{id, "default_account", true, std::nullopt, true, "ov"};
  }
  void setCategoryEnabled(const QString&, bool) override {}
};

// Starts an operation and sleeps in the event loop until it answers; no
// polling, so the worker thread has the core to itself.
void waitFor(const std::function<void(std::function<void()> finished)>& start) {
  QEventLoop loop;
  bool done = false;
  start([&] {
    done = true;
    loop.quit();
  });
  if (!done) loop.exec();
}

EventPtr makeEvent(QRandomGenerator& rng, int i, bool series) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = QStringLiteral("event-%1").arg(i);
  e->title = QStringLiteral("日程 %1").arg(i);
  e->categoryId = QStringLiteral("default_category_work");
  e->description = QStringLiteral("说明");
  const DateTime start = DateTime::local(2024 + int(rng.bounded(3)), 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28)),
                                         int(rng.bounded(24)), 15 * int(rng.bounded(4)));
  e->start = start;
  e->end = start.addMinutes(30 + int(rng.bounded(180)));
  e->createdAt = start;
  e->updatedAt = start;
  if (series) {
    const FrequencyType f = QList<FrequencyType>{FrequencyType::daily, FrequencyType::weekly, FrequencyType::monthly,
                                                 FrequencyType::yearly}[int(rng.bounded(4))];
    e->recurrence = EventRecurrence(f);
  }
  return e;
}

// A data directory with an events.db of `count` events, made once per size.
QString databaseWith(int count) {
  static QHash<int, QString> made;
  static QList<std::shared_ptr<QTemporaryDir>> dirs;
  if (made.contains(count)) return made.value(count);
  auto dir = std::make_shared<QTemporaryDir>();
  dirs << dir;
  {
    EventDatabase db(dir->filePath("events.db"));
    QRandomGenerator rng(count);
    QList<Json> rows;
    for (int i = 0; i < count; ++i) rows << makeEvent(rng, i, i % 20 == 0)->toJsonFull();
    waitFor([&](auto finished) { db.insertRows(rows, [finished](const QString&) { finished(); }); });
  }
  made.insert(count, dir->path());
  return dir->path();
}

void BM_LoadEvents(benchmark::State& state) {
  const QString dir = databaseWith(int(state.range(0)));
  for (auto _ : state) {
    auto engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir});
    auto& manager = engine->get<EventManager>();
    waitFor([&](auto finished) { manager.loadFromDatabase(true, [finished](const QString&) { finished(); }); });
    benchmark::DoNotOptimize(manager.eventCount());
    // Freeing the events is not part of loading them.
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadEvents)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The load a start-up sees: a fresh process each time (the loads above run in
// a process whose heap has already grown). Reports the child's own timing of
// the load, the heap its index keeps per event and its peak resident size.
void BM_FirstLoadInFreshProcess(benchmark::State& state) {
  const QString dir = databaseWith(int(state.range(0)));
  double heapPerEvent = 0;
  double peakMiB = 0;
  for (auto _ : state) {
    QProcess child;
    child.start(QStringLiteral(FIRST_LOAD_PROGRAM), {dir});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
      state.SkipWithError("the first-load program failed");
      return;
    }
    // The report is the last line; the store's log lines come before it.
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const auto report = json::parse(lines.last());
    if (!report) {
      state.SkipWithError("the first-load program printed no report");
      return;
    }
    state.SetIterationTime(json::optNumber(*report, "ms").value_or(0) / 1000.0);
    const double events = double(json::optInt(*report, "events").value_or(1));
    heapPerEvent = double(json::optInt(*report, "heapBytes").value_or(0)) / events;
    peakMiB = double(json::optInt(*report, "peakRssKiB").value_or(0)) / 1024.0;
  }
  state.counters["heap_bytes_per_event"] = heapPerEvent;
  state.counters["peak_rss_MiB"] = peakMiB;
}
BENCHMARK(BM_FirstLoadInFreshProcess)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

struct MonthFixture {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  MonthFixture() {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path()});
    engine->get<EventStorePorts>().calendars = std::make_shared<AllCategories>();
    QRandomGenerator rng(10000);
    QList<EventPtr> events;
    for (int i = 0; i < 10000; ++i) events << makeEvent(rng, i, i < 500);
    engine->get<EventManager>().loadFromList(events);
  }
};

void BM_MonthQueryFirst(benchmark::State& state) {
  MonthFixture f;
  auto& m = f.engine->get<EventManager>();
  for (auto _ : state) {
    m.clearDayCache();
    benchmark::DoNotOptimize(m.getEventsInRange(DateTime::local(2025, 5, 1), DateTime::local(2025, 5, 31)).size());
  }
}
BENCHMARK(BM_MonthQueryFirst)->Unit(benchmark::kMillisecond);

void BM_MonthQueryCached(benchmark::State& state) {
  MonthFixture f;
  auto& m = f.engine->get<EventManager>();
  (void)m.getEventsInRange(DateTime::local(2025, 5, 1), DateTime::local(2025, 5, 31));
  for (auto _ : state)
    benchmark::DoNotOptimize(m.getEventsInRange(DateTime::local(2025, 5, 1), DateTime::local(2025, 5, 31)).size());
}
BENCHMARK(BM_MonthQueryCached)->Unit(benchmark::kMicrosecond);

}  // namespace
