#include "platform/freedesktop_notification_center.h"
#include "support/event_loop.h"
#include "support/notification_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
    desktop = std::make_unique<FakeDesktop>();
    ASSERT_TRUE(desktop->ok());
    server = desktop->server.get();
    center = desktop->center(QStringLiteral("app"), [this] { return now.load(); });
    center->addResponseHandler([this](const NotificationResponse& r) {
      responses << r;
      return true;
    });
    center->setSoundHook([this](const QString& file) { sounds << file; });
  }
  void TearDown() override {
    center.reset();
    desktop.reset();
  }

  LocalNotification make(const QString& id, qint64 at, const QString& category = {}) {
    return {id, QStringLiteral("站会"), QStringLiteral("时间: 09:30"), QStringLiteral("evt-") + id, category, at, {}, false};
  }

  std::atomic<qint64> now{1'800'000'000'000};
  std::unique_ptr<FakeDesktop> desktop;
  FakeNotificationServer* server = nullptr;
  std::shared_ptr<FreedesktopNotificationCenter> center;
  QList<NotificationResponse> responses;
  QStringList sounds;
};

TEST_F(DesktopNotificationsTest, WaitsForItsTimeThenShowsWithoutTheDesktopsSound) {
  center->add(make("7", now + 60'000));
  drainEvents(100);
  EXPECT_TRUE(server->posted.isEmpty());
  ASSERT_EQ(center->pendingRequests().size(), 1);

  now += 60'000;  // the clock, not a timer, decides: as after a resume
  center->checkDue();
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  const auto& shown = server->posted.first();
  EXPECT_EQ(shown.summary, QStringLiteral("站会"));
  EXPECT_EQ(shown.body, QStringLiteral("时间: 09:30"));
  EXPECT_EQ(shown.hints.value("suppress-sound").toBool(), true);
  EXPECT_EQ(shown.actions, (QStringList{"default", "打开"}));
  EXPECT_TRUE(center->pendingRequests().isEmpty());
  ASSERT_EQ(center->deliveredNotifications().size(), 1);
  EXPECT_EQ(sounds, QStringList{QString()});  // the app's default sound
}

TEST_F(DesktopNotificationsTest, AlarmsCarryStopAndSnoozeAndReportDismissalButNotExpiry) {
  center->add(make("a", now, NotificationCenter::nativeCategory));
  center->add(make("b", now, NotificationCenter::nativeCategory));
  center->add(make("c", now));
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 3 && center->deliveredNotifications().size() == 3; }));
  waitUntil([&] { return false; }, 100);  // the desktop's ids arrive
  EXPECT_EQ(server->posted[0].actions,
            (QStringList{"default", "打开", "ov_stop", "停止该事件提醒", "ov_snooze", "5 分钟后"}));
  EXPECT_EQ(server->posted[0].timeout, 0);

  server->closeByUser(server->posted[0].id, 1);  // expired: no answer
  server->closeByUser(server->posted[1].id, 2);  // dismissed by the user
  server->closeByUser(server->posted[2].id, 2);  // a plain one: no answer either
  ASSERT_TRUE(waitUntil([&] { return center->deliveredNotifications().isEmpty(); }));
  drainEvents(50);
  ASSERT_EQ(responses.size(), 1);
  EXPECT_EQ(responses[0].id, QStringLiteral("b"));
  EXPECT_EQ(responses[0].actionId, NotificationCenter::dismissActionId);
  EXPECT_EQ(responses[0].payload, QStringLiteral("evt-b"));
}

TEST_F(DesktopNotificationsTest, AnActionIsOneAnswerEvenWhenTheDesktopClosesAfterIt) {
  center->add(make("s", now, NotificationCenter::nativeCategory));
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  waitUntil([&] { return false; }, 100);
  server->invokeAction(server->posted[0].id, QStringLiteral("ov_snooze"));
  server->closeByUser(server->posted[0].id, 2);
  ASSERT_TRUE(waitUntil([&] { return center->deliveredNotifications().isEmpty(); }));
  drainEvents(50);
  ASSERT_EQ(responses.size(), 1);
  EXPECT_EQ(responses[0].actionId, QStringLiteral("ov_snooze"));
}

TEST_F(DesktopNotificationsTest, RemovingClosesOnTheDesktopAndTheSameIdReplaces) {
  center->add(make("r", now));
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  waitUntil([&] { return false; }, 100);
  center->add(make("r", now));
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 2; }));
  EXPECT_EQ(server->posted[1].replaces, server->posted[0].id);
  waitUntil([&] { return false; }, 100);
  center->removeDelivered({QStringLiteral("r")});
  ASSERT_TRUE(waitUntil([&] { return server->closed.size() == 1; }));
  EXPECT_EQ(server->closed[0], server->posted[0].id);

  center->add(make("p1", now + 5000));
  center->add(make("p2", now + 1000));
  ASSERT_EQ(center->pendingRequests().size(), 2);
  EXPECT_EQ(center->pendingRequests()[0].id, QStringLiteral("p2"));  // in time order
  center->removePending({QStringLiteral("p1"), QStringLiteral("p2")});
  EXPECT_TRUE(center->pendingRequests().isEmpty());
}

TEST_F(DesktopNotificationsTest, EnabledWhileAServerAnswers) {
  std::optional<bool> enabled;
  center->queryEnabled([&](bool on) { enabled = on; });
  ASSERT_TRUE(waitUntil([&] { return enabled.has_value(); }));
  EXPECT_TRUE(*enabled);

  desktop->server.reset();  // no notification server on the desktop
  server = nullptr;
  enabled.reset();
  center->queryEnabled([&](bool on) { enabled = on; });
  ASSERT_TRUE(waitUntil([&] { return enabled.has_value(); }, 5000));
  EXPECT_FALSE(*enabled);
}

TEST(DesktopNotificationsWithoutABus, AnswerAtOnceThatNothingShows) {
  FreedesktopNotificationCenter center(
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus")),
      [] { return qint64(1'800'000'000'000); });
  std::optional<bool> enabled;
  center.queryEnabled([&](bool on) { enabled = on; });
  ASSERT_TRUE(waitUntil([&] { return enabled.has_value(); }, 2000));
  EXPECT_FALSE(*enabled);
  center.add({QStringLiteral("1"), QStringLiteral("t"), {}, {}, {}, 1'800'000'060'000, {}, false});
  EXPECT_EQ(center.pendingRequests().size(), 1);  // kept; nothing is lost
}

}  // namespace
