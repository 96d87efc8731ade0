// A change of the session makes the main window's lists read their data again:
// the account sidebar rebuilds its accounts and calendars (the local account's
// calendars are the signed-in user's), and the records and notes views hear
// from their stores.
#include "calendar/event/account_category_list_notifier.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "user/user_manager.h"
#include "wiring/install_subsystems.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SessionViews, AnExpiredSessionRebuildsTheAccountSidebarAndTheStoresViews) {
  QTemporaryDir dir;
  auto clock = std::make_shared<ManualClock>();
  clock->setMillis(DateTime::local(2026, 3, 2, 9, 0).millisecondsSinceEpoch());
  Engine engine(Engine::Options{.kind = EngineKind::main, .windowId = "main", .dataDir = dir.path(),
                                .preferences = std::make_shared<MemoryPreferencesStore>(Json{{"policiesAccepted", true}}),
                                .clock = clock});
  engine.get<SettingsManager>().loadFromPrefs();
  installSubsystems(engine);
  auto& users = engine.get<UserManager>();
  users.currentUser = UserInfo{.id = 7, .nickName = QStringLiteral("小林")};
  users.token = QStringLiteral("t0k3n");

  const qint64 sidebarBefore = engine.get<AccountCategoryListNotifier>().changes.value();
  QSignalSpy records(&engine.get<RecordManager>(), &RecordManager::changed);
  QSignalSpy notes(&engine.get<NoteManager>(), &NoteManager::changed);
  const qint64 sessionBefore = users.authStateVersion.value();

  users.markSessionExpired();
  ASSERT_GT(users.authStateVersion.value(), sessionBefore);

  EXPECT_GT(engine.get<AccountCategoryListNotifier>().changes.value(), sidebarBefore);
  EXPECT_GE(records.count(), 1);
  EXPECT_GE(notes.count(), 1);
  drainEvents(100);
}

}  // namespace
