#include "calendar/event/event_manager.h"
#include "reminders/notifications/notification_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "host/reminder_runtime.h"
#include "platform/freedesktop_notification_center.h"
#include "engine/memory_preferences_store.h"
#include "platform/sound_player.h"
#include "reminders/continuous_reminder.h"
#include "reminders/reminder_preferences.h"
#include "support/event_loop.h"
#include "support/notification_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct SilentPlayer final : SoundPlayer {
  int plays = 0;
  bool play(const QString&, bool) override {
    ++plays;
    return true;
  }
  void stop() override {}
  void beep() override {}
};

// The app's notification manager and the host's runtime on one notification
// center, as the host program wires them, with the desktop faked on a private bus.
TEST(RemindersEndToEnd, AContinuousReminderRingsInTheHostTakesItsClickAndStops) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  FakeDesktop desktop;
  ASSERT_TRUE(desktop.ok());
  FakeNotificationServer& server = *desktop.server;
  QTemporaryDir dir;
  auto clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 3, 8).microsecondsSinceEpoch());
  auto prefs = std::make_shared<MemoryPreferencesStore>();
  prefs->setBool(ReminderPreferences::continuousKey, true);
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .preferences = prefs, .clock = clock}};
  auto center = desktop.center(QStringLiteral("app"), [&] { return clock->nowMillis(); });
  auto player = std::make_unique<SilentPlayer>();
  SilentPlayer* sound = player.get();
  ReminderRuntime runtime({.defaults = prefs.get(), .center = center.get(), .nowMillis = [&] { return clock->nowMillis(); },
                           .player = std::move(player)});
  MethodChannel hostEnd(QStringLiteral("tavuri/reminder"));
  MethodChannel::link(engine.channel(QStringLiteral("tavuri/reminder")), hostEnd);
  runtime.registerChannel(hostEnd);

  auto& notifications = engine.get<NotificationManager>();
  notifications.setCenter(center);
  QStringList opened;
  notifications.routing.rootReady = [] { return true; };
  notifications.routing.showEvent = [&](const std::shared_ptr<CalendarEvent>& e) { opened << e->id; };
  bool ready = false;
  notifications.init([&] { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));

  CalendarEventFields f;
  f.id = QStringLiteral("wake");
  f.title = QStringLiteral("起床");
  f.start = DateTime::local(2025, 3, 3, 8, 30);
  f.end = f.start->addMinutes(10);
  f.reminders = QList<EventReminder>{EventReminder(ReminderTrigger::relative(Duration(0), ReminderTriggerType::beforeStart),
                                                   ReminderAction::notification, std::nullopt, true)};
  bool added = false;
  engine.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(f), [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  bool rebuilt = false;
  notifications.rebuildLocalNotifications([&](const QString&) { rebuilt = true; });
  ASSERT_TRUE(waitUntil([&] { return rebuilt; }));

  // The host took it: a job, and no local notification of the app.
  const auto jobs = runtime.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(center->pendingRequests().isEmpty());
  const QString sessionId = jobs.begin()->first;

  int presents = 0;
  QObject::connect(&engine.get<ContinuousReminderService>().overlayRefresh, &ChangeCounter::changed, [&] { ++presents; });
  clock->setMicros(DateTime::local(2025, 3, 3, 8, 30).microsecondsSinceEpoch());
  runtime.fireDesktop(sessionId);
  ASSERT_TRUE(runtime.isRinging());
  EXPECT_EQ(sound->plays, 1);
  ASSERT_TRUE(waitUntil([&] { return presents > 0 && server.posted.size() == 1; }));
  EXPECT_EQ(server.posted[0].summary, QStringLiteral("起床"));
  bool ringing = false;
  engine.get<ContinuousReminderService>().hasActiveSessions([&](bool on) { ringing = on; });
  ASSERT_TRUE(waitUntil([&] { return ringing; }));

  // A click on the alarm's notification is taken by the app and opens nothing
  // over the alarm's overlay; the alarm rings on.
  waitUntil([&] { return false; }, 100);
  server.invokeAction(server.posted[0].id, QStringLiteral("default"));
  waitUntil([&] { return false; }, 500);
  EXPECT_FALSE(prefs->getString(ReminderRuntime::openKey));  // taken by the app
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(runtime.isRinging());

  // Stop, as the alarm's button sends it, ends every session of the item.
  bool stopped = false;
  engine.get<ContinuousReminderService>().cancelOwners({QStringLiteral("wake")}, [&](const CallResult&) { stopped = true; });
  ASSERT_TRUE(waitUntil([&] { return stopped && !runtime.isRinging(); }));
  EXPECT_TRUE(runtime.jobs().empty());
}

}  // namespace
