#include "host_process_helpers.h"

#include <QElapsedTimer>
#include <QDirIterator>
#include <QFileInfo>

#include <iostream>
#include <QRegularExpression>

#include <sys/stat.h>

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

  ASSERT_TRUE(host.waitForOutput("tavurion://open (")) << host.readOutput().toStdString();
  const QString output = host.readOutput();
  const QStringList paths = queuedPaths(output);
  ASSERT_EQ(paths.size(), 2) << output.toStdString();
  EXPECT_NE(paths[0], paths[1]);  // same name, same millisecond or not: two copies
  for (int i = 0; i < 2; ++i) {
    QFile copy(paths[i]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << paths[i].toStdString();
    EXPECT_EQ(copy.readAll(), kProcessCalendar + (i == 0 ? "A" : "B"));
    // In the user's private runtime folder, never a guessable name in the shared temp folder.
    EXPECT_TRUE(paths[i].startsWith(host.home.path() + "/runtime/cn.morvane.tavurion/ics_imports/")) << paths[i].toStdString();
    EXPECT_TRUE(paths[i].endsWith("_Meeting.ics"));
  }
  EXPECT_FALSE(output.contains("page=calendar"));  // a link is logged without its query
  // The link of the same open comes after its files.
  EXPECT_GT(output.indexOf("tavurion://open ("), output.indexOf(paths[1]));

  host.terminateAndExpectCleanExit();
  // The copies the app has not read go with the process.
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

// A launch with more than the hand-over takes (12 links of 100 KB) used to
// start a second full instance that removed the running one's socket. It is
// refused and ends; the running instance keeps its socket and still answers.
TEST(HostProcess, AnOversizedHandOverIsRefusedAndTheRunningSocketStays) {
  HostProcess host;
  host.start();
  ASSERT_TRUE(host.waitForOutput("[MainWindow] mainWindowIsOpen = true")) << host.readOutput().toStdString();
  QStringList links;
  for (int i = 0; i < 12; ++i) links << "tavurion://open?page=" + QString(100 * 1024, QChar('a' + i));
  EXPECT_EQ(host.launchAgain(links, host.home.path()), 1);
  EXPECT_EQ(host.process.state(), QProcess::Running);
  const QString socket = host.home.path() + "/runtime/cn.morvane.tavurion.sock";
  ASSERT_TRUE(QFile::exists(socket));
  // The running one still takes an ordinary launch.
  EXPECT_EQ(host.launchAgain({"tavurion://open?page=calendar"}, host.home.path()), 0);
  EXPECT_TRUE(host.waitForOutput("tavurion://open (")) << host.readOutput().toStdString();
  host.terminateAndExpectCleanExit();
}

// Two instances never open the same files: one started past the socket (here
// with a runtime folder of its own) finds the data folder held and ends.
TEST(HostProcess, ASecondInstanceOnTheSameDataFolderEnds) {
  HostProcess host;
  host.start();
  ASSERT_TRUE(host.waitForOutput("[AppDelegate] isLaunchedAsLoginItem")) << host.readOutput().toStdString();
  QProcessEnvironment env = host.environment();
  QDir().mkpath(host.home.path() + "/runtime2");
  QFile::setPermissions(host.home.path() + "/runtime2", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  env.insert("XDG_RUNTIME_DIR", host.home.path() + "/runtime2");
  QProcess second;
  second.setProcessEnvironment(env);
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.start(ORUVELIA_BINARY, {});
  ASSERT_TRUE(second.waitForFinished(15000));
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(second.readAll()).contains("数据目录已被另一个实例使用"));
  EXPECT_EQ(host.process.state(), QProcess::Running);
  host.terminateAndExpectCleanExit();
}

// A data folder that cannot be written (here a read-only mount, in a mount
// namespace of the launch's own) ends the start with that cause, not with
// another instance that does not run.
TEST(HostProcess, AReadOnlyDataFolderEndsTheStartWithItsOwnCause) {
  HostProcess host;
  const QString data = host.home.path() + "/data";
  ASSERT_TRUE(QDir().mkpath(data + "/cn.morvane.tavurion"));
  for (const char* dir : {"/runtime", "/tmp"}) QDir().mkpath(host.home.path() + dir);
  QFile::setPermissions(host.home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess probe;
  probe.start("unshare", {"-m", "sh", "-c", "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\"", data});
  if (!probe.waitForFinished(15000) || probe.exitCode() != 0)
    GTEST_SKIP() << "no mount namespace here: " << probe.readAllStandardError().toStdString();
  QProcess launch;
  launch.setProcessEnvironment(host.environment());
  launch.setProcessChannelMode(QProcess::MergedChannels);
  launch.start("unshare", {"-m", "sh", "-c",
                           "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$1\"", data,
                           hostBinary()});
  ASSERT_TRUE(launch.waitForFinished(60000));
  const QString output = QString::fromUtf8(launch.readAll());
  EXPECT_EQ(launch.exitCode(), 1) << output.toStdString();
  EXPECT_TRUE(output.contains("数据目录无法写入")) << output.toStdString();
  EXPECT_FALSE(output.contains("另一个实例")) << output.toStdString();
}

// A named pipe handed over as an .ics file used to hold the copy thread in
// open(): the files after it waited and SIGTERM no longer ended the app.
TEST(HostProcess, APipeNamedLikeACalendarHoldsNothingUp) {
  HostProcess host;
  host.start();
  ASSERT_TRUE(host.waitForOutput("[MainWindow] mainWindowIsOpen = true")) << host.readOutput().toStdString();
  QTemporaryDir work;
  ASSERT_EQ(::mkfifo(QFile::encodeName(work.path() + "/stuck.ics").constData(), 0600), 0);
  writeFile(work.path() + "/after.ics", kProcessCalendar);
  EXPECT_EQ(host.launchAgain({"stuck.ics", "after.ics"}, work.path()), 0);
  ASSERT_TRUE(waitUntil([&] { return queuedPaths(host.readOutput()).size() == 1; }, 15000)) << host.readOutput().toStdString();
  EXPECT_TRUE(queuedPaths(host.readOutput())[0].endsWith("_after.ics"));
  EXPECT_TRUE(host.readOutput().contains("not a regular file"));
  host.terminateAndExpectCleanExit();
}

// After a normal session (start, a file opened from outside, SIGTERM) every
// file and folder the app wrote under its config, data, cache and runtime
// folders is the user's alone, and nothing of the session is left in the
// runtime folder.
TEST(HostProcess, EverythingANormalSessionWritesIsTheUsersAlone) {
  HostProcess host;
  host.environmentOverrides["XDG_CACHE_HOME"] = host.home.path() + "/cache";
  host.start();
  ASSERT_TRUE(host.waitForOutput("[MainWindow] mainWindowIsOpen = true")) << host.readOutput().toStdString();
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(host.home.path() + "/config/cn.morvane.tavurion/preferences.json"); }, 15000));
  QTemporaryDir work;
  writeFile(work.path() + "/Meeting.ics", kProcessCalendar);
  EXPECT_EQ(host.launchAgain({"Meeting.ics"}, work.path()), 0);
  ASSERT_TRUE(waitUntil([&] { return queuedPaths(host.readOutput()).size() == 1; }, 15000)) << host.readOutput().toStdString();
  host.terminateAndExpectCleanExit();

  QStringList open;
  int seen = 0;
  for (const char* top : {"/config", "/data", "/cache", "/runtime"}) {
    QDirIterator it(host.home.path() + top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      struct stat info = {};
      if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
      ++seen;
      if ((info.st_mode & 077) != 0) open << QStringLiteral("%1 %2").arg(path).arg(info.st_mode & 0777, 0, 8);
    }
  }
  EXPECT_GT(seen, 3);
  EXPECT_TRUE(open.isEmpty()) << open.join("\n").toStdString();
  const QStringList runtimeLeft = QDir(host.home.path() + "/runtime").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  EXPECT_FALSE(runtimeLeft.contains("cn.morvane.tavurion.sock")) << runtimeLeft.join(",").toStdString();
}

}  // namespace
