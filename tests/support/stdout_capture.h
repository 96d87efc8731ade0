#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Catches what the code under test writes to standard output (its log lines) while it
// lives; `text()` gives what was written so far.
class StdoutCapture final {
 public:
  StdoutCapture() {
    _file.open();
    std::fflush(stdout);
    _saved = ::dup(STDOUT_FILENO);
    ::dup2(_file.handle(), STDOUT_FILENO);
  }
  ~StdoutCapture() {
    std::fflush(stdout);
    ::dup2(_saved, STDOUT_FILENO);
    ::close(_saved);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  [[nodiscard]] QString text() {
    std::fflush(stdout);
    QFile read(_file.fileName());
    return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
  }
  [[nodiscard]] int count(const QString& line) { return text().count(line); }

 private:
  QTemporaryFile _file;
  int _saved = -1;
};
