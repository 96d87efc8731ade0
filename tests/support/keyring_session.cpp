#include "support/keyring_session.h"

#include "support/event_loop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

namespace keyring_session {

namespace {

constexpr char kChildVariable[] = "ORUVELIA_TEST_KEYRING_CHILD";
constexpr char kUnavailable[] = "gnome-keyring could not start here: ";

}  // namespace

bool inChild() { return qEnvironmentVariableIsSet(kChildVariable); }

QString startKeyring() {
  QProcess keyring;
  keyring.setProcessChannelMode(QProcess::MergedChannels);
  keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
  bool started = keyring.waitForStarted(10000);
  if (started) {
    keyring.write("test keyring password");
    keyring.closeWriteChannel();
    started = keyring.waitForFinished(30000) && keyring.exitStatus() == QProcess::NormalExit && keyring.exitCode() == 0;
  }
  if (!started) {
    const QString why = QString::fromLatin1(kUnavailable) + keyring.errorString() + u' ' + QString::fromUtf8(keyring.readAll());
    std::printf("%s\n", qPrintable(why));  // read by the parent
    return why;
  }
  QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
  if (!names || !waitUntil([&] { return names->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); }, 30000)) {
    std::printf("%s%s\n", kUnavailable, "the keyring never took its name on the bus");
    return QString::fromLatin1(kUnavailable);
  }
  return {};
}

QString runCurrentTestInChild() {
  for (const char* program : {"dbus-run-session", "gnome-keyring-daemon"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
      return QString::fromLatin1(program) + QStringLiteral(" is not installed (scripts/setup installs it): the keyring cannot run here");
  QTemporaryDir home;
  if (!QDir(home.path()).mkpath(QStringLiteral("run")) ||
      ::chmod(QFile::encodeName(home.filePath(QStringLiteral("run"))).constData(), 0700) != 0) {
    ADD_FAILURE() << "no private runtime folder for the keyring";
    return {};
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
  // The keyring's files and sockets stay in the test's folder, not the user's.
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
  env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.insert(QStringLiteral("ORUVELIA_TEST_OWN_SESSION_BUS"), QStringLiteral("1"));  // dbus-run-session's
  // The child runs this one test, whatever shard of the program this is.
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QStringLiteral("dbus-run-session"),
              {QStringLiteral("--"), QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
  EXPECT_TRUE(child.waitForStarted(10000));
  EXPECT_TRUE(child.waitForFinished(120000)) << "the keyring test did not end";
  const QString output = QString::fromUtf8(child.readAll());
  if (output.contains(QString::fromLatin1(kUnavailable))) return output;
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();
  return {};
}

}  // namespace keyring_session
