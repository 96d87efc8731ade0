// The overall sync status (the status button, its popover, the cloud-sync page)
// reads "syncing" while a calendar account refreshes, as the account's own
// refresh marks it, and is told when that begins and ends.

#include "accounts/calendar_account_refresh.h"
#include "accounts/sync/other_accounts_refresh.h"
#include "support/caldav/scripted_dav_server.h"
#include "sync/sync_queue_world.h"
#include "wiring/calendar_accounts_install.h"

#include <QSignalSpy>

namespace {

TEST(SyncStatusAccountRefresh, ACalDavAccountThatRefreshesMakesTheOverallStatusSyncing) {
  SyncQueueWorld w;
  auto& runner = w.runner();
  auto& accounts = w.engine->get<CalendarAccountManager>();
  bool ready = false;
  accounts.init([&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  ASSERT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::allSynced);

  // The server holds its answers until the test lets them go.
  bool answer = false;
  QList<ScriptedDavServer::Reply> held;
  ScriptedDavServer dav([&](const ScriptedDavServer::Request&, ScriptedDavServer::Reply reply) {
    if (answer) return reply({.status = 503});
    held << std::move(reply);
  });
  CalendarAccount account;
  account.id = QStringLiteral("dav");
  account.type = CalendarAccountType::caldav;
  account.username = QStringLiteral("u");
  account.password = QStringLiteral("p");
  account.url = dav.baseUrl();
  bool added = false;
  accounts.addAccount(account, [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));

  QSignalSpy told(&w.sync().changed, &ChangeCounter::changed);
  bool ended = false;
  const auto run = [&ended](QCoro::Task<CalendarRefreshOutcome> refresh) -> QCoro::Task<> {
    (void)co_await refresh;
    ended = true;
  };
  (void)run(w.engine->get<CalendarAccountRefresh>().listCalendars(account.id, true));
  ASSERT_TRUE(waitUntil([&] { return !held.isEmpty(); }));
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::syncing);
  EXPECT_GE(told.count(), 1) << "the status button hears that a refresh began";

  const qsizetype before = told.count();
  answer = true;
  for (const ScriptedDavServer::Reply& reply : std::exchange(held, {})) reply({.status = 503});
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::allSynced);
  EXPECT_GT(told.count(), before) << "and that it ended";
}

// The pull of the other calendar accounts (the last step of a full sync, or the
// background refresh) reads syncing from its start to its end, before the
// cloud's failed pull, which shows again once it ends.
TEST(SyncStatusAccountRefresh, APullOfTheOtherAccountsReadsSyncingBeforeAFailedPull) {
  SyncQueueWorld w;
  installOtherAccountsRefresh(*w.engine);  // as the app installs it
  auto& runner = w.runner();
  auto& accounts = w.engine->get<CalendarAccountManager>();
  bool ready = false;
  accounts.init([&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  runner.pullRun = [](bool) -> QCoro::Task<SyncPullOutcome> { co_return SyncPullOutcome{false, {}, QStringLiteral("拉取失败")}; };
  w.run(runner.pullFromServer());
  ASSERT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::failed);

  QList<ScriptedDavServer::Reply> held;
  ScriptedDavServer dav([&](const ScriptedDavServer::Request&, ScriptedDavServer::Reply reply) { held << std::move(reply); });
  CalendarAccount account;
  account.id = QStringLiteral("dav");
  account.type = CalendarAccountType::caldav;
  account.username = QStringLiteral("u");
  account.password = QStringLiteral("p");
  account.url = dav.baseUrl();
  bool added = false;
  accounts.addAccount(account, [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));

  QSignalSpy told(&w.sync().changed, &ChangeCounter::changed);
  bool ended = false;
  const auto run = [&ended](QCoro::Task<> pull) -> QCoro::Task<> {
    co_await pull;
    ended = true;
  };
  (void)run(w.engine->get<OtherAccountsRefresh>().pullOtherAccounts());
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::syncing) << "from its start";
  EXPECT_GE(told.count(), 1);
  ASSERT_TRUE(waitUntil([&] { return !held.isEmpty(); }));
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::syncing) << "while an account answers";
  while (!ended) {
    for (const ScriptedDavServer::Reply& reply : std::exchange(held, {})) reply({.status = 503});
    waitUntil([&] { return ended || !held.isEmpty(); }, 2000);
  }
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::failed);
  EXPECT_EQ(runner.lastPullErrorMessage(), QStringLiteral("拉取失败"));
}

}  // namespace
