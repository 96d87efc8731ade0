// Demo account figures: generating the record series, an activation over the
// real stores (wipe and seeding, the bulk insert of about 3,550 records
// included), the wipe alone, and the start-up import of 5,000 old rows.

#include "app/app_startup.h"
#include "bench_wait.h"
#include "demo/demo_data_service.h"
#include "engine/engine.h"
#include "migration/legacy_local_data_importer.h"
#include "platform/memory_preferences_store.h"
#include "wiring/install_subsystems.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

QString demoBenchRun(QCoro::Task<QString> task) {
  std::optional<QString> out;
  auto run = [&out](QCoro::Task<QString> t) -> QCoro::Task<> { out = co_await t; };
  (void)run(std::move(task));
  benchWait([&] { return out.has_value(); });
  return *out;
}

// The assembled app's main engine over a fresh folder, started.
struct DemoBenchApp {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(qint64(1773626400) * 1000000);  // 2026-03-16
  Engine engine{Engine::Options{.kind = EngineKind::main, .windowId = QStringLiteral("main"), .dataDir = dir.path(),
                                .preferences = std::make_shared<MemoryPreferencesStore>(Json{{"policiesAccepted", true}}),
                                .clock = clock}};
  DemoBenchApp() {
    installSubsystems(engine);
    bool started = false;
    engine.get<AppStartup>().appInit([&](const QString&) { started = true; });
    benchWait([&] { return started; });
  }
};

void BM_DemoBuildRecords(benchmark::State& state) {
  const DemoTimeline timeline(DateTime::local(2026, 3, 16, 10));
  for (auto _ : state) benchmark::DoNotOptimize(DemoDataService::_buildRecords(timeline).size());
}
BENCHMARK(BM_DemoBuildRecords)->Unit(benchmark::kMillisecond);

void BM_DemoActivation(benchmark::State& state) {
  DemoBenchApp app;
  auto& demo = app.engine.get<DemoDataService>();
  for (auto _ : state) {
    const QString error = demoBenchRun(demo.activateDemoAccount());
    if (!error.isEmpty()) state.SkipWithError(error.toStdString().c_str());
  }
}
BENCHMARK(BM_DemoActivation)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DemoWipe(benchmark::State& state) {
  DemoBenchApp app;
  auto& demo = app.engine.get<DemoDataService>();
  for (auto _ : state) {
    state.PauseTiming();
    const QString seeded = demoBenchRun(demo.activateDemoAccount());
    state.ResumeTiming();
    const QString error = demoBenchRun(demo.clearDemoLocalData());
    if (!seeded.isEmpty() || !error.isEmpty()) state.SkipWithError("demo data failed");
  }
}
BENCHMARK(BM_DemoWipe)->Unit(benchmark::kMillisecond)->Iterations(5);

// 2,500 old notes and 2,500 old records, as the previous generation left them.
void demoBenchLegacyFiles(const QString& dataDir) {
  const QString folder = LegacyLocalDataImporter::legacyFolder(dataDir);
  QDir().mkpath(folder);
  const auto make = [&folder](const char* file, const char* schema, const char* insert) {
    sqlite3* db = nullptr;
    sqlite3_open(QDir(folder).filePath(QString::fromLatin1(file)).toUtf8().constData(), &db);
    sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 2500; ++i) sqlite3_exec(db, insert, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  make("note.db",
       "CREATE TABLE note(id INTEGER PRIMARY KEY, content TEXT, create_time INTEGER, update_time INTEGER, color INTEGER,"
       " is_star INTEGER, is_lock INTEGER, tag TEXT, year INTEGER, month INTEGER, day INTEGER, is_delete INTEGER, sync_id INTEGER)",
       "INSERT INTO note(content, create_time, update_time, color, is_star, is_lock, tag, year, month, day, is_delete, sync_id)"
       " VALUES('<p>旧便签</p><p>第二行</p>', 1700000000, 1700000100, -16777216, 0, 0, '旧', 2024, 5, 1, 0, 0)");
  make("record.db",
       "CREATE TABLE record(id INTEGER PRIMARY KEY, name TEXT, type TEXT, \"desc\" TEXT, unit TEXT, value TEXT, year INTEGER,"
       " month INTEGER, day INTEGER, hour INTEGER, min INTEGER, is_delete INTEGER, sync_id INTEGER)",
       "INSERT INTO record(name, type, desc, unit, value, year, month, day, hour, min, is_delete, sync_id)"
       " VALUES('体重', '晨间', '', 'kg', '71.5', 2024, 5, 1, 7, 30, 0, 0)");
}

void BM_LegacyImport5000Rows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    demoBenchLegacyFiles(dir.path());
    Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    LegacyLocalDataImporter importer(engine);
    state.ResumeTiming();
    const QString error = demoBenchRun(importer.importIfNeeded());
    if (!error.isEmpty()) state.SkipWithError(error.toStdString().c_str());
  }
}
BENCHMARK(BM_LegacyImport5000Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
