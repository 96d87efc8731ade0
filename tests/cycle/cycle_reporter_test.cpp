// The cloud reminder reporter against the loopback sync service: dedupe,
// back-off, withdrawal, conflicts and account switches.

#include "cycle/cycle_reminder_reporter.h"
#include "cycle/cycle_sync_ports.h"
#include "cycle/cycle_test_support.h"
#include "platform/preferences_store.h"
#include "settings/settings_manager.h"
#include "support/sync_service_emulator.h"
#include "support/sync_test_transport.h"
#include "wiring/cycle_install.h"

namespace {

// An engine signed in as user 7 whose reporter sends a fixed request.
struct ReporterWorld {
  ReporterWorld() {
    transport = std::make_shared<HttpCycleSyncTransport>(*w.engine, server.baseUrl());
    w.engine->get<CycleSyncPorts>().transport = transport;
    signIn(7);
    reporter().rowsBuilder = [this] { return request; };
    reporter().localRouteEnabled = [] { return std::optional(true); };
    reporter().onConflict = [this] { ++conflicts; };
  }
  CycleReminderReporter& reporter() { return w.engine->get<CycleReminderReporter>(); }
  void signIn(qint64 id) { w.signIn(id, QStringLiteral("token-%1").arg(id)); }
  void refresh() {
    bool done = false;
    reporter().refresh([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  }
  void withdraw(const QString& account, const QString& token) {
    bool done = false;
    reporter().withdraw(account, token, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  }
  qsizetype reports() const { return server.requestsTo("/1.0/reminders/report").size(); }
  void advanceMinutes(double minutes) { w.clock->advanceMillis(qint64(minutes * 60000)); }
  PreferencesStore& prefs() { return w.engine->preferences(); }

  static Json requestWith(qint64 at) {
    Json r = Json::object();
    r["rule_id"] = "rule-1";
    r["source_cursor"] = 0;
    r["withdraw_only"] = false;
    Json item = Json::object();
    item["client_id"] = "cycle:v1:2025-04-10:" + std::to_string(at);
    item["item_type"] = "cycle";
    item["trigger_time"] = at;
    r["reminders"] = Json::array({item});
    return r;
  }

  SyncServiceEmulator server;
  CycleWorld w;
  std::shared_ptr<HttpCycleSyncTransport> transport;
  std::optional<Json> request = requestWith(1744250400000);
  int conflicts = 0;
};

TEST(CycleReminderReporter, AnAcceptedRequestIsNotSentAgainWithinADay) {
  ReporterWorld r;
  r.refresh();
  ASSERT_EQ(r.reports(), 1);
  EXPECT_EQ(r.server.reminders.value(7).size(), 1u);
  const Json body = json::parse(r.server.requestsTo("/1.0/reminders/report").first().body).value_or(Json());
  EXPECT_EQ(body["scope"], "cycle");
  EXPECT_EQ(body["local_route_enabled"], true);
  EXPECT_EQ(body["rule_id"], "rule-1");
  EXPECT_EQ(r.prefs().getBool("cycle_cloud_v2_7_pending"), false);
  r.refresh();
  EXPECT_EQ(r.reports(), 1);
  // A changed request goes out at once.
  r.request = ReporterWorld::requestWith(1744250460000);
  r.refresh();
  EXPECT_EQ(r.reports(), 2);
  // 25 hours later the same request is sent again.
  r.advanceMinutes(25 * 60);
  r.refresh();
  EXPECT_EQ(r.reports(), 3);
  // A send time in the future (the clock set back) does not deduplicate.
  r.advanceMinutes(-48 * 60);
  r.refresh();
  EXPECT_EQ(r.reports(), 4);
}

TEST(CycleReminderReporter, FailuresBackOffOneTwoFourMinutes) {
  ReporterWorld r;
  using F = SyncServiceEmulator::Fault;
  r.server.reportFaults = {F::status500, F::status500, F::status500, F::none, F::cutConnection};
  qsizetype sent = 0;
  for (const double wait : {1.0, 2.0, 4.0}) {
    r.refresh();
    ASSERT_EQ(r.reports(), ++sent);
    r.advanceMinutes(wait - 0.05);
    r.refresh();
    EXPECT_EQ(r.reports(), sent) << "sent before " << wait << " min";
    r.advanceMinutes(0.05);
  }
  r.refresh();  // accepted
  ASSERT_EQ(r.reports(), ++sent);
  EXPECT_EQ(r.prefs().getBool("cycle_cloud_v2_7_pending"), false);
  r.request = ReporterWorld::requestWith(1744250520000);
  r.refresh();  // fails: the wait starts at one minute again
  ASSERT_EQ(r.reports(), ++sent);
  EXPECT_EQ(r.prefs().getBool("cycle_cloud_v2_7_pending"), true);
  r.advanceMinutes(0.9);
  r.refresh();
  EXPECT_EQ(r.reports(), sent);
  r.advanceMinutes(0.1);
  r.refresh();
  EXPECT_EQ(r.reports(), sent + 1);
}

TEST(CycleReminderReporter, MasterSwitchOffSendsOnlyWithdrawals) {
  ReporterWorld r;
  r.w.engine->get<SettingsManager>().setEnableCloudSync(false);
  r.refresh();
  EXPECT_EQ(r.reports(), 0);
  Json withdraw = Json::object();
  withdraw["withdraw_only"] = true;
  withdraw["reminders"] = Json::array();
  r.request = withdraw;
  r.refresh();
  EXPECT_EQ(r.reports(), 1);
}

TEST(CycleReminderReporter, ARefreshForAnotherAccountSendsNothing) {
  ReporterWorld r;
  bool done = false;
  r.reporter().refresh([&] { done = true; });
  r.signIn(8);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  drainEvents();
  EXPECT_EQ(r.reports(), 0);
}

TEST(CycleReminderReporter, WithdrawEmptiesTheServersSet) {
  ReporterWorld r;
  r.refresh();
  ASSERT_EQ(r.server.reminders.value(7).size(), 1u);
  // Still signed in with cycle sync allowed: the withdrawal no longer applies.
  r.withdraw("7", "token-7");
  EXPECT_EQ(r.reports(), 1);
  r.w.signOut();
  r.withdraw("7", "token-7");
  EXPECT_EQ(r.reports(), 2);
  EXPECT_TRUE(r.server.reminders.value(7).empty());
  EXPECT_FALSE(r.prefs().containsKey("cycle_cloud_v2_7_accepted"));
  EXPECT_EQ(r.prefs().getInt("cycle_cloud_v2_7_scanned"), 0);
  EXPECT_EQ(r.prefs().getBool("cycle_cloud_v2_7_pending"), false);
  // Without a device id nothing reaches the server and the report stays pending.
  r.transport->deviceId.clear();
  r.withdraw("7", "token-7");
  EXPECT_EQ(r.reports(), 2);
  EXPECT_EQ(r.prefs().getBool("cycle_cloud_v2_7_pending"), true);
}

TEST(CycleReminderReporter, AConflictRunsTheCycleSync) {
  ReporterWorld r;
  r.server.faultCode = 409;
  r.server.reportFaults << SyncServiceEmulator::Fault::errorCode;
  r.refresh();
  EXPECT_EQ(r.conflicts, 1);
  EXPECT_EQ(r.prefs().getBool("cycle_cloud_v2_7_pending"), true);

  // Wired to the manager, the conflict starts a sync pass.
  ReporterWorld wired;
  installCycle(*wired.w.engine);
  wired.w.engine->get<CycleSyncPorts>().staging = std::make_shared<MemoryCycleSyncStaging>();
  wired.w.load();
  ASSERT_TRUE(waitUntil([&] { return !wired.w.manager().syncing(); }, 20000));
  const auto pulls = wired.server.requestsTo("/1.0/sync/batch_pull").size();
  wired.reporter().rowsBuilder = [&wired] { return wired.request; };
  wired.server.faultCode = 409;
  wired.server.reportFaults << SyncServiceEmulator::Fault::errorCode;
  wired.refresh();
  ASSERT_TRUE(waitUntil([&] { return wired.server.requestsTo("/1.0/sync/batch_pull").size() > pulls; }, 20000));
  ASSERT_TRUE(waitUntil([&] { return !wired.w.manager().syncing(); }, 20000));
}

}  // namespace
