// The cloud reminder reporter against the loopback sync service: dedupe,
// back-off, withdrawal, conflicts and account switches.

#include "cycle/cycle_reminder_reporter.h"
#include "cycle/cycle_sync_ports.h"
#include "cycle/cycle_test_support.h"
#include "engine/preferences_store.h"
#include "settings/settings_manager.h"
#include "support/maker_services/sync.h"
#include "support/stdout_capture.h"
#include "wiring/cycle_install.h"

#include <QTimer>

namespace {

// An engine signed in as user 7 whose reporter sends a fixed request.
struct ReporterWorld {
  ReporterWorld() {
    connectCloudSync(*w.engine, server.baseUrl());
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
  // The server took the withdrawal: no accepted request, sent at 0, nothing pending.
  const QString accepted = CycleReminderReporter::key("7", "_accepted");
  EXPECT_FALSE(r.prefs().containsKey(accepted));
  EXPECT_EQ(r.prefs().getInt(CycleReminderReporter::key("7", "_scanned")), 0);
  EXPECT_EQ(r.prefs().getBool(CycleReminderReporter::key("7", "_pending")), false);
  // The last request set out stays: the same request after a new sign-in is sent, not deduplicated.
  EXPECT_TRUE(r.prefs().containsKey(CycleReminderReporter::key("7", "_desired")));
  r.signIn(7);
  r.refresh();
  EXPECT_EQ(r.reports(), 3);
  EXPECT_TRUE(r.prefs().containsKey(accepted));
  r.w.signOut();
  r.withdraw("7", "token-7");
  ASSERT_EQ(r.reports(), 4);
  // Without the sync service's address nothing reaches the server and the report stays pending.
  r.w.engine->get<ServerSyncClient>().setConfig({});
  r.withdraw("7", "token-7");
  EXPECT_EQ(r.reports(), 4);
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

// The reporter in an engine wired as the app wires it: user 7's account on the
// server holds one period and a reminder rule, so the manager's request carries
// one reminder (20:00 in Shanghai on 7 March 2025, six days ahead).
struct WiredReporter {
  WiredReporter() {
    w.clock->setMicros(DateTime::local(2025, 3, 1, 8).toUtc().microsecondsSinceEpoch());
    installCycle(*w.engine);
    connectCloudSync(*w.engine, server.baseUrl());
    const CyclePeriod p{"aaaaaaaa-0000-4000-8000-000000000001", QDate(2025, 2, 13), QDate(2025, 2, 17), {}};
    const CycleSettings rule = CycleWorld::shanghaiRule("rule-1");
    server.upsert(7, CycleRow{"period:" + p.id, p.toJson(), 0, true, false, 1}.toWire());
    server.upsert(7, CycleRow{"settings:default", rule.toJson(), 0, true, false, 1}.toWire());
  }
  CycleReminderReporter& reporter() { return w.engine->get<CycleReminderReporter>(); }
  QList<EmuRequest> reports() const { return server.requestsTo("/1.0/reminders/report"); }
  void signIn(qint64 id) {
    w.signIn(id, QStringLiteral("token-%1").arg(id));
    settle();
  }
  // Waits until the load, its sync pass, the reminder and the reports they
  // queued are done.
  void settle() {
    w.load();
    const auto idle = [&] { return !w.manager().syncing() && !w.manager().reminderRefreshing(); };
    ASSERT_TRUE(waitUntil(idle, 20000));
    drainEvents();
    ASSERT_TRUE(waitUntil(idle, 20000));
    bool queued = false;
    reporter().refresh([&] { queued = true; });
    ASSERT_TRUE(waitUntil([&] { return queued; }, 20000));
  }
  // A minute on the clock, then the app's timer fires.
  void minutePasses() {
    w.clock->advanceMillis(CycleReminderReporter::minuteCheckMs);
    auto* timer = reporter().findChild<QTimer*>();
    ASSERT_TRUE(timer && timer->isActive());
    ASSERT_EQ(timer->interval(), CycleReminderReporter::minuteCheckMs);
    QMetaObject::invokeMethod(timer, "timeout");
  }
  std::optional<bool> pending() { return w.engine->preferences().getBool("cycle_cloud_v2_7_pending"); }
  std::optional<qint64> scanned() { return w.engine->preferences().getInt("cycle_cloud_v2_7_scanned"); }

  SyncServiceEmulator server;
  CycleWorld w;
};

// Only the minute check retries a failed report: it waits out the back-off,
// then sends once; an accepted report is not sent again at the next check.
TEST(CycleReminderReporter, TheMinuteCheckRetriesAFailedReport) {
  WiredReporter r;
  r.server.reportFaults = {SyncServiceEmulator::Fault::status500};
  r.signIn(7);
  ASSERT_EQ(r.reports().size(), 1);
  EXPECT_EQ(r.pending(), true);
  EXPECT_FALSE(r.server.reminders.contains(7));

  r.minutePasses();
  ASSERT_TRUE(waitUntil([&] { return r.reports().size() == 2 && r.pending() == false; }, 20000));
  const Json body = json::parse(r.reports().last().body).value_or(Json());
  EXPECT_EQ(body["rule_id"], "rule-1");
  ASSERT_EQ(body["reminders"].size(), 1u);
  EXPECT_EQ(body["reminders"][0]["trigger_time"], DateTime::utc(2025, 3, 7, 12).millisecondsSinceEpoch());
  EXPECT_EQ(r.server.reminders.value(7).size(), 1u);

  // Accepted: the next checks of the day send nothing.
  r.minutePasses();
  r.settle();
  EXPECT_EQ(r.reports().size(), 2);
}

// The account that signs out, or gives way to another, has its server
// reminders withdrawn once, with its own token; the demo session has none.
TEST(CycleReminderReporter, SigningOutWithdrawsTheAccountsReminders) {
  struct Case {
    const char* name;
    std::function<void(CycleWorld&)> leave;
  };
  const QList<Case> cases = {
      {"sign-out", [](CycleWorld& w) { w.signOut(); }},
      {"another user", [](CycleWorld& w) { w.signIn(8, QStringLiteral("token-8")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WiredReporter r;
    r.signIn(7);
    ASSERT_EQ(r.reports().size(), 1);
    ASSERT_EQ(r.server.reminders.value(7).size(), 1u);
    c.leave(r.w);
    r.settle();
    ASSERT_TRUE(waitUntil([&] { return r.scanned() == 0 && r.pending() == false; }, 20000))
        << "the withdrawal leaves no accepted request";
    const auto reports = r.reports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.last().header("Authorization"), "Bearer token-7");
    EXPECT_EQ(json::parse(reports.last().body).value_or(Json())["withdraw_only"], true);
    EXPECT_TRUE(r.server.reminders.value(7).empty());
    EXPECT_FALSE(r.w.engine->preferences().containsKey("cycle_cloud_v2_7_accepted"));
  }

  WiredReporter demo;
  demo.w.engine->get<UserManager>().isDemoSession = true;
  demo.signIn(7);
  demo.w.signOut();
  demo.settle();
  EXPECT_TRUE(demo.reports().isEmpty());
}

// In an engine without the cloud sync installed: the minute check
// and a sign-out send nothing, store nothing and log nothing about cycles.
TEST(CycleReminderReporter, WithoutTheSyncTransportTheChecksDoNothing) {
  CycleWorld w;
  installCycle(*w.engine);
  auto& reporter = w.engine->get<CycleReminderReporter>();
  w.signIn(7, QStringLiteral("token-7"));
  w.load();
  StdoutCapture out;
  auto* timer = reporter.findChild<QTimer*>();
  ASSERT_TRUE(timer && timer->isActive());
  w.clock->advanceMillis(CycleReminderReporter::minuteCheckMs);
  QMetaObject::invokeMethod(timer, "timeout");
  w.signOut();
  w.load();
  bool done = false;
  reporter.refresh([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  for (const char* ending : {"_desired", "_accepted", "_scanned", "_pending"})
    EXPECT_FALSE(w.engine->preferences().containsKey(CycleReminderReporter::key("7", ending))) << ending;
  const QString logged = out.text();
  EXPECT_FALSE(logged.contains(QStringLiteral("周期")) || logged.contains(QStringLiteral("cycle"), Qt::CaseInsensitive))
      << logged.toStdString();
}

}  // namespace
