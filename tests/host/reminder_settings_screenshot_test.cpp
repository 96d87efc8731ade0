#include "app/ui/home_page.h"
#include "engine/engine.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "remote_config/remote_config_manager.h"
#include "settings/ui/appearance_settings_widget.h"
#include "settings/ui/notification_settings_widget.h"
#include "settings/ui/settings_page.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

namespace {

// The real host with its main window: the settings opened at "声音与提醒" as
// the home page opens them, grabbed as a window (and as the screen on a real display).
TEST(HostScreenshot, SoundAndReminderSettings) {
  QTemporaryDir home;
  for (const char* dir : {"/config", "/data"}) QDir().mkpath(home.path() + dir);
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());

  HostApp host;
  ASSERT_EQ(host.start(HostApp::Options{.arguments = {}, .socketPath = home.path() + "/host.sock"}),
            HostApp::Start::running);
  MainWindow* main = host.mainWindow();
  ASSERT_TRUE(main && main->isVisible());
  HomePage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = main->findChild<HomePage*>()) != nullptr; }, 20'000));
  const int index = int(SettingsPage::sectionNames(host.mainEngine()->get<RemoteConfigManager>().aiEnabled()).indexOf(QStringLiteral("声音与提醒")));
  page->openSettingsDialog(index);
  SettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = main->findChild<SettingsPage*>()) != nullptr; }));
  auto* section = qobject_cast<NotificationSettingsWidget*>(settings->currentSection());
  ASSERT_NE(section, nullptr);
  drainEvents(800);

  const QString dir = QStringLiteral(SCREENSHOT_DIR) + "/host";
  QDir().mkpath(dir);
  EXPECT_TRUE(main->grab().save(dir + "/sound_reminder_settings.png"));
  if (QGuiApplication::platformName() == "xcb") {
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_TRUE(screen->grabWindow(0).save(dir + "/sound_reminder_settings_screen.png"));
  }
  host.shutdown();
}

// The same real host with the settings dialog on "外观设置".
TEST(HostScreenshot, AppearanceSettings) {
  QTemporaryDir home;
  for (const char* dir : {"/config", "/data"}) QDir().mkpath(home.path() + dir);
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());

  HostApp host;
  ASSERT_EQ(host.start(HostApp::Options{.arguments = {}, .socketPath = home.path() + "/host.sock"}),
            HostApp::Start::running);
  MainWindow* main = host.mainWindow();
  ASSERT_TRUE(main && main->isVisible());
  HomePage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = main->findChild<HomePage*>()) != nullptr; }, 20'000));
  const int index = int(SettingsPage::sectionNames(host.mainEngine()->get<RemoteConfigManager>().aiEnabled()).indexOf(QStringLiteral("外观设置")));
  page->openSettingsDialog(index);
  SettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = main->findChild<SettingsPage*>()) != nullptr; }));
  ASSERT_NE(qobject_cast<AppearanceSettingsWidget*>(settings->currentSection()), nullptr);
  drainEvents(800);

  const QString dir = QStringLiteral(SCREENSHOT_DIR) + "/host";
  QDir().mkpath(dir);
  EXPECT_TRUE(settings->window()->grab().save(dir + "/appearance_settings.png"));
  if (QGuiApplication::platformName() == "xcb") {
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_TRUE(screen->grabWindow(0).save(dir + "/appearance_settings_screen.png"));
  }
  host.shutdown();
}

}  // namespace
