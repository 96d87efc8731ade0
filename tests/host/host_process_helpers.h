#pragma once

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

// xdotool run against `display` (a pointer move, a click, keys or typed text);
// whether it ran and succeeded.
inline bool runXdotool(const QString& display, const QStringList& arguments) {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  tool.setProcessEnvironment(env);
  tool.start(QStringLiteral("xdotool"), arguments);
  // A typist on a loaded machine: the X server may answer slowly.
  return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The host program under test: the one built beside the tests, or another
// build of it (the sanitizer build of the assembled app) named in
// ORUVELIA_HOST_UNDER_TEST.
inline QString hostBinary() {
  const QString other = qEnvironmentVariable("ORUVELIA_HOST_UNDER_TEST");
  return other.isEmpty() ? QStringLiteral(ORUVELIA_BINARY) : other;
}

// The real host program with its own XDG folders, runtime folder and temp
// folder: it shares nothing with the user's session or other tests.
struct HostProcess {
  QTemporaryDir home;
  QProcess process;
  QByteArray output;
  // Set over the isolated environment (a real display instead of offscreen).
  QMap<QString, QString> environmentOverrides;

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
    env.insert("TMPDIR", home.path() + "/tmp");
    for (auto it = environmentOverrides.cbegin(); it != environmentOverrides.cend(); ++it) env.insert(it.key(), it.value());
    return env;
  }

  void start(const QStringList& arguments = {}) {
    for (const char* dir : {"/runtime", "/tmp"}) QDir().mkpath(home.path() + dir);
    QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(hostBinary(), arguments);
    ASSERT_TRUE(process.waitForStarted(15000));
  }

  // Everything the program printed so far.
  QString readOutput() {
    output += process.readAll();
    return QString::fromUtf8(output);
  }
  // The limit is generous: a loaded machine or a sanitizer build starts slowly.
  bool waitForOutput(const QString& text, int timeoutMs = 60000) {
    return waitUntil([&] { return readOutput().contains(text); }, timeoutMs);
  }

  // Runs a later launch with the same folders; answers its exit code.
  int launchAgain(const QStringList& arguments, const QString& workingDir, qint64* elapsedMs = nullptr) {
    QProcess second;
    second.setProcessEnvironment(environment());
    second.setWorkingDirectory(workingDir);
    QElapsedTimer timer;
    timer.start();
    second.start(hostBinary(), arguments);
    if (!second.waitForFinished(15000)) {
      second.kill();
      return -1;
    }
    if (elapsedMs) *elapsedMs = timer.elapsed();
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  void terminateAndExpectCleanExit() {
    process.terminate();  // SIGTERM
    ASSERT_TRUE(process.waitForFinished(15000)) << readOutput().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << readOutput().toStdString();
  }
  ~HostProcess() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

// The titles of the events in the events file at `path`, sorted; empty when the
// file does not read.
inline QStringList storedEventTitles(const QString& path) {
  QStringList titles;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT title FROM events", -1, &statement, nullptr) == SQLITE_OK)
      while (sqlite3_step(statement) == SQLITE_ROW)
        titles << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  titles.sort();
  return titles;
}
