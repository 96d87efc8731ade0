#include "engine/sliced_intake.h"

#include <QTimer>

#include <limits>

SlicedIntake::SlicedIntake(qsizetype itemsPerTurn, Wrap wrap) : _itemsPerTurn(itemsPerTurn), _wrap(std::move(wrap)) {}

void SlicedIntake::add(qsizetype size, Take take, std::function<void()> done) {
  _pending.push_back({size, std::move(take), std::move(done), 0});
  schedule();
}

void SlicedIntake::drain() { take(std::numeric_limits<qsizetype>::max()); }

void SlicedIntake::schedule() {
  if (_scheduled || _pending.empty()) return;
  _scheduled = true;
  QTimer::singleShot(0, &_context, [this] {
    _scheduled = false;
    take(_itemsPerTurn);
    schedule();
  });
}

void SlicedIntake::take(qsizetype budget) {
  while (!_pending.empty() && budget > 0) {
    Pending& p = _pending.front();
    const qsizetype to = p.size - p.next <= budget ? p.size : p.next + budget;
    const qsizetype from = std::exchange(p.next, to);
    budget -= to - from;
    // The slice may add work or drain (a follower told of a change it made):
    // it runs from a copy, and the finished entry is found at the front after.
    const Take taking = p.take;
    const auto slice = [&taking, from, to] { taking(from, to); };
    if (_wrap) _wrap(slice);
    else slice();
    if (!_pending.empty() && _pending.front().next >= _pending.front().size) {
      std::function<void()> done = std::move(_pending.front().done);
      _pending.pop_front();
      if (done) done();
    }
  }
}
