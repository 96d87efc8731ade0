#include "support/event_loop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

bool waitUntil(FunctionRef<bool()> done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // The loop sleeps until an event comes, then handles what follows from it
  // for up to 10 ms: what `done` waits for mostly comes with one (a reply, a
  // queued call, a timer, a child's end). A tick looks again for what changes
  // without one (another thread's or process's state).
  QTimer tick;
  tick.start(5);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}
