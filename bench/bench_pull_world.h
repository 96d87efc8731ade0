#pragma once

#include "bench_wait.h"
#include "emulator_thread.h"
#include "turn_watch.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/pull/pull_run.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "wiring/calendar_accounts_install.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

// A main engine over a fresh folder, signed in as user 7 of the emulator's
// sync service (loopback TLS, the service on a thread of its own, so its
// answer is not counted as the client's turn), for the pull's benchmarks. `load` starts the
// stores a benchmark needs, each answering once through the callback; the
// sync engine starts after them.
struct BenchPullWorld {
  QTemporaryDir dir;
  SyncEmulatorThread server;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  BenchPullWorld(int stores, const std::function<void(Engine&, std::function<void(const QString&)>)>& load) {
    qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
    engine.get<ServerSyncClient>().setConfig({.origin = server.origin()});
    installCalendarAccountPorts(engine);
    UserInfo info;
    info.id = 7;
    engine.get<UserManager>().currentUser = info;
    engine.get<UserManager>().token = QStringLiteral("token-7");
    int loaded = 0;
    load(engine, [&loaded](const QString&) { ++loaded; });
    benchWait([&] { return loaded == stores; });
    bool ready = false;
    engine.get<SyncQueueManager>().init().then([&] { ready = true; });
    benchWait([&] { return ready; });
  }
  // One pull; the longest turn of the GUI loop meanwhile (the longest gap
  // between the ticks of a 5 ms timer). The loop sleeps between events, as
  // in the floors' store calls, so the workers have the cores to themselves.
  SyncPullOutcome pull(qint64* longest = nullptr) {
    std::optional<SyncPullOutcome> out;
    TurnWatch watch;
    benchWaitFor([&](std::function<void()> finished) {
      runCloudPull(engine).then([&out, finished](const SyncPullOutcome& o) {
        out = o;
        finished();
      });
    });
    if (longest) *longest = std::max(*longest, qint64(watch.worstMs()));
    return *out;
  }
};

// A world with the calendar's and the to-dos' stores loaded, for pulls of events and to-dos.
struct CalendarAndTodoPullWorld : BenchPullWorld {
  CalendarAndTodoPullWorld()
      : BenchPullWorld(5, [](Engine& engine, std::function<void(const QString&)> one) {
          engine.get<CalendarAccountManager>().init(one);
          engine.get<EventManager>().init(nullptr, {}, one);
          engine.get<TodoAccountManager>().init(one);
          engine.get<TodoTagManager>().init(one);
          engine.get<TodoManager>().init(one);
        }) {}
};

// Each iteration in a fresh `World`: `seed` and the teardown untimed, one
// timed `run` (by default a pull that must succeed), the longest GUI-loop turn
// of the timed runs as a counter.
template <class World>
void benchInFreshWorld(benchmark::State& state, const std::function<void(World&)>& seed,
                       const std::function<void(World&, qint64* longest)>& run = {}) {
  qint64 longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<World>();
    if (seed) seed(*w);
    state.ResumeTiming();
    if (run) run(*w, &longest);
    else if (!w->pull(&longest).succeeded) state.SkipWithError("pull failed");
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  if (!run) state.counters["longest_turn_ms"] = double(longest);
}
