#include "app/shell_test_support.h"
#include "app/ui/home_page.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ui_test_support.h"
#include "engine/method_channel.h"
#include "platform/freedesktop_notification_center.h"
#include "reminders/notifications/notification_manager.h"
#include "reminders/reminder_preferences.h"
#include "reminders/ui/sound_reminder_settings.h"
#include "settings/ui/notification_settings_widget.h"
#include "settings/ui/settings_page.h"
#include "support/notification_server.h"
#include "support/stdout_capture.h"
#include "wiring/settings_install.h"

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The home page of a main window whose desktop notifications go to the fake
// server of a private bus, and whose host answers the reminder channel.
struct SettingsDialogFixture : ShellFixture {
  SettingsDialogFixture() {
    engine.get<SettingsManager>().loadFromPrefs();
    installSettings(engine);
    desktop = std::make_unique<FakeDesktop>();
    engine.get<NotificationManager>().setCenter(desktop->center(QStringLiteral("app"), [this] { return clock->nowMillis(); }));
    MethodChannel::link(engine.channel(QStringLiteral("tavuri/reminder")), host);
    host.setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
      if (method == QLatin1String("configure")) configured << args;
      reply(CallResult::success());
    });
  }
  ~SettingsDialogFixture() {
    window.reset();
    engine.get<NotificationManager>().setCenter(nullptr);
  }

  // Opens the settings of the home page at `index`; answers its notification section.
  NotificationSettingsWidget* openAt(int index) {
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    home = new HomePage(engine, window.get());
    home->setGeometry(window->rect());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    home->openSettingsDialog(index);
    drainEvents(50);
    page = window->findChild<SettingsPage*>();
    if (!page) return nullptr;
    auto* section = qobject_cast<NotificationSettingsWidget*>(page->currentSection());
    if (section) {
      EXPECT_TRUE(waitUntil([&] { return section->soundBlock()->isLoaded() && !section->permissionBusy(); }));
    }
    return section;
  }

  std::unique_ptr<FakeDesktop> desktop;
  MethodChannel host{QStringLiteral("tavuri/reminder")};
  QList<Json> configured;
  std::unique_ptr<QWidget> window;
  HomePage* home = nullptr;
  SettingsPage* page = nullptr;
};

TEST(NotificationSettings, TheSettingsListTheirSectionsInOrder) {
  EXPECT_EQ(SettingsPage::sectionNames(true).indexOf(QStringLiteral("声音与提醒")), 8);
  EXPECT_EQ(SettingsPage::sectionNames(true).indexOf(QStringLiteral("菜单栏时钟")), 9);
  EXPECT_EQ(SettingsPage::sectionNames(false).indexOf(QStringLiteral("声音与提醒")), 7);
  EXPECT_EQ(SettingsPage::sectionNames(false).size(), 14);
  EXPECT_EQ(SettingsPage::sectionNames(true).first(), QStringLiteral("软件设置"));
  EXPECT_EQ(SettingsPage::sectionNames(true).last(), QStringLiteral("关于软件"));
}

TEST(NotificationSettings, TheContinuousSwitchOfTheSettingsDialogReachesThePreferencesAndTheHost) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  SettingsDialogFixture f;
  ASSERT_TRUE(f.desktop->ok());
  NotificationSettingsWidget* section = f.openAt(8);  // the assistant is on: "声音与提醒" is the ninth
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(f.page->sections().at(f.page->currentIndex()), QStringLiteral("声音与提醒"));
  // The fake desktop answers: notifications are allowed, no banner.
  EXPECT_FALSE(section->bannerShown());
  EXPECT_TRUE(f.engine.get<NotificationManager>().permissionGranted());

  auto& prefs = f.engine.get<ReminderPreferences>();
  const bool before = prefs.continuous;
  QSignalSpy rebuilt(&f.engine.get<NotificationManager>(), &NotificationManager::rebuildFinished);
  OvBoolControl* toggle = section->soundBlock()->continuousSwitch();
  ASSERT_NE(toggle, nullptr);
  // Three quick flips end in one save and one rebuild with the last value.
  toggle->toggle();
  toggle->toggle();
  toggle->toggle();
  EXPECT_EQ(prefs.continuous, !before);
  ASSERT_TRUE(waitUntil([&] { return rebuilt.count() >= 1; }));
  drainEvents(300);
  EXPECT_EQ(rebuilt.count(), 1);
  EXPECT_EQ(f.store->getBool(ReminderPreferences::continuousKey), !before);
  ASSERT_FALSE(f.configured.isEmpty());
  EXPECT_EQ(f.configured.last().value("enabled", before), !before);
}

TEST(NotificationSettings, SwitchingAppNotificationsOffClearsWhatIsScheduledAndOnRebuilds) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  SettingsDialogFixture f;
  NotificationSettingsWidget* section = f.openAt(8);
  ASSERT_NE(section, nullptr);
  auto& notifications = f.engine.get<NotificationManager>();
  bool scheduled = false;
  notifications.scheduleNotification({QStringLiteral("时间: 03-10 21:00"), QStringLiteral("evt-1"),
                                      DateTime::now(f.engine.clock()).toUtc().addSeconds(3600), QStringLiteral("复盘"), false},
                                     [&] { scheduled = true; });
  ASSERT_TRUE(waitUntil([&] { return scheduled; }));
  ASSERT_TRUE(notifications.hasPendingLocalNotification(QStringLiteral("evt-1")));

  section->appSwitch()->toggle();  // as a tap does
  ASSERT_TRUE(waitUntil([&] { return !notifications.hasPendingLocalNotification(QStringLiteral("evt-1")); }));
  EXPECT_FALSE(f.engine.get<SettingsManager>().enableAppNotifications());
  EXPECT_FALSE(notifications.hasPendingLocalNotification(QStringLiteral("evt-1")));
  EXPECT_EQ(section->appSwitch()->value(), std::optional<bool>(false));

  QSignalSpy rebuilt(&notifications, &NotificationManager::rebuildFinished);
  bool settled = false;
  section->setAppNotify(true, [&] { settled = true; });
  ASSERT_TRUE(waitUntil([&] { return settled; }));
  EXPECT_TRUE(f.engine.get<SettingsManager>().enableAppNotifications());
  EXPECT_EQ(rebuilt.count(), 1);
  EXPECT_EQ(section->appSwitch()->value(), std::optional<bool>(true));
}

TEST(NotificationSettings, WithoutANotificationServerTheBannerShowsAndTheSwitchStaysOff) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  SettingsDialogFixture f;
  f.desktop->server.reset();  // nobody answers for the desktop's notifications
  f.engine.get<SettingsManager>().setEnableAppNotifications(false);
  NotificationSettingsWidget* section = f.openAt(8);
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(section->bannerShown());
  EXPECT_FALSE(f.engine.get<NotificationManager>().permissionGranted());

  StdoutCapture out;
  bool settled = false;
  section->setAppNotify(true, [&] { settled = true; });
  ASSERT_TRUE(waitUntil([&] { return settled; }));
  EXPECT_EQ(f.engine.get<AdaptiveOperationFeedback>().currentMessage(), QStringLiteral("请先开启系统通知权限"));
  EXPECT_FALSE(f.engine.get<SettingsManager>().enableAppNotifications());
  EXPECT_EQ(section->appSwitch()->value(), std::optional<bool>(false));
  // Refused: the desktop's notification settings were offered instead.
  EXPECT_TRUE(out.text().contains(QStringLiteral("尝试打开系统通知设置页面")));
  EXPECT_TRUE(section->enableButton()->isEnabled());
}

TEST(NotificationSettings, TheSectionInBothThemes) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  for (bool dark : {false, true}) {
    SettingsDialogFixture f;
    f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    if (dark) f.desktop->server.reset();  // the banner, once
    ASSERT_NE(f.openAt(8), nullptr);
    QWidget* host = f.page->parentWidget();
    ASSERT_NE(host, nullptr);
    saveScreenshot(host, dark ? QStringLiteral("notification_settings_dark") : QStringLiteral("notification_settings_light"),
                   OvPanelColors::embeddedWorkspace(f.engine.get<ThemeProvider>().scheme()));
  }
}

}  // namespace
