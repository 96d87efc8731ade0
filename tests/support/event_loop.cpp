#include "support/event_loop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

bool waitUntil(FunctionRef<bool()> done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(1);
  }
  return true;
}
