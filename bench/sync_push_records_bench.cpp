// The drain of 5,000 tracking records made offline through the sync queue to
// the emulator of the sync service on loopback TLS: how long it takes and how
// many requests it needs (new records travel fifty to a request).
#include "bench_wait.h"
#include "engine/engine.h"
#include "record/record_manager.h"
#include "support/maker_services/sync.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/transport/server_sync_client.h"
#include "user/user_manager.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct RecordDrainWorld {
  QTemporaryDir dir;
  SyncServiceEmulator server;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  RecordDrainWorld() {
    engine.get<ServerSyncClient>().setConfig({.origin = server.baseUrl()});
    server.needPullGuard = false;
    UserInfo info;
    info.id = 7;
    auto& user = engine.get<UserManager>();
    user.currentUser = info;
    user.token = QStringLiteral("token-7");
    user.isSessionExpired = false;
    user.notifyAuthStateChanged();
    benchWaitFor([&](auto finished) { engine.get<RecordManager>().init([finished](const QString&) { finished(); }); });
    bool ready = false;
    engine.get<SyncQueueManager>().init().then([&] { ready = true; });
    benchWait([&] { return ready; });
  }
};

void BM_Drain5000OfflineRecords(benchmark::State& state) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
  qsizetype requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<RecordDrainWorld>();
    QList<RecordItem> input;
    for (int i = 0; i < 5000; ++i) {
      RecordItem r;
      r.name = QStringLiteral("喝水");
      r.value = QString::number(i);
      r.year = 2026, r.month = 5, r.day = 1 + i % 28, r.hour = 8, r.minute = i % 60;
      input << r;
    }
    QList<RecordItem> made;
    benchWaitFor([&](auto finished) {
      w->engine.get<RecordManager>().createAll(input, false, [&, finished](QList<RecordItem> stored, const QString&) {
        made = std::move(stored);
        finished();
      });
    });
    auto& sync = w->engine.get<SyncQueueManager>();
    state.ResumeTiming();
    sync.addRecordSyncTasks(made);
    benchWait([&] { return sync.queueItems().isEmpty() && !sync.loopRunning(); });
    state.PauseTiming();
    requests = w->server.requestsTo(QStringLiteral("/1.0/sync/push")).size();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["requests"] = double(requests);
  if (requests > 100) state.SkipWithError("more than 100 requests");
}
BENCHMARK(BM_Drain5000OfflineRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
