// The sync status button and panel in the real program on a private X
// display, signed in as user 7 against the standalone emulator of the maker's
// services: items made with tavuri-cli wait in the queue, and the panel is
// opened from the rail's button by the pointer, first with this device's cloud
// sync paused, then with every push refused by the service.

#include "host_process_helpers.h"
#include "net/http_client.h"
#include "support/screenshots.h"
#include "support/x11_screen.h"
#include "support/xvfb.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sqlite3.h>

namespace {

// The standalone emulator on a free port, with its state in a folder of its own.
struct SyncPanelEmulator {
  QTemporaryDir state;
  QProcess process;
  QString origin;
  net::HttpClient client;

  // Whether it listens; then `origin` says where.
  bool start() {
    process.start(QStringLiteral(SERVICE_EMULATOR_BINARY), {"--port", "0", "--state", state.path()});
    if (!process.waitForStarted(15000)) return false;
    QByteArray out;
    waitUntil([&] {
      out += process.readAllStandardOutput();
      return out.contains('\n');
    }, 20000);
    // "listening on https://127.0.0.1:P state DIR"
    const QList<QByteArray> words = out.left(out.indexOf('\n')).split(' ');
    if (words.size() < 3 || words[0] != "listening") return false;
    origin = QString::fromUtf8(words[2]);
    return true;
  }
  // A fault of the control side for every later request under its path; whether it took.
  bool addFault(const Json& fault) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(origin + QStringLiteral("/_emu/faults"));
    request.body = json::dumpBytes(fault);
    request.expectJson = true;
    request.setHeader("Content-Type", "application/json");
    std::optional<net::HttpResponse> response;
    client.send(request, nullptr, [&](net::HttpResponse r) { response = std::move(r); });
    return waitUntil([&] { return response.has_value(); }, 20000) && response->status == 200;
  }
  ~SyncPanelEmulator() {
    process.terminate();
    process.waitForFinished(5000);
  }
};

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

// tavuri-cli against the running program; its exit code.
int syncPanelCli(const QString& socket, const QStringList& arguments) {
  QProcess cli;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TAVURI_SOCKET", socket);
  cli.setProcessEnvironment(env);
  cli.start(QStringLiteral(TAVURI_CLI_BINARY), arguments);
  if (!waitUntil([&] { return cli.state() == QProcess::NotRunning; }, 40000)) {
    cli.kill();
    cli.waitForFinished(5000);
    return -1;
  }
  return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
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
  SyncPanelEmulator emulator;
  ASSERT_TRUE(emulator.start()) << emulator.process.readAllStandardError().toStdString();
  // No promotion of the configuration service over the window.
  ASSERT_TRUE(emulator.addFault({{"path", "/1.0/app/config"}, {"status", 503}}));

  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"},
                               {"DISPLAY", x.display},
                               {"ORUVELIA_ACCOUNT_API_BASE_URL", emulator.origin},
                               {"ORUVELIA_EXTRA_CA_FILE", QStringLiteral(TEST_DATA_DIR "/tls/ca.pem")},
                               // No Secret Service: the session's token goes to the file of the data folder.
                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + host.home.path() + "/runtime/no-bus"}};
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
  EXPECT_EQ(syncPanelCli(socket, {"events", "create", "--title", "周会", "--start", "2026-12-21 10:00", "--end",
                                  "2026-12-21 11:00"}),
            0);
  EXPECT_EQ(syncPanelCli(socket, {"todos", "create", "--title", "交材料", "--start", "2026-12-22 09:00"}), 0);
  EXPECT_EQ(syncPanelCli(socket, {"records", "add", "--name", "喝水", "--value", "2", "--unit", "杯"}), 0);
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
