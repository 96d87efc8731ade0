#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <functional>

// Starts an operation and sleeps in the event loop until it answers; no
// polling, so the worker thread has the core to itself.
inline void benchWaitFor(const std::function<void(std::function<void()> finished)>& start) {
  QEventLoop loop;
  bool done = false;
  start([&] {
    done = true;
    loop.quit();
  });
  if (!done) loop.exec();
}

// Runs the loop until `done` holds; the longest single turn goes to `longestTurnMs`.
inline void benchWait(const std::function<bool()>& done, qint64* longestTurnMs = nullptr) {
  QElapsedTimer turn;
  while (!done()) {
    turn.start();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (longestTurnMs) *longestTurnMs = std::max(*longestTurnMs, turn.elapsed());
  }
}
