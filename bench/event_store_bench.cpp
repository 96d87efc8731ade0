// Event store figures: loading events.db and month range queries.

#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

struct AllCategories final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    return CalendarCategoryInfo{id, "default_account", true, std::nullopt, true, "ov"};
  }
  void setCategoryEnabled(const QString&, bool) override {}
};

void runUntil(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    bool done = false;
    db.insertRows(rows, [&](const QString&) { done = true; });
    runUntil(done);
  }
  made.insert(count, dir->path());
  return dir->path();
}

void BM_LoadEvents(benchmark::State& state) {
  const QString dir = databaseWith(int(state.range(0)));
  for (auto _ : state) {
    auto engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir});
    auto& manager = engine->get<EventManager>();
    bool done = false;
    manager.loadFromDatabase(true, [&](const QString&) { done = true; });
    runUntil(done);
    benchmark::DoNotOptimize(manager.eventCount());
    // Freeing the events is not part of loading them.
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadEvents)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
