#pragma once

#include "cycle/cycle_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "sync/transport/server_sync_client.h"
#include "sync/sync_queue_database.h"
#include "user/user_manager.h"
#include "utils/sqlite_worker.h"
#include "wiring/calendar_accounts_install.h"
#include "wiring/reminder_follower_install.h"
#include "wiring/sync_install.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// The engine's cloud sync, as the app wires it, over the sync service at `origin`.
inline void connectCloudSync(Engine& engine, const QString& origin) {
  engine.get<ServerSyncClient>().setConfig(ServerSyncClient::Config{.origin = origin});
  installCloudSync(engine);
}

// A count of sync_queue.db's rows by a query of one number.
inline qint64 syncStoreCount(Engine& engine, const QString& sql) {
  std::optional<qint64> count;
  engine.get<SyncQueueDatabase>().worker().read<qint64>(
      [sql](SqliteDatabase& db, qint64& out, QString&) {
        return db.query(sql, {}, [&](const SqliteStatement& s) { out = s.int64(0); });
      },
      [&](qint64 value, QString) { count = value; });
  EXPECT_TRUE(waitUntil([&] { return count.has_value(); }));
  return count.value_or(-1);
}

// A main engine over a temporary directory with a settable clock, and the
// cycle manager of it.
struct CycleWorld {
  QTemporaryDir dir;
  // Saturday 15 March 2025, 10:00 on the device's clock.
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2025, 3, 15, 10).toUtc().microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;

  CycleWorld() { open(); }
  void open() {
    engine.reset();
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    // The period reminder follows the store's changes, as in the app.
    installReminderFollower(*engine);
    installCalendarAccountPorts(*engine);
  }
  CycleManager& manager() { return engine->get<CycleManager>(); }
  QString path() const { return QDir(dir.path()).filePath(QStringLiteral("cycle.db")); }
  QDate today() const { return cycleDateOnly(DateTime::fromMicros(clock->nowMicros(), DateTimeKind::utc)); }

  void load() {
    bool done = false;
    manager().init([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  // Runs a write and answers its error text (empty: stored).
  QString write(FunctionRef<void(CycleManager::Done)> call) {
    bool finished = false;
    QString error = QStringLiteral("pending");
    call([&](std::optional<CycleError> e) {
      error = e ? cycleErrorMessage(*e) : QString();
      finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    return error;
  }
  void signIn(qint64 id, const QString& token = QStringLiteral("token")) {
    auto& user = engine->get<UserManager>();
    UserInfo info;
    info.id = id;
    user.currentUser = info;
    user.token = token;
    user.notifyAuthStateChanged();
  }
  void signOut() {
    auto& user = engine->get<UserManager>();
    user.currentUser.reset();
    user.token.reset();
    user.notifyAuthStateChanged();
  }
  // A synced reminder rule: three days before the window, at 20:00 in Shanghai.
  static CycleSettings shanghaiRule(const QString& id) {
    CycleSettings rule;
    rule.reminderRuleId = id;
    rule.reminderTimezone = "Asia/Shanghai";
    rule.reminders = true;
    rule.reminderDays = 3;
    rule.reminderMinutes = 1200;
    return rule;
  }
  // A closed period of `length` days from `start`.
  static CyclePeriod period(const QDate& start, int length, QString id = {}) {
    return CyclePeriod{id.isEmpty() ? cycleNewUuid() : id, start, start.addDays(length - 1), {}};
  }
};
