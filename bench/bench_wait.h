#pragma once

#include <QEventLoop>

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
