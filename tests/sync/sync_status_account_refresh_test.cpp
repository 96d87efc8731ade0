// The overall sync status (the status button, its popover, the cloud-sync page)
// reads "syncing" while a calendar account refreshes, as the account's own
// refresh marks it, and is told when that begins and ends.

#include "accounts/calendar_account_refresh.h"
#include "support/caldav/scripted_dav_server.h"
#include "sync/sync_queue_world.h"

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

}  // namespace
