#include "reminders/notifications/notification_manager.h"
#include "cycle/cycle_period_reminder.h"
#include "cycle/cycle_test_support.h"
#include "platform/freedesktop_notification_center.h"
#include "settings/settings_manager.h"
#include "support/notification_server.h"
#include "utils/sqlite_database.h"
#include "user/user_session_ports.h"
#include "wiring/cycle_install.h"
#include "wiring/user_install.h"

namespace {

// The period reminder in an engine wired as the app wires it, against a
// notification server of the test's own.
class CycleReminders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
    desktop = std::make_unique<FakeDesktop>();
    ASSERT_TRUE(desktop->ok());
    // Saturday 1 March 2025, 08:00 on the device's clock.
    w.clock->setMicros(DateTime::local(2025, 3, 1, 8).toUtc().microsecondsSinceEpoch());
    auto c = desktop->center(QStringLiteral("app"), [this] { return w.clock->nowMicros() / 1000; });
    center = c.get();
    notifications().setCenter(c);
    installCycle(*w.engine);
    // The shell's wiring: switching app notifications off clears what is scheduled.
    w.engine->get<SettingsManager>().cancelAllLocalNotifications = [this](std::function<void(const QString&)> done) {
      notifications().cancelAllLocalNotifications([done] { done({}); });
    };
    bool done = false;
    notifications().init([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  void TearDown() override {
    w.engine.reset();
    desktop.reset();
  }
  NotificationManager& notifications() { return w.engine->get<NotificationManager>(); }
  QStringList pending() const {
    QStringList out;
    for (const auto& n : center->pendingRequests()) out << n.payload;
    return out;
  }
  // One recorded period whose prediction window starts on 10 March 2025
  // (centre 13 March), with the given options and settings stored beforehand.
  void store(const char* options, const std::optional<CycleSettings>& settings = std::nullopt) {
    auto db = SqliteDatabase::open(w.path(), nullptr, CycleRepository::schema());
    ASSERT_TRUE(db);
    const CyclePeriod p{"aaaaaaaa-0000-4000-8000-000000000001", QDate(2025, 2, 13), QDate(2025, 2, 17), {}};
    ASSERT_TRUE(db->execute("INSERT INTO cycle_entities VALUES('guest',?,?,0,1,0,1)",
                            {"period:" + p.id, json::dump(p.toJson())}));
    if (settings) {
      ASSERT_TRUE(db->execute("INSERT INTO cycle_entities VALUES('guest','settings:default',?,0,1,0,1)",
                              {json::dump(settings->toJson())}));
    }
    ASSERT_TRUE(db->execute("INSERT INTO cycle_options VALUES('guest',?)", {QString::fromUtf8(options)}));
  }
  // From now on the cycle database turns down every write of the options for
  // which the SQL condition `when` holds.
  void refuseWrites(const char* when) {
    auto db = SqliteDatabase::open(w.path(), nullptr, CycleRepository::schema());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON cycle_options WHEN %1 "
                                        "BEGIN SELECT RAISE(ABORT, 'disk refused the write'); END")
                             .arg(QString::fromUtf8(when))));
  }
  void refresh() {
    bool done = false;
    w.engine->get<CyclePeriodReminder>().refresh([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }

  CycleWorld w;
  std::unique_ptr<FakeDesktop> desktop;
  FreedesktopNotificationCenter* center = nullptr;
};

TEST_F(CycleReminders, TwoDaysBeforeTheWindowAtNine) {
  store(R"({"reminders":true,"lead":2,"reminder_minutes":540})");
  w.load();
  refresh();
  const qint64 at = DateTime::local(2025, 3, 8, 9).toUtc().millisecondsSinceEpoch();
  const QString id = QStringLiteral("cycle_private_reminder__2025-03-13:%1").arg(at);
  EXPECT_EQ(pending(), QStringList{id});
  EXPECT_EQ(w.manager().localReminderEventId(), id);
  EXPECT_EQ(w.manager().reminderStatus(), "下次提醒：3月8日 09:00");
  EXPECT_EQ(w.manager().storedOptions().localReminderPlan, "guest:" + *w.manager().storedOptions().reminderPlan + ":" + QString::number(at));

  // A full rebuild keeps the pending reminder and only confirms it.
  bool rebuilt = false;
  notifications().rebuildLocalNotifications([&](const QString&) { rebuilt = true; });
  ASSERT_TRUE(waitUntil([&] { return rebuilt; }, 20'000));
  EXPECT_EQ(pending(), QStringList{id});
  EXPECT_EQ(w.manager().reminderStatus(), "下次提醒：3月8日 09:00");

  // The app's switch turned off cancels it.
  w.engine->get<SettingsManager>().setEnableAppNotifications(false);
  ASSERT_TRUE(waitUntil([&] { return pending().isEmpty() && !w.manager().reminderRefreshing(); }));
  EXPECT_EQ(w.manager().reminderStatus(), "本机通知已关闭，请在声音与提醒中开启");
}

// Cancelling every notification also forgets that the cycle reminder's was confirmed.
TEST_F(CycleReminders, CancellingEverythingForgetsTheConfirmedReminder) {
  store(R"({"reminders":true,"lead":2,"reminder_minutes":540})");
  w.load();
  refresh();
  ASSERT_EQ(pending().size(), 1);
  ASSERT_FALSE(w.manager().storedOptions().localReminderPlan.value_or(QString()).isEmpty());
  bool done = false;
  notifications().cancelAllLocalNotifications([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_TRUE(w.manager().storedOptions().localReminderPlan.value_or(QString()).isEmpty());
}

// The reminder follows the store: planned once the data is read, withdrawn
// once the only period is deleted, with no refresh asked for by hand.
TEST_F(CycleReminders, TheReminderFollowsTheLoadAndTheWrites) {
  store(R"({"reminders":true,"lead":2,"reminder_minutes":540})");
  w.load();
  const qint64 at = DateTime::local(2025, 3, 8, 9).toUtc().millisecondsSinceEpoch();
  const QString id = QStringLiteral("cycle_private_reminder__2025-03-13:%1").arg(at);
  ASSERT_TRUE(waitUntil([&] { return pending() == QStringList{id} && !w.manager().reminderRefreshing(); }));
  const CyclePeriod only{"aaaaaaaa-0000-4000-8000-000000000001", QDate(2025, 2, 13), QDate(2025, 2, 17), {}};
  ASSERT_EQ(w.write([&](auto d) { w.manager().deletePeriod(only, d); }), "");
  ASSERT_TRUE(waitUntil([&] { return pending().isEmpty() && !w.manager().reminderRefreshing(); }));
  EXPECT_FALSE(w.manager().localReminderEventId());
}

TEST_F(CycleReminders, AMissedMomentMovesToTheNextTimeOfDayWithinTheWindow) {
  w.clock->setMicros(DateTime::local(2025, 3, 9, 10).toUtc().microsecondsSinceEpoch());
  store(R"({"reminders":true})");
  w.load();
  refresh();
  const qint64 at = DateTime::local(2025, 3, 10, 9).toUtc().millisecondsSinceEpoch();
  EXPECT_EQ(pending(), QStringList{QStringLiteral("cycle_private_reminder__2025-03-13:%1").arg(at)});
}

TEST_F(CycleReminders, ARuleReckonsItsTimeInItsOwnZone) {
  store(R"({})", CycleWorld::shanghaiRule("r1"));
  w.load();
  refresh();
  // 20:00 in Shanghai three days before the window, whatever the device's zone.
  const qint64 at = DateTime::utc(2025, 3, 7, 12).millisecondsSinceEpoch();
  EXPECT_EQ(w.manager().storedOptions().reminderScheduledAt, at);
  EXPECT_EQ(pending(), QStringList{QStringLiteral("cycle_private_reminder__2025-03-13:%1").arg(at)});
  // Turned off, the status says the cloud channel follows the account's rule.
  w.engine->get<SettingsManager>().setEnableAppNotifications(false);
  ASSERT_TRUE(waitUntil([&] { return pending().isEmpty() && !w.manager().reminderRefreshing(); }));
  EXPECT_EQ(w.manager().reminderStatus(), "本机通知已关闭；云端渠道由账号提醒设置控制");
}

TEST_F(CycleReminders, StatusWithoutAPrediction) {
  store(R"({"reminders":true})", [] {
    CycleSettings paused;
    paused.predictionPaused = true;
    return paused;
  }());
  w.load();
  refresh();
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_EQ(w.manager().reminderStatus(), "预测已暂停，暂不安排提醒");
}

// The plan key: centre, window start and end, lead, minutes, the rule id and
// the rule's zone, both empty without a rule (the device zone is no part of it).
TEST_F(CycleReminders, ThePlanKeyHoldsTheRuleAndItsZoneOnly) {
  store(R"({"reminders":true,"lead":2,"reminder_minutes":540})");
  w.load();
  refresh();
  const CyclePrediction p = w.manager().prediction();
  ASSERT_TRUE(p.windowEnd);
  const QString key = "2025-03-13:2025-03-10:" + cycleDateKey(*p.windowEnd) + ":2:540::";
  EXPECT_EQ(w.manager().reminderPlanKey(), key);
  EXPECT_EQ(w.manager().storedOptions().reminderPlan, key);
}

// A sign-out that cannot forget the confirmed reminder hears why, as it hears
// every other failed step of its own.
TEST_F(CycleReminders, SigningOutHearsWhyTheReminderCouldNotBeForgotten) {
  store(R"({"reminders":true,"lead":2,"reminder_minutes":540})");
  w.load();
  refresh();
  ASSERT_FALSE(w.manager().storedOptions().localReminderPlan.value_or(QString()).isEmpty());
  installUsers(*w.engine);
  refuseWrites("1");
  std::optional<SessionStepAnswer> answer;
  w.engine->get<UserSessionPorts>().local.forgetCycleReminder([&](SessionStepAnswer a) { answer = a; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->error, cycleGenericErrorText());
}

// A step of the refresh that fails, and what the settings page's status line
// then says. `refused` is the condition under which the cycle database turns
// down a write of the options (none: every write is stored).
struct FailingStep {
  const char* name;
  const char* refused = nullptr;
  bool ruleInAnUnknownZone = false;
  // First schedules and confirms the reminder; then the desktop's notification
  // server goes, so that the next refresh finds notifications not allowed.
  bool thenWithoutNotifications = false;
  QString status;
  bool pending = false;
  friend void PrintTo(const FailingStep& step, std::ostream* out) { *out << step.name; }
};

class CycleReminderSteps : public CycleReminders, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(CycleReminderSteps, ShowsWhatBecameOfTheReminder) {
  const FailingStep& step = GetParam();
  std::optional<CycleSettings> rule;
  if (step.ruleInAnUnknownZone) {
    rule = CycleWorld::shanghaiRule("r1");
    rule->reminderTimezone = "Mars/Olympus_Mons";
  }
  store(R"({"reminders":true,"lead":2,"reminder_minutes":540})", rule);
  if (step.refused && !step.thenWithoutNotifications) refuseWrites(step.refused);
  w.load();
  refresh();
  if (step.thenWithoutNotifications) {
    ASSERT_EQ(pending().size(), 1);
    ASSERT_FALSE(w.manager().storedOptions().localReminderPlan.value_or(QString()).isEmpty());
    if (step.refused) refuseWrites(step.refused);
    desktop->server.reset();
    refresh();
  }
  ASSERT_TRUE(waitUntil([&] { return !w.manager().reminderRefreshing(); }));
  EXPECT_EQ(w.manager().reminderStatus(), step.status);
  EXPECT_EQ(pending().size(), step.pending ? 1 : 0);
}

const QString notScheduled = QStringLiteral("本机提醒暂未安排成功，请检查通知权限后重试");
INSTANTIATE_TEST_SUITE_P(
    CycleReminders, CycleReminderSteps,
    ::testing::Values(
        FailingStep{.name = "NothingFails", .status = "下次提醒：3月8日 09:00", .pending = true},
        FailingStep{.name = "StoringThePlan", .refused = "1", .status = notScheduled},
        FailingStep{.name = "ARuleInAnUnknownZone", .ruleInAnUnknownZone = true, .status = notScheduled},
        // The notification is scheduled; only its confirmation is not stored.
        FailingStep{.name = "StoringTheConfirmation",
                    .refused = R"(NEW.payload LIKE '%"local_reminder_plan":"guest:%')",
                    .status = notScheduled,
                    .pending = true},
        FailingStep{.name = "NotificationsNotAllowed",
                    .thenWithoutNotifications = true,
                    .status = QStringLiteral("本机系统通知未开启；云端渠道由账号提醒设置控制")},
        // Everything of the reminder is still cancelled; the failure is what the line tells.
        FailingStep{.name = "ForgettingItWhenNotificationsAreNotAllowed",
                    .refused = R"(NEW.payload LIKE '%"local_reminder_plan":""%')",
                    .thenWithoutNotifications = true,
                    .status = notScheduled}),
    [](const ::testing::TestParamInfo<FailingStep>& info) { return std::string(info.param.name); });

TEST(CycleCloudReminderRows, WithdrawOnlyWithoutCloudSync) {
  CycleWorld w;
  // Nothing to report before the store is read and the reminder planned. (Once
  // loaded, the reminder follower may plan it at any moment.)
  EXPECT_FALSE(w.manager().cloudReminderRows());
  w.load();
  bool done = false;
  w.engine->get<CyclePeriodReminder>().refresh([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  // The follower's own pass may still be running after ours.
  ASSERT_TRUE(waitUntil([&] { return w.manager().cloudReminderRows().has_value(); }));
  const auto rows = w.manager().cloudReminderRows();
  ASSERT_TRUE(rows);
  EXPECT_EQ(json::dump(*rows), R"({"rule_id":"","source_cursor":0,"withdraw_only":true,"reminders":[]})");
}

}  // namespace
