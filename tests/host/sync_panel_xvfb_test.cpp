// The sync status button and panel in the real program on a private X
// display, signed in as user 7 against the standalone emulator of the maker's
// services: items made with tavuri-cli wait in the queue, and the panel is
// opened from the rail's button by the pointer, first with this device's cloud
// sync paused, then with every push refused by the service.

#include "host_process_helpers.h"
#include "standalone_emulator.h"
#include "support/keyring_stand_in.h"
#include "support/screenshots.h"
#include "support/x11_screen.h"
#include "support/xvfb.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sqlite3.h>

namespace {

// The rows of the stored sync queue; -1 when the file does not read.
int syncPanelQueuedRows(const QString& path) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sync_queue", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return count;
}

// The preferences file of the program, read and rewritten by `change`.
void syncPanelChangePreferences(HostProcess& host, const std::function<void(Json&)>& change) {
  const QString dir = host.home.path() + "/config/cn.morvane.tavurion";
  QDir().mkpath(dir);
  QFile file(dir + "/preferences.json");
  Json prefs = Json::object();
  if (file.open(QIODevice::ReadOnly)) {
    prefs = json::parse(file.readAll()).value_or(Json::object());
    file.close();
  }
  change(prefs);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(json::dumpBytes(prefs));
  file.close();
}

// Right-clicks the rail's sync status button and grabs the screen once the
// panel stands; whether the panel came over the window.
bool syncPanelOpenAndGrab(const Xvfb& x, const QString& name) {
  drainEvents(1500);
  const QImage before = grabX11Screen(x.display);
  // The 1024 × 768 window is centred on the 1280 × 800 screen: the button
  // stands on the rail between the tools and the gear at its foot.
  if (!clickX11Screen(x.display, QPoint(159, 699), 3)) return false;
  drainEvents(2000);
  const QImage shot = grabX11Screen(x.display);
  if (shot.isNull() || shot == before) return false;
  saveScreenshot(shot, QStringLiteral("host/") + name);
  return true;
}

TEST(SyncPanelXvfb, ThePanelFromTheRailPausedAndWithAFailingQueue) {
  Xvfb x;
  if (!x.start(QStringLiteral("1280x800x24"))) GTEST_SKIP() << "Xvfb is not available";
  StandaloneEmulator emulator;
  ASSERT_TRUE(emulator.start()) << emulator.process.readAllStandardError().toStdString();
  // No promotion of the configuration service over the window.
  ASSERT_TRUE(emulator.addFault({{"path", "/1.0/app/config"}, {"status", 503}}));

  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"},
                               {"DISPLAY", x.display},
                               {"ORUVELIA_ACCOUNT_API_BASE_URL", emulator.origin},
                               {"ORUVELIA_EXTRA_CA_FILE", QStringLiteral(TEST_DATA_DIR "/tls/ca.pem")},
                               // No Secret Service: the session's token goes to the file of the data folder,
                               // which the user chose to keep secrets in (below).
                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + host.home.path() + "/runtime/no-bus"}};
  ASSERT_TRUE(chooseCredentialFile(host.home.path() + "/data/cn.morvane.tavurion"));
  // Signed in as the emulator's user 7, as an earlier version left the session.
  syncPanelChangePreferences(host, [](Json& prefs) {
    prefs = {{"enableCliTools", true},
             {"policiesAccepted", true},
             {"macMenuBarTipShown", true},
             {"macIcsDefaultAppPromptDisabled", true},
             {"enableCloudSync", false},
             {"auth_token", "tk-valid"},
             {"auth_user_info", R"({"id":7,"login_count":3,"nick_name":"小林","phone":"13800138000"})"}};
  });
  const QString socket = host.home.path() + "/runtime/oruvelia/calendar_server.sock";
  const QString queueFile = host.home.path() + "/data/cn.morvane.tavurion/sync_queue.db";

  // Paused: what the user makes waits in the queue, nothing goes out.
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState", 60000)) << host.readOutput().toStdString();
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(socket); }, 20000)) << host.readOutput().toStdString();
  EXPECT_EQ(runTavuriCli(socket, {"events", "create", "--title", "周会", "--start", "2026-12-21 10:00", "--end",
                                  "2026-12-21 11:00"}),
            0);
  EXPECT_EQ(runTavuriCli(socket, {"todos", "create", "--title", "交材料", "--start", "2026-12-22 09:00"}), 0);
  EXPECT_EQ(runTavuriCli(socket, {"records", "add", "--name", "喝水", "--value", "2", "--unit", "杯"}), 0);
  ASSERT_TRUE(host.waitForOutput("addEventSyncTask: ")) << host.readOutput().toStdString();
  ASSERT_TRUE(host.waitForOutput("addTodoSyncTask: ")) << host.readOutput().toStdString();
  ASSERT_TRUE(waitUntil([&] { return syncPanelQueuedRows(queueFile) >= 3; }, 20000));
  ASSERT_TRUE(syncPanelOpenAndGrab(x, QStringLiteral("oruvelia_xvfb_sync_panel_paused")));
  EXPECT_FALSE(host.readOutput().contains(QStringLiteral("Push -> "))) << "nothing is sent while paused";
  host.terminateAndExpectCleanExit();
  const int queued = syncPanelQueuedRows(queueFile);

  // Cloud sync on, every push refused: the entries fail, back off and stay.
  ASSERT_TRUE(emulator.addFault({{"path", "/1.0/sync/push"}, {"errcode", -10}, {"errmsg", "服务繁忙"}}));
  syncPanelChangePreferences(host, [](Json& prefs) { prefs["enableCloudSync"] = true; });
  host.output.clear();
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState", 60000)) << host.readOutput().toStdString();
  ASSERT_TRUE(host.waitForOutput("Push failed with errcode -10", 30000)) << host.readOutput().toStdString();
  ASSERT_TRUE(host.waitForOutput("[Queue] retry schedule SyncEntityType.event", 30000)) << host.readOutput().toStdString();
  ASSERT_TRUE(syncPanelOpenAndGrab(x, QStringLiteral("oruvelia_xvfb_sync_panel_failing")));
  EXPECT_EQ(host.process.state(), QProcess::Running);
  host.terminateAndExpectCleanExit();
  EXPECT_GE(syncPanelQueuedRows(queueFile), queued) << "a refused push loses nothing";
}

}  // namespace
