// Cycle tracking figures: a prediction over 500 periods, planning one day's
// answer, statistics over 10 000 days, committing 50 rows, loading 10 000
// rows, uploading 1 000 changed rows to the loopback sync service, building and
// painting a month of the cycle calendar and the statistics page of 200 periods.

#include "cycle/core/cycle_day_rules.h"
#include "cycle/core/cycle_engine.h"
#include "cycle/core/cycle_statistics.h"
#include "cycle/cycle_repository.h"
#include "cycle/cycle_manager.h"
#include "cycle/cycle_sync_ports.h"
#include "cycle/ui/cycle_month_grid.h"
#include "cycle/ui/cycle_statistics_page.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "bench_wait.h"
#include "turn_watch.h"
#include "support/run_until.h"
#include "support/maker_services/sync.h"
#include "sync/transport/server_sync_client.h"
#include "wiring/sync_install.h"
#include "user/user_manager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

const QDate kToday(2025, 6, 15);
DateTime benchNow() { return DateTime::local(2025, 6, 15, 10).toUtc(); }

QList<CyclePeriod> benchPeriods(int count) {
  QList<CyclePeriod> out;
  for (int i = count; i >= 1; --i) {
    const QDate start = kToday.addDays(-i * 29 - (i % 4));
    out << CyclePeriod{cycleNewUuid(), start, start.addDays(4), {}};
  }
  return out;
}

QList<CycleDay> benchDays(int count) {
  QList<CycleDay> out;
  for (int i = 0; i < count; ++i)
    out << CycleDay{kToday.addDays(-i), i % 5, i % 4, {QStringLiteral("cramps"), QStringLiteral("sleep")}, QStringLiteral("x")};
  return out;
}

void BM_Predict500Periods(benchmark::State& state) {
  const auto periods = benchPeriods(500);
  for (auto _ : state) benchmark::DoNotOptimize(CycleEngine::predict(periods, {}, benchNow()));
}
BENCHMARK(BM_Predict500Periods);

void BM_PlanCycleDayChange(benchmark::State& state) {
  const auto periods = benchPeriods(60);
  const QList<QDate> noDates{kToday.addDays(-3), kToday.addDays(-40)};
  for (auto _ : state)
    benchmark::DoNotOptimize(planCycleDayChange(kToday.addDays(-10), true, QStringLiteral("id"), noDates, 5, periods, benchNow()));
}
BENCHMARK(BM_PlanCycleDayChange);

void BM_Statistics10000Days(benchmark::State& state) {
  const auto days = benchDays(10000);
  const auto periods = benchPeriods(300);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CycleStatistics(periods));
    benchmark::DoNotOptimize(CycleFeelingStatistics(days, benchNow()));
  }
}
BENCHMARK(BM_Statistics10000Days);

QList<CycleRow> benchRows(int count) {
  QList<CycleRow> rows;
  for (const CycleDay& d : benchDays(count)) rows << CycleRow{QStringLiteral("day:") + d.id(), d.toJson(), 0, true, false, 1};
  return rows;
}

void BM_Commit50Rows(benchmark::State& state) {
  QTemporaryDir dir;
  CycleRepository repo(QDir(dir.path()).filePath(QStringLiteral("cycle.db")));
  const auto rows = benchRows(50);
  for (auto _ : state) {
    bool done = false;
    repo.commit(QStringLiteral("7"), rows, {}, [&](const QString&) { done = true; });
    runUntil(done);
  }
}
BENCHMARK(BM_Commit50Rows)->Unit(benchmark::kMillisecond);

// One load of the file by a fresh engine's cycle manager: the rows it holds.
// (A function of its own, so that callgrind can count just this.)
[[gnu::noinline]] qsizetype loadCycleFileOnce(const QString& dir, const QString& path,
                                              const std::shared_ptr<ManualClock>& clock) {
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir, .clock = clock});
  CycleManager manager(engine, path);
  bool done = false;
  manager.init([&] { done = true; });
  runUntil(done);
  return manager.activeRows().size();
}

void BM_Load10000Rows(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("cycle.db"));
  {
    CycleRepository repo(path);
    bool done = false;
    repo.commit(QStringLiteral("guest"), benchRows(10000), {}, [&](const QString&) { done = true; });
    runUntil(done);
  }
  auto clock = std::make_shared<ManualClock>(benchNow().microsecondsSinceEpoch());
  loadCycleFileOnce(dir.path(), path, clock);  // the process's first-use costs (zones, fonts) outside
  for (auto _ : state)
    if (loadCycleFileOnce(dir.path(), path, clock) != 10000) state.SkipWithError("rows missing");
}
BENCHMARK(BM_Load10000Rows)->Unit(benchmark::kMillisecond);

// A signed-in account's 1 000 changed rows drained by one sync pass to the
// sync service on loopback: the load, the pull, then one upload and receipt per
// row. The loop sleeps between answers; its longest turn is the longest the
// cycle screens would stall meanwhile.
void BM_Drain1000DirtyRows(benchmark::State& state) {
  QTemporaryDir dir;
  {
    CycleRepository repo(QDir(dir.path()).filePath(QStringLiteral("cycle.db")));
    bool done = false;
    repo.commit(QStringLiteral("7"), benchRows(1000), {}, [&](const QString&) { done = true; });
    runUntil(done);
  }
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());  // the emulator's test CA
  SyncServiceEmulator server;
  auto clock = std::make_shared<ManualClock>(benchNow().microsecondsSinceEpoch());
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
  engine.get<ServerSyncClient>().setConfig(ServerSyncClient::Config{.origin = server.baseUrl()});
  installCloudSync(engine);
  auto& user = engine.get<UserManager>();
  user.currentUser = UserInfo{.id = 7};
  user.token = QStringLiteral("token-7");
  auto& manager = engine.get<CycleManager>();
  TurnWatch turns;
  for (auto _ : state) {  // once: the rows are clean afterwards
    benchWaitFor([&](auto finished) { manager.init(finished); });
    benchWaitFor([&](auto finished) { manager.sync(finished); });  // joins the pass the load started
  }
  if (manager.hasPendingSync() || manager.syncError() || server.rows.value(7).size() != 1000)
    state.SkipWithError("rows left behind");
  // A turn of the 5 ms watch that took longer is the loop held that long.
  state.counters["longest_turn_ms"] = turns.worstMs();
}
BENCHMARK(BM_Drain1000DirtyRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor of the drain: the same 1 000 upload requests (path, query, headers
// and bodies as the sync client sends them), one after another on one
// kept-alive connection to the same emulator, by the HTTP layer alone.
void BM_Bare1000PushRequests(benchmark::State& state) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
  SyncServiceEmulator server;
  net::HttpClient client;
  QList<QByteArray> bodies;
  for (const CycleRow& row : benchRows(1000))
    bodies << json::dumpBytes(Json{{"data", Json::array({row.toWire()})}});
  for (auto _ : state) {  // once: the same rows again would be updates
    qint64 cursor = 0;
    int failed = 0;
    qsizetype sent = 0;
    std::function<void()> finish;
    std::function<void()> next = [&] {
      if (sent == bodies.size()) return finish();
      net::HttpRequest r;
      r.method = "POST";
      r.url = QUrl(server.baseUrl() + QStringLiteral("/1.0/sync/push?data_type=13&last_server_time=%1&is_delete=0").arg(cursor));
      r.setHeader("Content-Type", "application/json");
      r.setHeader("Authorization", "Bearer token-7");
      r.setHeader("X-Device-Id", "bench-device");
      r.setHeader("X-Timezone", "Asia/Shanghai");
      r.body = bodies.at(sent++);
      r.expectJson = true;
      client.send(std::move(r), &client, [&](net::HttpResponse answer) {
        const std::optional<Json>& reply = answer.json;
        if (!answer.ok() || !reply || json::optInt(*reply, "errcode").value_or(-1) != 0) ++failed;
        else cursor = json::optInt(*reply, "last_server_time").value_or(cursor);
        next();
      });
    };
    benchWaitFor([&](auto finished) {
      finish = finished;
      next();
    });
    if (failed || server.rows.value(7).size() != 1000) state.SkipWithError("a request failed");
  }
}
BENCHMARK(BM_Bare1000PushRequests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Rows of `periods` periods and `days` day records committed for the guest.
void seedCycleFile(const QString& path, int periods, int days) {
  QList<CycleRow> rows = benchRows(days);
  for (const CyclePeriod& p : benchPeriods(periods))
    rows << CycleRow{QStringLiteral("period:") + p.id, p.toJson(), 0, true, false, 1};
  CycleRepository repo(path);
  bool done = false;
  repo.commit(QStringLiteral("guest"), rows, {}, [&](const QString&) { done = true; });
  runUntil(done);
}

// An engine over `dir` whose cycle manager has loaded its file.
std::unique_ptr<Engine> loadedCycleEngine(const QString& dir) {
  auto clock = std::make_shared<ManualClock>(benchNow().microsecondsSinceEpoch());
  auto engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir, .clock = clock});
  bool done = false;
  engine->get<CycleManager>().init([&] { done = true; });
  runUntil(done);
  return engine;
}

// A month with recorded periods, day marks and a prediction.
void BM_MonthPagePaint(benchmark::State& state) {
  QTemporaryDir dir;
  seedCycleFile(QDir(dir.path()).filePath(QStringLiteral("cycle.db")), 12, 120);
  auto engine = loadedCycleEngine(dir.path());
  CycleMonthGrid grid(*engine, engine->get<CycleManager>());
  grid.resize(520, 420);
  grid.setMonth(QDate(2025, 6, 1));
  QPixmap target(grid.size());
  for (auto _ : state) grid.render(&target);
}
BENCHMARK(BM_MonthPagePaint);

// The same month built from nothing: the grid made, laid out and painted once.
void BM_MonthPageBuild(benchmark::State& state) {
  QTemporaryDir dir;
  seedCycleFile(QDir(dir.path()).filePath(QStringLiteral("cycle.db")), 12, 120);
  auto engine = loadedCycleEngine(dir.path());
  QPixmap target(520, 420);
  for (auto _ : state) {
    CycleMonthGrid grid(*engine, engine->get<CycleManager>());
    grid.resize(target.size());
    grid.setMonth(QDate(2025, 6, 1));
    grid.render(&target);
  }
}
BENCHMARK(BM_MonthPageBuild);

// The statistics page over 200 recorded periods and their days: built, laid out and painted once.
[[gnu::noinline]] void renderStatisticsPageOnce(Engine& engine, QPixmap& target) {
  CycleStatisticsPage page(engine);
  page.resize(target.size());
  page.render(&target);
}

void BM_StatisticsPage200Periods(benchmark::State& state) {
  QTemporaryDir dir;
  seedCycleFile(QDir(dir.path()).filePath(QStringLiteral("cycle.db")), 200, 1000);
  auto engine = loadedCycleEngine(dir.path());
  if (engine->get<CycleManager>().periods().size() != 200) state.SkipWithError("periods missing");
  QPixmap target(480, 720);
  renderStatisticsPageOnce(*engine, target);  // fonts and styles loaded outside
  for (auto _ : state) renderStatisticsPageOnce(*engine, target);
}
BENCHMARK(BM_StatisticsPage200Periods)->Unit(benchmark::kMillisecond);

}  // namespace
