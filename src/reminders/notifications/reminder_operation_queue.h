#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Engine;

// Keeps the creation and cancellation of one item's reminders in order while
// different items proceed side by side. Work is keyed by item id: an operation
// starts once every earlier operation of each of its keys, and the last
// cancel-all, has finished. Everything runs on the engine's thread; nothing
// here blocks. One per engine (`engine.get<ReminderOperationQueue>()`).
class ReminderOperationQueue final {
 public:
  using Finished = std::function<void()>;
  // An asynchronous operation: it calls `finished` once when its work is done.
  using Operation = std::function<void(Finished finished)>;

  explicit ReminderOperationQueue(Engine&);
  ReminderOperationQueue();
  ~ReminderOperationQueue();
  ReminderOperationQueue(const ReminderOperationQueue&) = delete;
  ReminderOperationQueue& operator=(const ReminderOperationQueue&) = delete;

  // `done` follows the operation, or its skipping when a cancel-all came first.
  void run(const QString& key, Operation operation, Finished done = {});
  void runBatch(const QStringList& keys, Operation operation, Finished done = {});
  // Skips every operation not started yet, waits for those that run, then runs
  // `operation`; everything queued later waits for it.
  void cancelAll(Operation operation, Finished done = {});

  // Keys with operations queued or running.
  [[nodiscard]] int busyKeyCount() const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};
