#include "app/ui/home_page.h"
#include "engine/engine.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "remote_config/remote_config_manager.h"
#include "settings/ui/appearance_settings_widget.h"
#include "settings/ui/notification_settings_widget.h"
#include "settings/ui/settings_page.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

namespace {

// Starts the real host with its main window, opens the settings at `section` as the
// home page opens them, checks the section with `check`, and grabs the dialog's window
// as `name`.png (and the screen on a real display).
void grabSettingsSection(const QString& section, const QString& name, const std::function<bool(QWidget*)>& check) {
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
  // The page is built behind the splash; it serves commands once it has taken over.
  ASSERT_TRUE(waitUntil([&] { return (page = main->findChild<HomePage*>()) != nullptr && page->started(); }, 20'000));
  const bool ai = host.mainEngine()->get<RemoteConfigManager>().aiEnabled();
  page->openSettingsDialog(int(SettingsPage::sectionNames(ai).indexOf(section)));
  SettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = main->findChild<SettingsPage*>()) != nullptr; }));
  ASSERT_TRUE(check(settings->currentSection())) << section.toStdString();
  drainEvents(800);

  const QPixmap shot = settings->window()->grab();
  EXPECT_FALSE(shot.isNull());
  saveScreenshot(shot, "host/" + name);
  if (QGuiApplication::platformName() == "xcb") {
    const QPixmap screenShot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_FALSE(screenShot.isNull());
    saveScreenshot(screenShot, "host/" + name + "_screen");
  }
  host.shutdown();
}

TEST(HostScreenshot, SoundAndReminderSettings) {
  grabSettingsSection(QStringLiteral("声音与提醒"), QStringLiteral("sound_reminder_settings"),
                      [](QWidget* w) { return qobject_cast<NotificationSettingsWidget*>(w) != nullptr; });
}

TEST(HostScreenshot, AppearanceSettings) {
  grabSettingsSection(QStringLiteral("外观设置"), QStringLiteral("appearance_settings"),
                      [](QWidget* w) { return qobject_cast<AppearanceSettingsWidget*>(w) != nullptr; });
}

}  // namespace
