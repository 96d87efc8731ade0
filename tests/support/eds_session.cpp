#include "support/eds_session.h"

#include "support/eds_environment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eds_session {

namespace {

constexpr char kChildVariable[] = "ORUVELIA_TEST_EDS_CHILD";

}  // namespace

bool inChild() { return qEnvironmentVariableIsSet(kChildVariable); }

QString runCurrentTestInChild(bool withoutBus) {
  if (const QString missing = eds_environment::missingPieces(); !missing.isEmpty()) return missing;
  QTemporaryDir home;
  EXPECT_TRUE(home.isValid());
  QProcessEnvironment env = eds_environment::childEnvironment(home.path(), withoutBus);
  env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
  // The bus dbus-run-session gives the child is the test's own (tests/support/test_main.cpp).
  if (!withoutBus) env.insert(QStringLiteral("ORUVELIA_TEST_OWN_SESSION_BUS"), QStringLiteral("1"));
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
  ASSERT_TRUE(inChild()) << "seed only inside the data server's session";
  QString error;
  ASSERT_TRUE(eds_environment::seedCalendar(uid, name, color, ics, &error)) << error.toStdString();
}

}  // namespace eds_session
