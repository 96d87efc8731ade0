#include "host_process_helpers.h"
#include "standalone_emulator.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrlQuery>

namespace {

// The host names the build's version as the application's: the update check
// sends the version `oruvelia --version` prints, not an empty one.
TEST(HostVersion, TheUpdateCheckSendsTheVersionTheLauncherPrints) {
  QProcess launcher;
  launcher.start(QStringLiteral(ORUVELIA_BINARY), {"--version"});
  ASSERT_TRUE(launcher.waitForFinished(15000));
  const QString printed = QString::fromUtf8(launcher.readAllStandardOutput()).trimmed();
  ASSERT_TRUE(printed.startsWith("oruvelia ")) << printed.toStdString();
  const QString version = printed.mid(int(qstrlen("oruvelia ")));
  ASSERT_FALSE(version.isEmpty());

  StandaloneEmulator emulator;
  ASSERT_TRUE(emulator.start()) << emulator.process.readAllStandardError().toStdString();
  HostProcess host;
  // A user past the first start: the startup check runs once the policies are accepted.
  QDir().mkpath(host.home.path() + "/config/cn.morvane.tavurion");
  QFile prefs(host.home.path() + "/config/cn.morvane.tavurion/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(R"({"policiesAccepted": true, "macMenuBarTipShown": true, "macIcsDefaultAppPromptDisabled": true})");
  prefs.close();
  host.environmentOverrides = {{"ORUVELIA_UPDATE_API_BASE_URL", emulator.origin},
                               {"ORUVELIA_EXTRA_CA_FILE", QStringLiteral(TEST_DATA_DIR "/tls/ca.pem")}};
  host.start();
  QString check;
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const Json& request : emulator.requests())
          if (const QString path = json::getString(request, "path"); path.startsWith("/1.0/update/check")) {
            check = path;
            return true;
          }
        return false;
      },
      60000))
      << host.readOutput().toStdString();
  EXPECT_EQ(QUrlQuery(QUrl(check).query()).queryItemValue("version"), version) << check.toStdString();
  host.terminateAndExpectCleanExit();
}

}  // namespace
