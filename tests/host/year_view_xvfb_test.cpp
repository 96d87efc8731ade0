// The year view in the real program on a private X display, started with a
// stored week start of 0 (out of range): the app opens on the year view and
// keeps running.

#include "host_process_helpers.h"
#include "support/screenshots.h"
#include "support/x11_screen.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <QImage>

#include <nlohmann/json.hpp>

TEST(YearViewXvfb, OpensOnTheYearViewWithABadStoredWeekStart) {
  Xvfb x;
  if (!x.start(QStringLiteral("1600x1000x24"))) GTEST_SKIP() << "Xvfb is not available";
  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  host.terminateAndExpectCleanExit();

  const QString prefsPath = host.home.path() + "/config/cn.morvane.tavurion/preferences.json";
  QFile prefs(prefsPath);
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly)) << prefsPath.toStdString();
  auto stored = nlohmann::ordered_json::parse(prefs.readAll().toStdString());
  prefs.close();
  stored["policiesAccepted"] = true;
  stored["calendar_view_cache"] = "year";
  stored["lastDesktopTabId"] = "calendar";
  stored["weekStart"] = 0;
  stored["yearViewShowLunar"] = true;
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
  prefs.write(QByteArray::fromStdString(stored.dump()));
  prefs.close();

  host.output.clear();
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  ASSERT_TRUE(host.waitForOutput("View width:")) << host.readOutput().toStdString();
  drainEvents(2000);
  const QImage screen = grabX11Screen(x.display);
  ASSERT_FALSE(screen.isNull());
  saveScreenshot(screen, QStringLiteral("host/oruvelia_xvfb_year_view"));
  EXPECT_EQ(host.process.state(), QProcess::Running);
  host.terminateAndExpectCleanExit();
}
