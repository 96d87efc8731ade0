#pragma once

#include "bench_wait.h"
#include "engine/engine.h"
#include "support/maker_services/sync.h"
#include "sync/engine/sync_queue_manager.h"
#include "support/app_sync_processors.h"
#include "sync/transport/server_sync_client.h"
#include "user/user_manager.h"

#include <QTemporaryDir>

#include <functional>

// Signs the engine's session in as user 7 of the emulator ("token-7").
inline void benchSignIn(Engine& engine) {
  UserInfo info;
  info.id = 7;
  auto& user = engine.get<UserManager>();
  user.currentUser = info;
  user.token = QStringLiteral("token-7");
  user.isSessionExpired = false;
  user.notifyAuthStateChanged();
}

// A main engine over a temporary folder, signed in as user 7 of the emulator
// of the sync service on loopback TLS, its stores loaded by `loadStores` and
// its sync queue ready: what a drain of queued changes runs in.
struct SyncDrainWorld {
  QTemporaryDir dir;
  SyncServiceEmulator server;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};

  explicit SyncDrainWorld(const std::function<void(Engine&, std::function<void()> loaded)>& loadStores) {
    qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
    engine.get<ServerSyncClient>().setConfig({.origin = server.baseUrl()});
    server.needPullGuard = false;
    benchSignIn(engine);
    installAppSyncProcessors(engine);
    benchWaitFor([&](auto finished) { loadStores(engine, finished); });
    bool ready = false;
    sync().init().then([&] { ready = true; });
    benchWait([&] { return ready; });
  }
  SyncQueueManager& sync() { return engine.get<SyncQueueManager>(); }
  // Waits until the queue is empty and its loop has stopped.
  void drain() {
    benchWait([&] { return sync().queueItems().isEmpty() && !sync().loopRunning(); });
  }
  [[nodiscard]] qsizetype pushRequests() const { return server.requestsTo(QStringLiteral("/1.0/sync/push")).size(); }
};
