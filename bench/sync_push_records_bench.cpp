// The drain of 5,000 tracking records made offline through the sync queue to
// the emulator of the sync service on loopback TLS: how long it takes and how
// many requests it needs (new records travel fifty to a request).
#include "record/record_manager.h"
#include "sync_drain_world.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

std::unique_ptr<SyncDrainWorld> recordDrainWorld() {
  return std::make_unique<SyncDrainWorld>([](Engine& engine, std::function<void()> loaded) {
    engine.get<RecordManager>().init([loaded](const QString&) { loaded(); });
  });
}

void BM_Drain5000OfflineRecords(benchmark::State& state) {
  qsizetype requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = recordDrainWorld();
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
    state.ResumeTiming();
    w->sync().addRecordSyncTasks(made);
    w->drain();
    state.PauseTiming();
    requests = w->pushRequests();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["requests"] = double(requests);
  if (requests > 100) state.SkipWithError("more than 100 requests");
}
BENCHMARK(BM_Drain5000OfflineRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
