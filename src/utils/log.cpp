#include "utils/log.h"

#include <cstdio>
#include <mutex>

void logLine(const QString& line) {
  // Workers log too; one lock keeps lines whole.
  static std::mutex mutex;  // guards stdout only, holds no state
  const QByteArray bytes = line.toUtf8();
  std::lock_guard lock(mutex);
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
