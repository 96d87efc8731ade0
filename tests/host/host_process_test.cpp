#include "host_process_helpers.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <iostream>
#include <QRegularExpression>

namespace {

const QByteArray kProcessCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nEND:VCALENDAR\r\n";

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QStringList queuedPaths(const QString& output) {
  QStringList paths;
  static const QRegularExpression line(QStringLiteral("\\[AppDelegate\\] ICS 导入已排队: (.*)"));
  for (auto it = line.globalMatch(output); it.hasNext();) paths << it.next().captured(1).trimmed();
  return paths;
}

TEST(HostProcess, SecondLaunchHandsSameNamedFilesAndALinkToTheRunningOneInOrder) {
  HostProcess host;
  host.start();
  ASSERT_TRUE(host.waitForOutput("[MainWindow] mainWindowIsOpen = true")) << host.readOutput().toStdString();

  QTemporaryDir work;
  writeFile(work.path() + "/a/Meeting.ics", kProcessCalendar + "A");
  writeFile(work.path() + "/b/Meeting.ics", kProcessCalendar + "B");
  qint64 elapsed = 0;
  // Relative paths: the later launch resolves them in its own folder.
  EXPECT_EQ(host.launchAgain({"a/Meeting.ics", "b/Meeting.ics", "tavurion://open?page=calendar"}, work.path(), &elapsed), 0);
  std::cout << "second launch ended after " << elapsed << " ms\n";
  EXPECT_EQ(host.process.state(), QProcess::Running);  // one process remains

  ASSERT_TRUE(host.waitForOutput("tavurion://open?page=calendar")) << host.readOutput().toStdString();
  const QString output = host.readOutput();
  const QStringList paths = queuedPaths(output);
  ASSERT_EQ(paths.size(), 2) << output.toStdString();
  EXPECT_NE(paths[0], paths[1]);  // same name, same millisecond or not: two copies
  for (int i = 0; i < 2; ++i) {
    QFile copy(paths[i]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << paths[i].toStdString();
    EXPECT_EQ(copy.readAll(), kProcessCalendar + (i == 0 ? "A" : "B"));
    EXPECT_TRUE(paths[i].startsWith(host.home.path() + "/tmp/")) << paths[i].toStdString();
    EXPECT_TRUE(paths[i].endsWith("_Meeting.ics"));
  }
  // The link of the same open comes after its files.
  EXPECT_GT(output.indexOf("tavurion://open?page=calendar"), output.indexOf(paths[1]));

  host.terminateAndExpectCleanExit();
  // The copies go with the process.
  EXPECT_FALSE(QFile::exists(paths[0]));
  EXPECT_FALSE(QFile::exists(paths[1]));
}

TEST(HostProcess, AutostartLaunchKeepsTheWindowHiddenUntilTheUserOpensTheAppAgain) {
  HostProcess host;
  host.start({"--autostart"});
  ASSERT_TRUE(host.waitForOutput("[AppDelegate] isLaunchedAsLoginItem = true")) << host.readOutput().toStdString();
  // The settings are stored at the end of the start-up: by then the window would show.
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(host.home.path() + "/config/cn.morvane.tavurion/preferences.json"); }, 15000));
  drainEvents(300);
  EXPECT_FALSE(host.readOutput().contains("mainWindowIsOpen = true")) << host.readOutput().toStdString();

  // Another login-time launch changes nothing; a plain one brings the window.
  EXPECT_EQ(host.launchAgain({"--autostart"}, host.home.path()), 0);
  drainEvents(300);
  EXPECT_FALSE(host.readOutput().contains("mainWindowIsOpen = true"));
  EXPECT_EQ(host.launchAgain({}, host.home.path()), 0);
  EXPECT_TRUE(host.waitForOutput("[MainWindow] mainWindowIsOpen = true"));
  host.terminateAndExpectCleanExit();
}

TEST(HostProcess, AStaleSocketOfACrashedInstanceIsReplaced) {
  HostProcess first;
  first.start();
  ASSERT_TRUE(first.waitForOutput("[AppDelegate] isLaunchedAsLoginItem"));
  first.process.kill();  // no clean-up: the socket file stays
  first.process.waitForFinished(5000);
  ASSERT_TRUE(QFile::exists(first.home.path() + "/runtime/cn.morvane.tavurion.sock"));

  QProcess next;
  next.setProcessEnvironment(first.environment());
  next.setProcessChannelMode(QProcess::MergedChannels);
  next.start(ORUVELIA_BINARY, {});
  ASSERT_TRUE(next.waitForStarted(15000));
  EXPECT_TRUE(waitUntil([&] { return next.state() == QProcess::Running && QString::fromUtf8(next.peek(1 << 20)).contains("isLaunchedAsLoginItem = false"); }, 15000));
  EXPECT_EQ(next.state(), QProcess::Running);
  next.terminate();
  EXPECT_TRUE(next.waitForFinished(15000));
}

}  // namespace
