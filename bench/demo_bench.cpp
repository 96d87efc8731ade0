// Demo account figures: generating the record series, an activation over the
// real stores (wipe and seeding, the bulk insert of about 3,550 records
// included), the wipe alone, and the start-up import of 5,000 old rows.

#include "app/app_startup.h"
#include "bench_wait.h"
#include "demo/demo_data_service.h"
#include "engine/engine.h"
#include "migration/legacy_local_data_importer.h"
#include "engine/memory_preferences_store.h"
#include "user/user_manager.h"
#include "wiring/install_subsystems.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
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
    engine.get<UserManager>().setConfig({QString(), QStringLiteral("Bench2026ab"), QStringLiteral("demo@oruvelia.invalid")});
    bool started = false;
    engine.get<AppStartup>().appInit([&](const QString&) { started = true; });
    benchWait([&] { return started; });
  }
  // The demo login: the session switched to the demo one, then the activation.
  QString signIn() {
    std::optional<ApiResult> out;
    auto run = [&out](QCoro::Task<ApiResult> t) -> QCoro::Task<> { out = co_await t; };
    (void)run(engine.get<UserManager>().loginWithDemoAccount(QStringLiteral("demo@oruvelia.invalid"),
                                                             QStringLiteral("Bench2026ab")));
    benchWait([&] { return out.has_value(); });
    return out->success ? QString() : out->message.value_or(QStringLiteral("sign-in failed"));
  }
};

void BM_DemoBuildRecords(benchmark::State& state) {
  const DemoTimeline timeline(DateTime::local(2026, 3, 16, 10));
  for (auto _ : state) benchmark::DoNotOptimize(DemoDataService::_buildRecords(timeline).size());
}
BENCHMARK(BM_DemoBuildRecords)->Unit(benchmark::kMillisecond);

void BM_DemoActivation(benchmark::State& state) {
  DemoBenchApp app;
  for (auto _ : state) {
    const QString error = app.signIn();
    if (!error.isEmpty()) state.SkipWithError(error.toStdString().c_str());
  }
}
BENCHMARK(BM_DemoActivation)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DemoWipe(benchmark::State& state) {
  DemoBenchApp app;
  auto& demo = app.engine.get<DemoDataService>();
  for (auto _ : state) {
    state.PauseTiming();
    const QString seeded = app.signIn();
    state.ResumeTiming();
    const QString error = demoBenchRun(demo.clearDemoLocalData());
    if (!seeded.isEmpty() || !error.isEmpty()) state.SkipWithError("demo data failed");
  }
}
BENCHMARK(BM_DemoWipe)->Unit(benchmark::kMillisecond)->Iterations(5);

// 5,000 old rows as the previous generation left them: 1,250 each of events,
// to-dos, notes and records.
void demoBenchLegacyFiles(const QString& dataDir) {
  const QString folder = LegacyLocalDataImporter::legacyFolder(dataDir);
  QDir().mkpath(folder);
  const auto make = [&folder](const char* file, const char* schema, const char* insert) {
    sqlite3* db = nullptr;
    sqlite3_open(QDir(folder).filePath(QString::fromLatin1(file)).toUtf8().constData(), &db);
    sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 1250; ++i) sqlite3_exec(db, insert, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  make("event.db",
       "CREATE TABLE event(id INTEGER PRIMARY KEY, title TEXT, \"desc\" TEXT, location TEXT, rss_id INTEGER, event_type INTEGER,"
       " whole_day INTEGER, start_year INTEGER, start_month INTEGER, start_day INTEGER, start_hour INTEGER, start_min INTEGER,"
       " end_year INTEGER, end_month INTEGER, end_day INTEGER, end_hour INTEGER, end_min INTEGER, repeat_type INTEGER,"
       " remind_list TEXT, is_delete INTEGER, sync_id INTEGER)",
       "INSERT INTO event(title, \"desc\", location, rss_id, event_type, whole_day, start_year, start_month, start_day,"
       " start_hour, start_min, end_year, end_month, end_day, end_hour, end_min, repeat_type, is_delete, sync_id)"
       " VALUES('旧日程', '旧版说明', '会议室', 0, 0, 0, 2024, 5, 6, 9, 0, 2024, 5, 6, 10, 0, 0, 0, 0)");
  make("todo.db",
       "CREATE TABLE todo(id INTEGER PRIMARY KEY, content TEXT, \"desc\" TEXT, priority INTEGER, tag TEXT, complete INTEGER,"
       " complete_time INTEGER, create_time INTEGER, is_remind INTEGER, year INTEGER, month INTEGER, day INTEGER,"
       " hour INTEGER, min INTEGER, whole_day INTEGER, repeat_type INTEGER, ext_data TEXT, is_delete INTEGER, sync_id INTEGER)",
       "INSERT INTO todo(content, \"desc\", priority, complete, create_time, is_remind, year, month, day, hour, min,"
       " whole_day, repeat_type, is_delete, sync_id) VALUES('旧待办', '旧版说明', 2, 0, 1700000000, 1, 2024, 5, 6, 9, 0, 0, 0, 0, 0)");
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
    else if (QFileInfo::exists(LegacyLocalDataImporter::leftBehindFolder(dir.path())))
      state.SkipWithError("some old rows were not imported");
  }
}
BENCHMARK(BM_LegacyImport5000Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
