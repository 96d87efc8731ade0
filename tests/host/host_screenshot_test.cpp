#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/window_messenger.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/popup_window.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// The host in this process with its own folders, the main window and the
// popup up: a grab of each window, and of the whole screen on a real display.
TEST(HostScreenshot, MainWindowAndPopup) {
  QTemporaryDir home;
  for (const char* dir : {"/config", "/data"}) QDir().mkpath(home.path() + dir);
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());

  HostApp host;
  ASSERT_EQ(host.start(HostApp::Options{.arguments = {}, .socketPath = home.path() + "/host.sock", .popupReleaseDelayMs = 120'000}),
            HostApp::Start::running);
  MainWindow* main = host.mainWindow();
  ASSERT_TRUE(main && main->isVisible());

  // The popup as the menu-bar clock opens it: a hidden further window that shows itself.
  ASSERT_TRUE(host.messenger()->createWindow(R"({"type":"almanac_popup","x":640,"y":40})", true));
  const QStringList popups = host.messenger()->windowIdsOfKind("almanac_popup");
  ASSERT_EQ(popups.size(), 1);
  Engine* popupEngine = host.furtherEngine(popups.first());
  ASSERT_TRUE(popupEngine);
  std::optional<CallResult> shown;
  popupEngine->channel("tavuri/popup_window_control").invokeMethod("showWithoutActivation", nullptr, [&](const CallResult& r) { shown = r; });
  ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
  ASSERT_TRUE(shown->ok());
  QWidget* popup = main->popup().popupWindow();
  ASSERT_TRUE(popup && popup->isVisible());
  EXPECT_EQ(popup->size(), QSize(360, 640));
  drainEvents(500);

  const QPixmap mainShot = main->grab();
  EXPECT_FALSE(mainShot.isNull());
  saveScreenshot(mainShot, "host/main_window");
  const QPixmap popupShot = popup->grab();
  EXPECT_FALSE(popupShot.isNull());
  saveScreenshot(popupShot, "host/popup_window");
  if (QGuiApplication::platformName() == "xcb") {
    const QPixmap screenShot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_FALSE(screenShot.isNull());
    saveScreenshot(screenShot, "host/screen");
  }
  host.shutdown();
}

}  // namespace
