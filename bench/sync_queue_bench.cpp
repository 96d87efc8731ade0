// The sync queue's costs: a merge into a queue of 10,000, one pass's choice
// over 10,000 entries, the overall status over 5,000, re-queueing 5,000
// unsent items of each of three kinds into 5,000 queued, draining 1,000
// entries through an instant push with every save (also one taking a server
// id for each entry), and opening the panel
// over 5,000 entries.
#include "bench_wait.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "net/coro.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_runner.h"
#include "sync/transport/sse_sync_client.h"
#include "sync/ui/sync_status_panel.h"
#include "user/user_manager.h"
#include "wiring/sync_install.h"
#include "wiring/calendar_accounts_install.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

struct QueueBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine =
      std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  SyncQueueManager& sync() { return engine->get<SyncQueueManager>(); }
  SyncRunner& runner() { return engine->get<SyncRunner>(); }
  QueueBenchWorld() {
    installSyncRunner(*engine);
    installCalendarAccountPorts(*engine);
    auto& user = engine->get<UserManager>();
    UserInfo info;
    info.id = 7;
    user.currentUser = info;
    user.token = QStringLiteral("token-7");
  }
  static NoteItem note(qint64 id) {
    NoteItem n(QStringLiteral("<p>议题一、议题二</p>"), QStringLiteral("周会纪要 %1").arg(id), DateTime::local(2026, 5, 1));
    n.id = id;
    return n;
  }
  // `n` note entries, every fifth failed and waiting.
  void fill(int n) {
    const DateTime now = DateTime::local(2026, 5, 1, 10);
    for (int i = 1; i <= n; ++i) {
      SyncQueueEntry::RetryState retry;
      if (i % 5 == 0) retry = {1, now.addSeconds(i), QStringLiteral("网络请求超时，将自动重试"), 408};
      sync().enqueueOrMerge(std::make_shared<NoteSyncEntry>(QString::number(i), SyncOperationType::create,
                                                             now.addMicros(i), std::nullopt, note(i), retry),
                             false);
    }
  }
  void init() {
    bool done = false;
    sync().init().then([&] { done = true; });
    benchWait([&] { return done; });
  }
};

// A change merged into a queue of 10,000 (an update of a queued create).
void BM_MergeAt10000(benchmark::State& state) {
  QueueBenchWorld w;
  w.fill(10000);
  qint64 i = 0;
  for (auto _ : state) {
    const qint64 id = 1 + (i++ * 7919) % 10000;
    w.sync().enqueueOrMerge(std::make_shared<NoteSyncEntry>(QString::number(id), SyncOperationType::update,
                                                             DateTime::local(2026, 5, 2), std::nullopt,
                                                             QueueBenchWorld::note(id)));
  }
  state.counters["queued"] = double(w.sync().queueItems().size());
}
BENCHMARK(BM_MergeAt10000)->Unit(benchmark::kMicrosecond);

// One pass's choice of the next entry over 10,000.
void BM_PassSelection10000(benchmark::State& state) {
  QueueBenchWorld w;
  w.fill(10000);
  for (const SyncEntityType type : allSyncEntityTypes)
    w.sync().setProcessor(type, [](SyncQueueEntry&) -> QCoro::Task<SyncOutcome> { co_return SyncOutcome::success(); });
  const DateTime now = DateTime::local(2026, 5, 1, 10);
  for (auto _ : state) benchmark::DoNotOptimize(w.sync().planPass(now, true).entry);
}
BENCHMARK(BM_PassSelection10000)->Unit(benchmark::kMillisecond);

// The overall status over 5,000 entries that all failed (the whole queue is read).
void BM_GlobalStatus5000(benchmark::State& state) {
  QueueBenchWorld w;
  const DateTime now = DateTime::local(2026, 5, 1, 10);
  for (int i = 1; i <= 5000; ++i)
    w.sync().enqueueOrMerge(std::make_shared<NoteSyncEntry>(QString::number(i), SyncOperationType::update, now,
                                                             std::nullopt, QueueBenchWorld::note(i),
                                                             SyncQueueEntry::RetryState{5, std::nullopt, QStringLiteral("坏了"), 405}),
                             false);
  for (auto _ : state) benchmark::DoNotOptimize(w.runner().globalSyncStatus());
}
BENCHMARK(BM_GlobalStatus5000)->Unit(benchmark::kMicrosecond);

// Re-queueing 5,000 unsent events, records and notes each into 5,000 queued.
void BM_EnqueueAllUnsynced(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<QueueBenchWorld>();
    w->engine->get<CalendarAccountManager>().setAccounts(CalendarAccountManager::builtInAccounts());
    QList<EventPtr> events;
    QList<RecordItem> records;
    for (int i = 0; i < 5000; ++i) {
      CalendarEventFields f;
      f.id = QStringLiteral("e%1").arg(i);
      f.title = QStringLiteral("晨会");
      f.categoryId = QStringLiteral("default_category_work");
      f.start = DateTime::local(2026, 5, 1, 9).addDays(i % 300);
      f.end = f.start->addHours(1);
      events << std::make_shared<CalendarEvent>(f);
      RecordItem r;
      r.name = QStringLiteral("喝水");
      r.year = 2026, r.month = 5, r.day = 1 + i % 28;
      records << r;
    }
    w->engine->get<EventManager>().addEventList(events, false);
    QList<NoteItem> notes;
    for (int i = 0; i < 5000; ++i) notes << QueueBenchWorld::note(0);
    int created = 0;
    auto& recordStore = w->engine->get<RecordManager>();
    recordStore.init([&](const QString&) {
      recordStore.createAll(records, false, [&](QList<RecordItem>, QString) { ++created; });
    });
    w->engine->get<NoteManager>().init([&](const QString&) {
      w->engine->get<NoteManager>().createAll(notes, [&](QList<NoteItem>, QString) { ++created; });
    });
    benchWait([&] { return created == 2; });
    w->fill(5000);
    state.ResumeTiming();
    bool done = false;
    QMap<QString, int> counts;
    w->sync().enqueueAllUnsynced().then([&](const QMap<QString, int>& c) {
      counts = c;
      done = true;
    });
    benchWait([&] { return done; });
    state.PauseTiming();
    state.counters["events"] = counts.value("event");
    state.counters["records"] = counts.value("record");
    state.counters["notes"] = counts.value("note");
    state.counters["queued"] = double(w->sync().queueItems().size());
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EnqueueAllUnsynced)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 entries drained through `push` (made for the world's queue), with a
// save of the queue after each.
void drain1000(benchmark::State& state, const std::function<SyncQueueManager::Processor(SyncQueueManager&)>& push) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<QueueBenchWorld>();
    w->init();
    for (const SyncEntityType type : allSyncEntityTypes) w->sync().setProcessor(type, push(w->sync()));
    w->fill(1000);
    for (const SyncQueueEntryPtr& e : w->sync().queueItems()) e->clearRetryState();
    bool stored = false;
    w->sync().persistDirtyQueueThen([&](const QString&) { stored = true; });
    benchWait([&] { return stored; });
    state.ResumeTiming();
    w->sync().requestWake();
    benchWait([&] { return w->sync().queueItems().isEmpty() && !w->sync().loopRunning(); });
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}

// A push that answers at once.
void BM_Drain1000(benchmark::State& state) {
  drain1000(state, [](SyncQueueManager&) -> SyncQueueManager::Processor {
    return [](SyncQueueEntry&) -> QCoro::Task<SyncOutcome> { co_return SyncOutcome::success(); };
  });
}
BENCHMARK(BM_Drain1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A push that, as the app's do, takes the server's id for its entry and has
// the queue saved before it answers: each save writes that entry's row.
void BM_DrainTakingServerIds1000(benchmark::State& state) {
  drain1000(state, [](SyncQueueManager& sync) -> SyncQueueManager::Processor {
    return [&sync, next = std::make_shared<qint64>(0)](SyncQueueEntry& entry) -> QCoro::Task<SyncOutcome> {
      sync.adoptServerAssignedId(entry, ++*next);
      QCoro::Task<QString> saving = sync.persistDirtyQueue();
      co_await saving;
      co_return SyncOutcome::success();
    };
  });
}
BENCHMARK(BM_DrainTakingServerIds1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The panel made and laid out over 5,000 entries.
void BM_PanelOpen5000(benchmark::State& state) {
  QueueBenchWorld w;
  w.fill(5000);
  for (auto _ : state) {
    auto* panel = new SyncStatusPanel(*w.engine);
    panel->resize(SyncStatusPanel::panelWidth, 420);
    benchmark::DoNotOptimize(panel->list()->rows().size());
    state.PauseTiming();
    delete panel;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PanelOpen5000)->Unit(benchmark::kMillisecond);

// Realtime notices while another device drains a queue: one notice every
// 13 ms for 4 s (as 1,000 changes in 40 s arrive, a tenth of the time) into
// pulls of 10 ms, with the throttle window a tenth of its 2 s. The counter
// "pulls" is the figure: one per window at most, about 20, not one per pull's end.
void BM_RealtimeBurstPulls(benchmark::State& state) {
  for (auto _ : state) {
    QueueBenchWorld w;
    SyncRunner::Timings t = w.runner().timings();
    t.sseThrottleMs = 200;
    w.runner().setTimings(t);
    int pulls = 0;
    w.runner().pullRun = [&pulls](bool) -> QCoro::Task<SyncPullOutcome> {
      ++pulls;
      net::Delay work(nullptr, 10);
      co_await work;
      co_return SyncPullOutcome{true, {}, std::nullopt};
    };
    w.init();
    QElapsedTimer burst;
    burst.start();
    QTimer notices;
    QObject::connect(&notices, &QTimer::timeout, &notices, [&] {
      if (burst.elapsed() >= 4000) return notices.stop();
      w.runner().handleSseEvent(SseSyncEvent{"sync_notify", 7});
    });
    notices.start(13);
    benchWait([&] { return !notices.isActive() && !w.runner().pulling(); });
    state.counters["pulls"] = pulls;
  }
}
BENCHMARK(BM_RealtimeBurstPulls)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
