#pragma once

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "course/course_manager.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "sync/engine/sync_queue_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "sync/transport/reminder_compatibility.h"
#include "support/calendar_providers.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/maker_services/sync.h"
#include "sync/transport/server_sync_client.h"
#include "user/user_manager.h"
#include "wiring/calendar_accounts_install.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

// Signs the engine's session in as user `id` ("token-<id>"), as a sign-in leaves it.
inline void signInForSync(Engine& engine, qint64 id) {
  UserInfo info;
  info.id = id;
  auto& user = engine.get<UserManager>();
  user.currentUser = info;
  user.token = QStringLiteral("token-%1").arg(id);
  user.isSessionExpired = false;
  user.notifyAuthStateChanged();
}

// The event store as the app's start-up wires it for the cloud: it knows
// which calendars are the cloud's and keeps the synced reminder settings.
inline void wireEventStoreForCloud(Engine& engine) {
  installCalendarAccountPorts(engine);
  engine.get<EventManager>().reminderPreserver = [](const std::optional<QList<EventReminder>>& local,
                                                    const std::optional<QList<EventReminder>>& pulled,
                                                    const Json& record) {
    return preserveSyncedReminderSettings(local, pulled, record);
  };
}

// Loads every store a device syncs (calendars, events, to-do lists, tags and
// to-dos, notes and their groups, records, courses), then reads its queue.
inline void loadDeviceStoresAndQueue(Engine& engine) {
  int loaded = 0;
  const auto one = [&loaded](const QString& e) {
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    ++loaded;
  };
  engine.get<CalendarAccountManager>().init(one);
  engine.get<EventManager>().init(nullptr, {}, one);
  engine.get<TodoAccountManager>().init(one);
  engine.get<TodoTagManager>().init(one);
  engine.get<TodoManager>().init(one);
  engine.get<NoteManager>().init(one);
  engine.get<NoteGroupManager>().init(one);
  engine.get<RecordManager>().init(one);
  engine.get<CourseManager>().init(one);
  EXPECT_TRUE(waitUntil([&] { return loaded == 9; }, 20000));
  bool ready = false;
  engine.get<SyncQueueManager>().init().then([&] { ready = true; });
  EXPECT_TRUE(waitUntil([&] { return ready; }, 20000));
}

// The device's own id, as the app keeps it in its preferences.
inline void setSyncDeviceId(Engine& engine, const QString& deviceId) {
  bool written = false;
  engine.preferences().setString(QStringLiteral("deviceUniqueId"), deviceId, [&](bool) { written = true; });
  EXPECT_TRUE(waitUntil([&] { return written; }));
}

// A main engine over a temporary folder whose sync client talks to the
// emulator's sync service over TLS, signed in as user `id` ("token-<id>").
struct SyncServiceWorld {
  QTemporaryDir dir;
  SyncServiceEmulator server;
  std::unique_ptr<Engine> engine;

  // `clock`: the engine's clock (none: the system's), which the service's
  // own agrees with, as a device's set right does.
  explicit SyncServiceWorld(ServerSyncClient::Config config = {}, std::shared_ptr<Clock> clock = nullptr)
      : engine(std::make_unique<Engine>(
            Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock})) {
    if (clock) server.clock = std::move(clock);
    registerCalendarProviders(*engine);
    installCalendarAccountPorts(*engine);
    config.origin = server.baseUrl();
    client().setConfig(config);
    signIn(7);
  }
  ServerSyncClient& client() { return engine->get<ServerSyncClient>(); }
  UserManager& user() { return engine->get<UserManager>(); }
  SettingsManager& settings() { return engine->get<SettingsManager>(); }
  void signIn(qint64 id) { signInForSync(*engine, id); }
  void signOut() {
    user().currentUser.reset();
    user().token.reset();
    user().notifyAuthStateChanged();
  }
  // Waits for a task's value.
  template <class T>
  T run(QCoro::Task<T>&& task) {
    std::optional<T> out;
    std::move(task).then([&](const T& value) { out = value; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 20000));
    return out.value_or(T{});
  }
};
