#include "sync/engine/pull_progress.h"

#include <algorithm>

PullProgress::PullProgress(Engine&) {
  _flushTimer.setSingleShot(true);
  connect(&_flushTimer, &QTimer::timeout, this, [this] { flushPullItems(); });
}

void PullProgress::emitPullItem() {
  ++_pending;
  if (!_flushTimer.isActive()) _flushTimer.start(flushMs);
}

void PullProgress::flushPullItems() {
  _flushTimer.stop();
  if (_pending == 0) return;
  _published = std::min(kept, _published + _pending);
  _pending = 0;
  changed.increment();
}

void PullProgress::clearPullItems() {
  _flushTimer.stop();
  _pending = 0;
  _published = 0;
  changed.increment();
}
