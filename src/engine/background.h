#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>

// Runs `work` on a worker thread and hands its result to `done` on `context`'s
// thread. Nothing runs when `context` is gone by then, and `done` (which often
// holds a screen) is destroyed with `context`, on its thread, never on the worker.
// `work` must share no mutable state with the caller: pass values in, get a value out.
// Call it on `context`'s thread.
template <class Work, class Done>
void runInBackground(QObject* context, Work work, Done done, QThreadPool* pool = QThreadPool::globalInstance()) {
  using Result = std::invoke_result_t<Work>;
  if (!context) return;
  // The watcher is the continuation's lifetime: a child of `context`, so it goes with it.
  auto* watcher = new QFutureWatcher<Result>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
    watcher->deleteLater();
    if constexpr (std::is_void_v<Result>) {
      done();
    } else {
      QFuture<Result> future = watcher->future();
      done(future.takeResult());
    }
  });
  watcher->setFuture(QtConcurrent::run(pool, std::move(work)));
}
