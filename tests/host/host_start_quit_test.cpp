// The real host program asked to end (SIGTERM, as the session or a user's
// kill sends it) while its start still waits: it ends at once, with exit 0 and
// nothing left behind, and what it had not yet read stays stored. The sanitizer
// build of the assembled app runs these too (scripts/test), where a flow left
// suspended at the end is a leak and fails the run.

#include "host_process_helpers.h"
#include "support/eds_session.h"
#include "support/event_loop.h"
#include "support/notification_server.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>

#include <csignal>

namespace {

// A D-Bus service that takes every call and answers none: a keyring that
// waits on its unlock prompt, or a data server that hangs.
class SilentService final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    calls << message.member();
    return true;  // taken, never answered
  }
  QStringList calls;
};

// Generous: the sanitizer build starts several times slower than the usual one.
constexpr int kQuitTestStartMs = 120000;

const QByteArray kSignedInPreferences =
    R"({"policiesAccepted": true, "macMenuBarTipShown": true, "macIcsDefaultAppPromptDisabled": true,
        "auth_user_info": "{\"id\": 7, \"nickName\": \"\\u674e\\u56db\"}"})";

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFileBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A start that restores a signed-in session reads the token from the keyring,
// which may take the minutes a person needs to unlock it. Quitting meanwhile
// ends the start there: exit 0, no flow left waiting for the keyring, and the
// session is not taken for a sign-out (the stored user and token stay).
TEST(HostStartQuit, AQuitWhileTheSessionWaitsOnTheKeyringEndsCleanlyAndKeepsTheSession) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QDBusConnection keyring = bus.connect(QStringLiteral("keyring"));
  SilentService secrets;
  ASSERT_TRUE(keyring.registerVirtualObject(QStringLiteral("/"), &secrets, QDBusConnection::SubPath));
  ASSERT_TRUE(keyring.registerService(QStringLiteral("org.freedesktop.secrets")));

  HostProcess host;
  const QString config = host.home.path() + "/config/cn.morvane.tavurion";
  const QString data = host.home.path() + "/data/cn.morvane.tavurion";
  ASSERT_TRUE(QDir().mkpath(config));
  ASSERT_TRUE(QDir().mkpath(data));
  putFileBytes(config + "/preferences.json", kSignedInPreferences);
  // The token an earlier start kept without a keyring: it moves into the keyring
  // only once the keyring has taken a trial secret, which never happens here.
  const QByteArray credentials = R"({"session_token": "tok-kept"})";
  putFileBytes(data + "/credentials.json", credentials);
  QFile::setPermissions(data + "/credentials.json", QFile::ReadOwner | QFile::WriteOwner);

  host.environmentOverrides.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
  host.start();
  // The session's step has begun (its read waits for the keyring's trial), and
  // the keyring has been asked.
  ASSERT_TRUE(host.waitForOutput(QStringLiteral("[_appInit] 管理器状态刷新完成"), kQuitTestStartMs))
      << host.readOutput().toStdString();
  ASSERT_TRUE(waitUntil([&] { return !secrets.calls.isEmpty(); }, kQuitTestStartMs)) << host.readOutput().toStdString();
  EXPECT_FALSE(host.readOutput().contains(QStringLiteral("用户服务初始化"))) << host.readOutput().toStdString();

  host.terminateAndExpectCleanExit();
  EXPECT_EQ(fileBytes(data + "/credentials.json"), credentials);
  EXPECT_TRUE(fileBytes(config + "/preferences.json").contains("auth_user_info")) << fileBytes(config + "/preferences.json").toStdString();
}

// A quit signal that comes before the app's event loop runs (the session ends
// as the app starts, while its libraries still load) ends the start cleanly
// once the loop runs, instead of killing the app midway. The launcher holds
// such a signal back until the host's main takes it; here the test holds it
// back from the launcher's first instruction, so that it comes before any of
// the start however slow the machine.
TEST(HostStartQuit, AQuitSignalSentBeforeTheStartRanEndsItCleanly) {
  HostProcess host;
  host.process.setChildProcessModifier([] {
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigprocmask(SIG_BLOCK, &quit, nullptr);
  });
  host.start();
  host.process.terminate();  // SIGTERM
  ASSERT_TRUE(host.process.waitForFinished(kQuitTestStartMs)) << host.readOutput().toStdString();
  EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host.process.exitCode(), 0) << host.readOutput().toStdString();
  // Ended by the app's own exit, which stores the settings.
  EXPECT_TRUE(QFile::exists(host.home.path() + "/config/cn.morvane.tavurion/preferences.json"));
}

// The start lists the desktop's calendars through the data server, whose
// calls wait on the bus and on signals the GUI loop delivers. Quitting while
// one waits (here the calendar factory takes every call and answers none) ends
// that call with the loop instead of holding the quit until the data server's
// waits run out, for each calendar in turn.
TEST(HostStartQuit, AQuitWhileTheStartWaitsOnTheDesktopCalendarsEndsAtOnce) {
  if (!eds_session::inChild()) {
    if (const QString why = eds_session::runCurrentTestInChild(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    return;
  }
  eds_session::seedCalendar(QStringLiteral("quit-work"), QStringLiteral("工作"), QStringLiteral("#2196f3"));
  // The factory's name (its version in it) as the installed data server has it.
  const QStringList services = QDir(QStringLiteral("/usr/share/dbus-1/services"))
                                   .entryList({QStringLiteral("org.gnome.evolution.dataserver.Calendar*.service")});
  ASSERT_EQ(services.size(), 1) << services.join(u' ').toStdString();
  const QString factoryName = services[0].chopped(int(qstrlen(".service")));
  QDBusConnection bus = QDBusConnection::sessionBus();
  SilentService factory;  // takes every call, answers none
  ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/"), &factory, QDBusConnection::SubPath));
  ASSERT_TRUE(bus.registerService(factoryName));

  HostProcess host;
  host.start();
  // The calendar is being opened: the app waits on the factory.
  ASSERT_TRUE(waitUntil([&] { return !factory.calls.isEmpty(); }, kQuitTestStartMs)) << host.readOutput().toStdString();
  host.terminateAndExpectCleanExit();
  bus.unregisterService(factoryName);
  bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
}

}  // namespace
