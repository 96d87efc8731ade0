#pragma once

#include "support/event_loop.h"

#include <QProcess>
#include <QStandardPaths>

// A private X server for one test, on a display number it picks itself.
struct Xvfb {
  QProcess process;
  QString display;

  bool start(const QString& screen = QStringLiteral("320x240x24")) {
    const QString program = QStandardPaths::findExecutable("Xvfb");
    if (program.isEmpty()) return false;
    process.start(program, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    if (!process.waitForStarted(5000)) return false;
    QByteArray out;
    waitUntil([&] {
      out += process.readAllStandardOutput();
      return out.contains('\n');
    }, 10000);
    const QByteArray number = out.trimmed();
    if (number.isEmpty()) return false;
    display = ":" + QString::fromLatin1(number);
    return true;
  }
  ~Xvfb() {
    process.terminate();
    process.waitForFinished(3000);
  }
};
