#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>

// Runs `work` on a worker thread and hands its result to `done` on `context`'s
// thread. Nothing runs when `context` is gone by then. `work` must share no
// mutable state with the caller: pass values in, get a value out.
template <class Work, class Done>
void runInBackground(QObject* context, Work work, Done done, QThreadPool* pool = QThreadPool::globalInstance()) {
  using Result = std::invoke_result_t<Work>;
  QFuture<Result> future = QtConcurrent::run(pool, std::move(work));
  if constexpr (std::is_void_v<Result>) {
    future.then(context, [done = std::move(done)]() mutable { done(); });
  } else {
    future.then(context, [done = std::move(done)](Result result) mutable { done(std::move(result)); });
  }
}
