#include "support/eds_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eds_session {

namespace {

constexpr char kChildVariable[] = "ORUVELIA_TEST_EDS_CHILD";

void writeFile(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace

bool inChild() { return qEnvironmentVariableIsSet(kChildVariable); }

QString runCurrentTestInChild(bool withoutBus) {
  if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
    return QStringLiteral("dbus-run-session is not installed (scripts/setup installs it): no private bus for the data server");
  const QString services = QStringLiteral("/usr/share/dbus-1/services/org.gnome.evolution.dataserver.Sources5.service");
  if (!QFile::exists(services))
    return QStringLiteral("evolution-data-server is not installed (scripts/setup installs it): the desktop calendar cannot run here");
  QTemporaryDir home;
  EXPECT_TRUE(home.isValid());
  EXPECT_TRUE(QDir(home.path()).mkpath(QStringLiteral("run")));
  QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
  // No desktop settings service on the private bus: settings stay in memory.
  env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
  env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  if (withoutBus)
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                                    QString::fromLatin1(test->name()));
  if (withoutBus)
    child.start(QCoreApplication::applicationFilePath(), {filter});
  else
    child.start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), QCoreApplication::applicationFilePath(), filter});
  EXPECT_TRUE(child.waitForStarted(10000)) << "dbus-run-session did not start";
  const bool ended = child.waitForFinished(180000);
  if (!ended) child.kill();
  EXPECT_TRUE(ended) << "the test under the data server did not end";
  const QString output = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();
  return {};
}

void seedCalendar(const QString& uid, const QString& name, const QString& color, const QByteArray& ics) {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  ASSERT_TRUE(inChild() && !config.isEmpty() && !data.isEmpty()) << "seed only inside the data server's session";
  const QByteArray source = "[Data Source]\nDisplayName=" + name.toUtf8() +
                            "\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\nColor=" +
                            color.toUtf8() + "\nSelected=true\n";
  writeFile(config + QStringLiteral("/evolution/sources/") + uid + QStringLiteral(".source"), source);
  if (!ics.isEmpty()) writeFile(data + QStringLiteral("/evolution/calendar/") + uid + QStringLiteral("/calendar.ics"), ics);
}

}  // namespace eds_session
