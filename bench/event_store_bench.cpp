// Event store figures: loading events.db and month range queries.

#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "ics/ics_parser.h"
#include "engine/engine.h"
#include "bench_wait.h"
#include "support/imported_calendar.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <optional>

namespace {

struct AllCategories final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    return CalendarCategoryInfo{id, "default_account", true, std::nullopt, true, "ov"};
  }
  void setCategoryEnabled(const QString&, bool) override {}
};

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
// With ORUVELIA_BENCH_KEEP_DIR set, the directories are made (or found) under
// that folder and kept, so a profiler can run the first-load program on them.
QString databaseWith(int count) {
  static QHash<int, QString> made;
  static QList<std::shared_ptr<QTemporaryDir>> dirs;
  if (made.contains(count)) return made.value(count);
  QString path;
  if (const QString keep = qEnvironmentVariable("ORUVELIA_BENCH_KEEP_DIR"); !keep.isEmpty()) {
    path = keep + QStringLiteral("/events-%1").arg(count);
    if (QFile::exists(path + QStringLiteral("/events.db"))) {
      made.insert(count, path);
      return path;
    }
    QDir().mkpath(path);
  } else {
    auto dir = std::make_shared<QTemporaryDir>();
    dirs << dir;
    path = dir->path();
  }
  {
    EventDatabase db(path + QStringLiteral("/events.db"));
    QRandomGenerator rng(count);
    QList<Json> rows;
    for (int i = 0; i < count; ++i) rows << makeEvent(rng, i, i % 20 == 0)->toJsonFull();
    benchWaitFor([&](auto finished) { db.insertRows(rows, [finished](const QString&) { finished(); }); });
  }
  made.insert(count, path);
  return path;
}

// A data directory whose events.db holds a calendar imported from another
// program's ICS file of `count` events (imported_calendar.h), as the import
// stores it; made once. Its event count beside it.
std::pair<QString, int> importedDatabase(int count) {
  static std::optional<std::pair<QString, int>> made;
  static QTemporaryDir temporary;
  if (made) return *made;
  // Kept under ORUVELIA_BENCH_KEEP_DIR as databaseWith keeps its own.
  const QString keep = qEnvironmentVariable("ORUVELIA_BENCH_KEEP_DIR");
  const QString path = keep.isEmpty() ? temporary.path() : keep + QStringLiteral("/imported-%1").arg(count);
  QDir().mkpath(path);
  QList<Json> rows;
  const DateTime stored = DateTime::local(2024, 1, 1);
  for (CalendarEvent& e : IcsParser::parse(QString::fromUtf8(imported_calendar::text(count)), QStringLiteral("imported"))) {
    e.createdAt = stored;
    e.updatedAt = stored;
    rows << e.toJsonFull();
  }
  if (!QFile::exists(path + QStringLiteral("/events.db"))) {
    EventDatabase db(path + QStringLiteral("/events.db"));
    benchWaitFor([&](auto finished) { db.insertRows(rows, [finished](const QString&) { finished(); }); });
  }
  made = std::pair<QString, int>{path, int(rows.size())};
  return *made;
}

void BM_LoadEvents(benchmark::State& state) {
  const QString dir = databaseWith(int(state.range(0)));
  for (auto _ : state) {
    auto engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir});
    auto& manager = engine->get<EventManager>();
    benchWaitFor([&](auto finished) { manager.loadFromDatabase(true, [finished](const QString&) { finished(); }); });
    if (manager.eventCount() != state.range(0)) {
      state.SkipWithError("the load did not read every event");
      return;
    }
    // Freeing the events is not part of loading them.
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadEvents)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Runs the first-load program on a data directory and returns its report
// (none, with the benchmark skipped, when it failed or read fewer rows).
std::optional<Json> firstLoadReport(benchmark::State& state, const QStringList& arguments,
                                    std::optional<int> events = std::nullopt) {
  QProcess child;
  child.start(QStringLiteral(FIRST_LOAD_PROGRAM), arguments);
  if (!child.waitForFinished(120000) || child.exitCode() != 0) {
    state.SkipWithError("the first-load program failed");
    return std::nullopt;
  }
  // The report is the last line; the store's log lines come before it.
  const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
  auto report = json::parse(lines.last());
  if (!report) {
    state.SkipWithError("the first-load program printed no report");
    return std::nullopt;
  }
  if (json::optInt(*report, "events").value_or(0) != events.value_or(int(state.range(0)))) {
    state.SkipWithError("the first load did not read every event");
    return std::nullopt;
  }
  return report;
}

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The processor time (all threads) and page faults of the child's timed
// part, by iteration: where few cores are free, these set the pace.
struct ChildCost {
  double cpuMs = 0, faults = 0;
  void add(const Json& report) {
    cpuMs += json::optNumber(report, "cpuMs").value_or(0);
    faults += double(json::optInt(report, "faults").value_or(0));
  }
  void report(benchmark::State& state) const {
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cpu_ms"] = cpuMs / n;
    state.counters["page_faults"] = faults / n;
  }
};

// The load a start-up sees: a fresh process each time (the loads above run in
// a process whose heap has already grown). Reports the child's own timing of
// the load, its processor time and page faults, the heap its index keeps per
// event and its peak resident size.
void BM_FirstLoadInFreshProcess(benchmark::State& state) {
  const QString dir = databaseWith(int(state.range(0)));
  double heapPerEvent = 0, peakMiB = 0, monthMs = 0, peakAfterMonthMiB = 0;
  ChildCost cost;
  for (auto _ : state) {
    const auto report = firstLoadReport(state, {dir});
    if (!report) return;
    state.SetIterationTime(json::optNumber(*report, "ms").value_or(0) / 1000.0);
    cost.add(*report);
    heapPerEvent = double(json::optInt(*report, "heapBytes").value_or(0)) / double(state.range(0));
    peakMiB = double(json::optInt(*report, "peakRssKiB").value_or(0)) / 1024.0;
    monthMs = json::optNumber(*report, "monthMs").value_or(0);
    peakAfterMonthMiB = double(json::optInt(*report, "peakAfterMonthKiB").value_or(0)) / 1024.0;
  }
  state.counters["heap_bytes_per_event"] = heapPerEvent;
  state.counters["peak_rss_MiB"] = peakMiB;
  state.counters["first_month_ms"] = monthMs;
  state.counters["peak_after_month_MiB"] = peakAfterMonthMiB;
  cost.report(state);
}
BENCHMARK(BM_FirstLoadInFreshProcess)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The floor of the load above: the same rows read by SQLite alone in a fresh
// process, every column of every row, nothing kept.
void BM_PlainRowReadInFreshProcess(benchmark::State& state) {
  const QString dir = databaseWith(int(state.range(0)));
  ChildCost cost;
  for (auto _ : state) {
    const auto report = firstLoadReport(state, {QStringLiteral("--rows"), dir});
    if (!report) return;
    state.SetIterationTime(json::optNumber(*report, "ms").value_or(0) / 1000.0);
    cost.add(*report);
  }
  cost.report(state);
}
BENCHMARK(BM_PlainRowReadInFreshProcess)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The two above in pairs, a load and then its floor, and the median of each
// pair's ratio: where the machine's pace drifts within seconds (a shared
// host), a ratio of the two separate runs' times measures the drift as well.
// The time is the load's.
void BM_FirstLoadOverPlainReadInPairs(benchmark::State& state) {
  const QString dir = databaseWith(int(state.range(0)));
  std::vector<double> ratios, loads, plains;
  for (auto _ : state) {
    const auto load = firstLoadReport(state, {dir});
    if (!load) return;
    const auto plain = firstLoadReport(state, {QStringLiteral("--rows"), dir});
    if (!plain) return;
    const double loadMs = json::optNumber(*load, "ms").value_or(0);
    const double plainMs = json::optNumber(*plain, "ms").value_or(0);
    state.SetIterationTime(loadMs / 1000.0);
    loads.push_back(loadMs);
    plains.push_back(plainMs);
    if (plainMs > 0) ratios.push_back(loadMs / plainMs);
  }
  state.counters["load_ms"] = medianOf(loads);
  state.counters["plain_ms"] = medianOf(plains);
  state.counters["ratio"] = medianOf(ratios);
  state.SetLabel(QStringLiteral("%1 events: events.db loaded, beside its rows read by SQLite alone").arg(state.range(0)).toStdString());
}
BENCHMARK(BM_FirstLoadOverPlainReadInPairs)->Arg(100000)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

struct MonthFixture {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  explicit MonthFixture(int count) {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path()});
    engine->get<EventStorePorts>().calendars = std::make_shared<AllCategories>();
    QRandomGenerator rng(count);
    QList<EventPtr> events;
    for (int i = 0; i < count; ++i) events << makeEvent(rng, i, i % 20 == 0);
    engine->get<EventManager>().loadFromList(events);
  }
  // A store that holds fewer events than asked measures nothing.
  bool loaded(benchmark::State& state, int count) {
    if (engine->get<EventManager>().eventCount() == count) return true;
    state.SkipWithError("the store did not hold every event");
    return false;
  }
};

const DateTime kMonthGridFirst = DateTime::local(2025, 4, 28);
const DateTime kMonthGridLast = DateTime::local(2025, 6, 8);

// The windows the first query is measured on, by the benchmark's second
// argument, as the first-load program takes them: May 2025's six-week grid
// (the window the queries below ask for), May 2025 alone (a month of at most
// 31 days, whose answer also fills the day caches), and the grid of March
// 2026, near the end of the events' years, where most series have begun.
const std::array<std::pair<const char*, const char*>, 3> kFirstQueryWindows{{
    {"2025-04-28", "2025-06-08"},
    {"2025-05-01", "2025-05-31"},
    {"2026-03-02", "2026-04-12"},
}};

// A month as the month grid asks for it at start: a fresh process loads
// events.db, then asks for one window of days once. Its cost follows the
// events near the month and what the first query after a load meets: a
// fresh heap, rows the load left wherever it put them, nothing worked out
// yet. Its floor, beside it: the same answer's items copied each into an
// item of its own in that process, as a query that found them without any
// work would still hand them out. The ratio is the median of each process's
// own, which the host's drift from one process to the next leaves out.
//
// With the third argument 1, the store is a calendar imported from another
// program's ICS file instead (zones with their definitions, UTC, all-day
// events, series with moved occurrences): most of its series are zoned.
void BM_MonthQueryFirst(benchmark::State& state) {
  const bool imported = state.range(2) == 1;
  const auto [dir, events] =
      imported ? importedDatabase(int(state.range(0))) : std::pair<QString, int>{databaseWith(int(state.range(0))), int(state.range(0))};
  const auto& [first, last] = kFirstQueryWindows[size_t(state.range(1))];
  std::vector<double> months, floors, ratios, cpus, cpuRatios, faults, floorFaults;
  double items = 0, loadMs = 0;
  for (auto _ : state) {
    const auto report = firstLoadReport(state, {QStringLiteral("--app-heaps"), dir, QString::fromLatin1(first), QString::fromLatin1(last)}, events);
    if (!report) return;
    const double monthMs = json::optNumber(*report, "monthMs").value_or(0);
    const double floorMs = json::optNumber(*report, "floorMs").value_or(0);
    state.SetIterationTime(monthMs / 1000.0);
    months.push_back(monthMs);
    floors.push_back(floorMs);
    if (floorMs > 0) ratios.push_back(monthMs / floorMs);
    cpus.push_back(json::optNumber(*report, "monthCpuMs").value_or(0));
    if (monthMs > 0) cpuRatios.push_back(cpus.back() / monthMs);
    faults.push_back(double(json::optInt(*report, "monthFaults").value_or(0)));
    floorFaults.push_back(double(json::optInt(*report, "floorFaults").value_or(0)));
    items = double(json::optInt(*report, "monthItems").value_or(0));
    loadMs = json::optNumber(*report, "ms").value_or(0);
  }
  state.counters["items"] = items;
  state.counters["month_ms"] = medianOf(months);
  state.counters["floor_ms"] = medianOf(floors);
  state.counters["ratio"] = medianOf(ratios);
  // The goal: at most twice the floor in 13 runs of 15, the processor time
  // at most 2.5 times the wall time.
  state.counters["runs_over_twice_floor"] = double(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 2; }));
  state.counters["cpu_ms"] = medianOf(cpus);
  state.counters["cpu_over_wall"] = medianOf(cpuRatios);
  state.counters["cpu_over_wall_max"] = cpuRatios.empty() ? 0 : *std::max_element(cpuRatios.begin(), cpuRatios.end());
  state.counters["page_faults"] = medianOf(faults);
  state.counters["floor_page_faults"] = medianOf(floorFaults);
  state.counters["load_ms"] = loadMs;
  state.SetLabel(QStringLiteral("%1 events (%2), days %3 to %4, %5 items, each run a fresh process with the app's heap setting; goal <= 2x the floor in 13 of 15")
                     .arg(events)
                     .arg(imported ? QStringLiteral("an imported calendar") : QStringLiteral("the store's own mix"))
                     .arg(QLatin1String(first), QLatin1String(last))
                     .arg(items)
                     .toStdString());
}
BENCHMARK(BM_MonthQueryFirst)
    ->ArgNames({"events", "window", "imported"})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 1})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 2, 0})
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

void BM_MonthQueryCached(benchmark::State& state) {
  const int count = int(state.range(0));
  MonthFixture f(count);
  if (!f.loaded(state, count)) return;
  auto& m = f.engine->get<EventManager>();
  (void)m.getEventsInRange(kMonthGridFirst, kMonthGridLast);
  for (auto _ : state) benchmark::DoNotOptimize(m.getEventsInRange(kMonthGridFirst, kMonthGridLast).size());
}
BENCHMARK(BM_MonthQueryCached)->Arg(100000)->Unit(benchmark::kMicrosecond);

// May 2025 of the imported calendar, in a warm process, worked out anew each
// time (no cache): where its time goes once the first query's page faults are
// paid.
void BM_MonthQueryImportedWarm(benchmark::State& state) {
  QTemporaryDir dir;
  auto engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path()});
  engine->get<EventStorePorts>().calendars = std::make_shared<AllCategories>();
  QList<EventPtr> events;
  const DateTime stored = DateTime::local(2024, 1, 1);
  for (CalendarEvent& e : IcsParser::parse(QString::fromUtf8(imported_calendar::text(int(state.range(0)))), QStringLiteral("imported"))) {
    e.createdAt = stored;
    e.updatedAt = stored;
    events << std::make_shared<CalendarEvent>(std::move(e));
  }
  auto& m = engine->get<EventManager>();
  m.loadFromList(events);
  qsizetype items = 0;
  for (auto _ : state) items = m.computeEventsInRange(DateTime::local(2025, 5, 1), DateTime::local(2025, 5, 31)).size();
  state.counters["items"] = double(items);
}
BENCHMARK(BM_MonthQueryImportedWarm)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
