#pragma once

#include "engine/change_counter.h"

#include <QObject>
#include <QTimer>

class Engine;

// The trail of rows a pull applied, for the views bound to the sync engine:
// one marker per row, published at most every 300 ms, the latest 30 kept.
// The markers carry nothing; only their number and order mean something.
// One per main engine (engine.get<PullProgress>()).
class PullProgress final : public QObject {
  Q_OBJECT

 public:
  static constexpr int flushMs = 300;
  static constexpr int kept = 30;

  explicit PullProgress(Engine& engine);

  // Adds a pending marker; starts the flush timer when none runs.
  void emitPullItem();
  // Publishes the pending markers (the oldest dropped beyond 30); nothing
  // pending: nothing happens.
  void flushPullItems();
  // Stops the timer, drops the pending markers and publishes an empty trail.
  void clearPullItems();

  [[nodiscard]] int pullItems() const { return _published; }
  [[nodiscard]] int pendingPullItems() const { return _pending; }
  // Moves with every publication.
  ChangeCounter changed;

 private:
  QTimer _flushTimer;
  int _published = 0;
  int _pending = 0;
};
