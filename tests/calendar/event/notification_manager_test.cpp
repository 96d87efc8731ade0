#include "calendar/event/event_manager.h"
#include "calendar/event/notification_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/freedesktop_notification_center.h"
#include "reminders/continuous_reminder.h"
#include "reminders/reminder_preferences.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/notification_server.h"
#include "utils/time_zone_helper.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

EventReminder minutesBefore(int minutes, bool continuous = false) {
  return EventReminder(ReminderTrigger::relative(Duration(minutes * 60'000'000LL), ReminderTriggerType::beforeStart),
                       ReminderAction::notification, std::nullopt, continuous);
}

class NotificationManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
    desktop = std::make_unique<FakeDesktop>();
    ASSERT_TRUE(desktop->ok());
    server = desktop->server.get();
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    auto c = desktop->center(QStringLiteral("app"), [this] { return clock->nowMillis(); });
    center = c.get();
    manager().setCenter(c);
    manager().routing.rootReady = [] { return true; };
    manager().routing.showEvent = [this](const std::shared_ptr<CalendarEvent>& e) { opened << e->id; };
  }
  void TearDown() override {
    engine.reset();
    desktop.reset();
  }

  NotificationManager& manager() { return engine->get<NotificationManager>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  void init() {
    bool done = false;
    manager().init([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  void rebuild() {
    bool done = false;
    manager().rebuildLocalNotifications([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20'000));
  }
  void add(const QString& id, const QString& title, const DateTime& start, QList<EventReminder> reminders,
           std::optional<EventRecurrence> recurrence = std::nullopt) {
    CalendarEventFields f;
    f.id = id;
    f.title = title;
    f.start = start;
    f.end = start.addMinutes(30);
    f.location = QStringLiteral("3 楼会议室");
    f.recurrence = recurrence;
    f.reminders = std::move(reminders);
    bool done = false;
    events().addEvent(std::make_shared<CalendarEvent>(f), [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  QStringList pendingPayloads() const {
    QStringList out;
    for (const auto& n : center->pendingRequests()) out << n.payload;
    return out;
  }

  // Now: Monday 3 March 2025, 08:00 in Shanghai.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 3, 8).microsecondsSinceEpoch());
  QTemporaryDir dir;
  std::unique_ptr<FakeDesktop> desktop;
  FakeNotificationServer* server = nullptr;
  std::unique_ptr<Engine> engine;
  FreedesktopNotificationCenter* center = nullptr;
  QStringList opened;
};

TEST(NotificationIds, OneAtATimeHashOfTheTextsUnits) {
  EXPECT_EQ(NotificationManager::notificationIdHash(QStringLiteral("abc")), 756227931u);
  EXPECT_EQ(NotificationManager::reminderOwner(QStringLiteral("a__2025-03-10")), QStringLiteral("a"));
  EXPECT_EQ(NotificationManager::reminderOwner(QStringLiteral("a")), QStringLiteral("a"));
}

TEST_F(NotificationManagerTest, AReminderArrivesWithItsTextAtItsTime) {
  init();
  add(QStringLiteral("standup"), QStringLiteral("站会"), DateTime::local(2025, 3, 3, 9, 30), {minutesBefore(10)});
  rebuild();
  const auto pending = center->pendingRequests();
  ASSERT_EQ(pending.size(), 1);
  EXPECT_EQ(pending[0].payload, QStringLiteral("standup"));
  EXPECT_EQ(pending[0].fireAtMillis, DateTime::local(2025, 3, 3, 9, 20).millisecondsSinceEpoch());
  EXPECT_EQ(pending[0].id, QString::number(NotificationManager::notificationIdHash(
                               QStringLiteral("standup:") + QString::number(pending[0].fireAtMillis / 60'000))));

  clock->setMicros(DateTime::local(2025, 3, 3, 9, 20).microsecondsSinceEpoch());
  center->checkDue();
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  EXPECT_EQ(server->posted[0].summary, QStringLiteral("站会"));
  EXPECT_EQ(server->posted[0].body,
            QStringLiteral("时间: 03-03 09:20  ") + minutesBefore(10).trigger.describe(false) +
                QStringLiteral(" *\n地点: 3 楼会议室"));

  // A click on it opens the event.
  waitUntil([&] { return false; }, 100);
  server->invokeAction(server->posted[0].id, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return opened == QStringList{"standup"}; }));
}

TEST_F(NotificationManagerTest, ItemsWhoseIdsHashAlikeKeepTheirOwnNotifications) {
  init();
  // These two texts have the same 30-bit hash.
  const QString a = QStringLiteral("evt33558"), b = QStringLiteral("evt56610");
  ASSERT_EQ(NotificationManager::notificationIdHash(a + QStringLiteral(":29000000")),
            NotificationManager::notificationIdHash(b + QStringLiteral(":29000000")));
  clock->setMillis(29'000'000LL * 60'000 - 3'600'000);
  const DateTime fire = DateTime::fromMillis(29'000'000LL * 60'000);
  for (const QString& id : {a, b}) {
    bool done = false;
    manager().scheduleNotification({QString(), id, fire, id, false}, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  const auto pending = center->pendingRequests();
  ASSERT_EQ(pending.size(), 2);
  EXPECT_NE(pending[0].id, pending[1].id);
  EXPECT_EQ(pendingPayloads(), (QStringList{a, b}));
  // Scheduling one again keeps its own id.
  bool done = false;
  manager().scheduleNotification({QString(), b, fire, b, false}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(center->pendingRequests().size(), 2);
}

TEST_F(NotificationManagerTest, CancellingAMasterTakesItsOccurrencesAndAFewHundredGoInChunks) {
  init();
  for (const QString& id : {QStringLiteral("m__2025-03-04"), QStringLiteral("m__2025-03-05"), QStringLiteral("mx"),
                            QStringLiteral("other")}) {
    bool done = false;
    manager().scheduleNotification({QString(), id, DateTime::local(2025, 3, 4, 9), id, false}, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  ASSERT_EQ(center->pendingRequests().size(), 4);
  bool done = false;
  manager().cancelNotificationsForEvents({QStringLiteral("m"), QString()}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(pendingPayloads(), (QStringList{"mx", "other"}));

  // With the host's batch channel: 200 ids a call.
  MethodChannel host(QStringLiteral("tavuri/notification_batch"));
  MethodChannel::link(engine->channel(QStringLiteral("tavuri/notification_batch")), host);
  QList<int> sizes;
  host.setMethodCallHandler([&](const QString&, const Json& args, Reply reply) {
    sizes << int(args.at("ids").size());
    reply(CallResult::success());
  });
  QStringList many;
  for (int i = 0; i < 450; ++i) many << QStringLiteral("item%1").arg(i);
  done = false;
  manager().cancelNotificationsForEvents(many, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(sizes, (QList<int>{200, 200, 50}));
  done = false;
  manager().cancelNotificationsForEvents({}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(sizes.size(), 3);  // nothing to cancel: no call
}

TEST_F(NotificationManagerTest, ARebuildWithNotificationsOffClearsAndSchedulesNothing) {
  init();
  add(QStringLiteral("a"), QStringLiteral("A"), DateTime::local(2025, 3, 3, 10), {minutesBefore(5)});
  rebuild();
  ASSERT_EQ(center->pendingRequests().size(), 1);
  engine->get<SettingsManager>().setEnableAppNotifications(false);
  rebuild();
  EXPECT_TRUE(center->pendingRequests().isEmpty());
}

TEST_F(NotificationManagerTest, ALongRunningAppKeepsRemindingDayAfterDay) {
  init();
  add(QStringLiteral("daily"), QStringLiteral("吃药"), DateTime::local(2025, 3, 3, 21),
      {minutesBefore(0)}, EventRecurrence(FrequencyType::daily));
  rebuild();
  const int firstRound = int(center->pendingRequests().size());
  ASSERT_GT(firstRound, 5);
  const qint64 lastFire = center->pendingRequests().last().fireAtMillis;

  // Twelve days later the first round has run out; the next day check rebuilds.
  clock->setMicros(DateTime::local(2025, 3, 15, 8).microsecondsSinceEpoch());
  center->checkDue();
  QSignalSpy rebuilt(&manager(), &NotificationManager::rebuildFinished);
  manager().checkDay();
  ASSERT_TRUE(rebuilt.wait(10'000));
  const auto pending = center->pendingRequests();
  ASSERT_GT(pending.size(), 5);
  EXPECT_GT(pending.last().fireAtMillis, lastFire);
  EXPECT_EQ(pending.first().fireAtMillis, DateTime::local(2025, 3, 15, 21).millisecondsSinceEpoch());
}

TEST_F(NotificationManagerTest, ANewDeviceZoneReschedules) {
  init();
  QSignalSpy rebuilt(&manager(), &NotificationManager::rebuildFinished);
  Q_EMIT engine->get<TimeZoneHelper>().localZoneChanged();
  EXPECT_TRUE(rebuilt.wait(5000));
}

TEST_F(NotificationManagerTest, WithoutTheHostAContinuousReminderIsANotificationThatOpensAndSnoozes) {
  auto& prefs = engine->get<ReminderPreferences>();
  prefs.continuous = true;
  bool saved = false;
  prefs.load([&] { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  prefs.continuous = true;
  init();
  add(QStringLiteral("alarm"), QStringLiteral("起床"), DateTime::local(2025, 3, 3, 8, 30), {minutesBefore(0, true)});
  rebuild();
  const auto pending = center->pendingRequests();
  ASSERT_EQ(pending.size(), 1);
  const auto reminder = ContinuousReminder::parse(pending[0].payload);
  ASSERT_TRUE(reminder);  // the fallback notification carries the reminder
  EXPECT_EQ(reminder->eventId, QStringLiteral("alarm"));

  clock->setMicros(DateTime::local(2025, 3, 3, 8, 30).microsecondsSinceEpoch());
  center->checkDue();
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  waitUntil([&] { return false; }, 100);
  server->invokeAction(server->posted[0].id, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return opened == QStringList{"alarm"}; }));

  // Its snooze (as another desktop would offer it) comes back 5 minutes later.
  NotificationResponse snooze{pending[0].id, NotificationCenter::snoozeActionId, pending[0].payload, {}};
  bool done = false;
  ASSERT_TRUE(manager().handleContinuousResponse(snooze, [&] { done = true; }));
  ASSERT_TRUE(waitUntil([&] { return done; }));
  const auto again = center->pendingRequests();
  ASSERT_EQ(again.size(), 1);
  EXPECT_EQ(again[0].fireAtMillis, clock->nowMillis() + 300'000);
  EXPECT_EQ(ContinuousReminder::ownerPayload(again[0].payload), QStringLiteral("alarm"));
}

}  // namespace
