// The alarm as a user meets it: the assembled app (MyApp) in a main window,
// the host's reminder runtime on the other end of "tavuri/reminder", and the
// desktop's notification server faked on a private bus.
#include "app/app_startup.h"
#include "app/root_app_state.h"
#include "app/theme/theme_provider.h"
#include "app/ui/my_app.h"
#include "calendar/event/event_manager.h"
#include "reminders/notifications/notification_manager.h"
#include "calendar/ui/popup_event_info.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "host/reminder_runtime.h"
#include "platform/freedesktop_notification_center.h"
#include "engine/memory_preferences_store.h"
#include "platform/sound_player.h"
#include "platform/system_hotkeys.h"
#include "reminders/reminder_preferences.h"
#include "reminders/ui/continuous_reminder_overlay.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/notification_server.h"
#include "wiring/install_subsystems.h"
#include "settings/global_hotkeys.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct QuietPlayer final : SoundPlayer {
  bool play(const QString&, bool) override { return true; }
  void stop() override {}
  void beep() override {}
};

// One run of the program: its engine, window and app, and the host's runtime.
struct AlarmHost {
  AlarmHost(const QString& dataDir, const std::shared_ptr<MemoryPreferencesStore>& prefs,
            const std::shared_ptr<ManualClock>& clock, FakeDesktop& desktop, const QString& connection)
      : engine(Engine::Options{.kind = EngineKind::main, .windowId = QStringLiteral("main"), .dataDir = dataDir,
                               .preferences = prefs, .clock = clock}),
        center(desktop.center(connection, [clock] { return clock->nowMillis(); })),
        runtime({.defaults = prefs.get(), .center = center.get(), .nowMillis = [clock] { return clock->nowMillis(); },
                 .player = std::make_unique<QuietPlayer>()}) {
    engine.get<GlobalHotkeys>().setSystemHotkeys(std::make_unique<NoSystemHotkeys>(QStringLiteral("tests")));
    engine.get<ThemeProvider>().setAnimationsEnabled(false);
    engine.get<AppStartup>().quitProcess = [](int) {};
    MethodChannel::link(engine.channel(QStringLiteral("tavuri/reminder")), hostEnd);
    runtime.registerChannel(hostEnd);
    engine.get<NotificationManager>().setCenter(center);
    installSubsystems(engine);
    window.resize(1280, 800);
    app = new MyApp(engine);
    window.setCentralWidget(app);
    app->start();
  }
  [[nodiscard]] bool homeUp() {
    return waitUntil([&] { return engine.get<RootAppState>().homeReady(); }, 20000);
  }
  [[nodiscard]] ContinuousReminderOverlay* alarm() const { return app->findChild<ContinuousReminderOverlay*>(); }
  [[nodiscard]] bool ringingInApp() const { return alarm() && !alarm()->sessions().isEmpty() && alarm()->isVisible(); }

  Engine engine;
  std::shared_ptr<FreedesktopNotificationCenter> center;
  ReminderRuntime runtime;
  MethodChannel hostEnd{QStringLiteral("tavuri/reminder")};
  QMainWindow window;
  MyApp* app = nullptr;
};

std::shared_ptr<MemoryPreferencesStore> alarmPreferences() {
  auto prefs = std::make_shared<MemoryPreferencesStore>(Json{{"policiesAccepted", true}});
  prefs->setBool(ReminderPreferences::continuousKey, true);
  return prefs;
}

// The one session the runtime keeps, or none.
std::optional<Json> onlyJob(const ReminderRuntime& runtime) {
  const auto jobs = runtime.jobs();
  if (jobs.size() != 1) return std::nullopt;
  return jobs.begin()->second;
}

TEST(AlarmInApp, ASnoozedAlarmRingsAgainFiveMinutesLaterAndAfterARestart) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  FakeDesktop desktop;
  ASSERT_TRUE(desktop.ok());
  QTemporaryDir dir;
  auto clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 3, 8).microsecondsSinceEpoch());
  auto prefs = alarmPreferences();
  {
    AlarmHost run(dir.path(), prefs, clock, desktop, QStringLiteral("first_run"));
    ASSERT_TRUE(run.homeUp());
    CalendarEventFields f;
    f.id = QStringLiteral("wake");
    f.title = QStringLiteral("起床");
    f.start = DateTime::local(2025, 3, 3, 8, 30);
    f.end = f.start->addMinutes(10);
    f.reminders = QList<EventReminder>{EventReminder(ReminderTrigger::relative(Duration(0), ReminderTriggerType::beforeStart),
                                                     ReminderAction::notification, std::nullopt, true)};
    bool added = false;
    run.engine.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(f), [&](const QString&) { added = true; });
    ASSERT_TRUE(waitUntil([&] { return added; }));
    ASSERT_TRUE(waitUntil([&] { return onlyJob(run.runtime).has_value(); }, 10000));
    const QString first = QString::fromStdString(onlyJob(run.runtime)->at("id").get<std::string>());

    clock->setMicros(DateTime::local(2025, 3, 3, 8, 30).microsecondsSinceEpoch());
    run.runtime.fireDesktop(first);
    ASSERT_TRUE(waitUntil([&] { return run.ringingInApp(); }, 5000));

    // "5 分钟后": the alarm goes, the user is told, and a session five minutes on is armed.
    QTest::mouseClick(run.alarm()->snoozeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !run.runtime.isRinging() && !run.ringingInApp(); }, 5000));
    EXPECT_EQ(run.engine.get<AdaptiveOperationFeedback>().currentMessage(), QStringLiteral("已推迟，5 分钟后再次提醒"));
    drainEvents(1500);  // whatever the app does after the alarm, the snoozed session stays
    auto snoozed = onlyJob(run.runtime);
    ASSERT_TRUE(snoozed.has_value());
    EXPECT_EQ(snoozed->value("snoozed", false), true);
    EXPECT_EQ(snoozed->value("time", qint64(0)), DateTime::local(2025, 3, 3, 8, 35).millisecondsSinceEpoch());
    const QString second = QString::fromStdString(snoozed->at("id").get<std::string>());
    EXPECT_TRUE(run.runtime.armedIds().contains(second));

    // Five minutes on it rings again, in the app too.
    clock->setMicros(DateTime::local(2025, 3, 3, 8, 35).microsecondsSinceEpoch());
    run.runtime.fireDesktop(second);
    ASSERT_TRUE(waitUntil([&] { return run.ringingInApp(); }, 5000));
    EXPECT_EQ(run.alarm()->sessions().first().title, QStringLiteral("起床"));

    // Snoozed once more, then the program ends.
    QTest::mouseClick(run.alarm()->snoozeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !run.runtime.isRinging(); }, 5000));
    drainEvents(500);
  }
  // The next start keeps the snoozed session through its start-up and rings it when due.
  AlarmHost again(dir.path(), prefs, clock, desktop, QStringLiteral("second_run"));
  ASSERT_TRUE(again.homeUp());
  drainEvents(1500);
  const auto kept = onlyJob(again.runtime);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->value("time", qint64(0)), DateTime::local(2025, 3, 3, 8, 40).millisecondsSinceEpoch());
  clock->setMicros(DateTime::local(2025, 3, 3, 8, 40).microsecondsSinceEpoch());
  again.runtime.fireDesktop(QString::fromStdString(kept->at("id").get<std::string>()));
  EXPECT_TRUE(waitUntil([&] { return again.ringingInApp(); }, 5000));
  // While it rings, closing the window does not quit the app.
  again.window.close();
  drainEvents(200);
  EXPECT_FALSE(again.engine.get<AppStartup>().exiting());
}

}  // namespace
