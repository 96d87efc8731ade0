#pragma once

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <functional>
#include <optional>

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

// Runs a coroutine to its end in the event loop and answers its value.
template <class T>
T benchAwait(QCoro::Task<T>&& task) {
  std::optional<T> out;
  // No captures: the flow outlives the lambda that starts it.
  const auto flow = [](QCoro::Task<T>& t, std::optional<T>& into, std::function<void()> finished) -> QCoro::Task<> {
    into = co_await t;
    finished();
  };
  benchWaitFor([&](auto finished) { (void)flow(task, out, finished); });
  return std::move(*out);
}
