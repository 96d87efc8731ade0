#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Runs asynchronous operations one after another: each starts once the one
// before has called its `finished`, whether it succeeded or failed. Keyed
// chains run the operations of one key in order and different keys side by
// side. Everything runs on the caller's thread; nothing blocks.
class OperationChain final {
 public:
  using Finished = std::function<void()>;
  using Operation = std::function<void(Finished finished)>;

  void run(Operation operation) { run(QString(), std::move(operation)); }

  void run(const QString& key, Operation operation) {
    auto& slot = _chains[key];
    if (!slot) slot = std::make_shared<Chain>();
    auto chain = slot;
    chain->queue.push_back(std::move(operation));
    if (!chain->busy) next(key, chain);
  }

  // Runs `operation` once it holds every chain of `keys` (an empty list: the
  // unkeyed one; a key named twice counts once), and lets them all go when it
  // finishes. The chains are taken with no nesting, so a batch of 100,000 keys
  // costs no deeper a stack than one, and a slice per turn of the loop once
  // they are many, so it never holds the loop long. Such runs take their
  // chains one run after another: a run starts taking only once the one
  // before holds its place in all of its chains, so two runs stand in the same
  // order in every chain they share and never wait on each other.
  void runAll(const QStringList& keys, Operation operation) {
    if (keys.isEmpty()) return run(std::move(operation));
    auto gate = std::make_shared<Gate>();
    gate->keys = keys;
    gate->operation = std::move(operation);
    gate->held.reserve(std::size_t(keys.size()));
    _taking.push_back(gate);
    if (_taking.size() == 1) takeSlice();
  }

  // Keys with operations queued or running.
  [[nodiscard]] int busyKeyCount() const { return int(_chains.size()); }
  [[nodiscard]] bool isBusy(const QString& key = {}) const { return _chains.contains(key); }

 private:
  // Lets held chains go in order, a slice per turn of the loop once they are
  // many: each release may start the next waiting operation of its key.
  static void releaseInSlices(const std::shared_ptr<std::vector<Finished>>& held, std::size_t from,
                              const std::weak_ptr<int>& alive) {
    constexpr std::size_t kPerTurn = 10000;
    const std::size_t until = std::min(held->size(), from + kPerTurn);
    for (std::size_t i = from; i < until; ++i) {
      if (alive.expired()) return;
      (*held)[i]();
    }
    if (until < held->size() && !alive.expired())
      QTimer::singleShot(0, [held, until, alive] { releaseInSlices(held, until, alive); });
  }

  // A run of `runAll`: the keys it has taken its place in so far, and the
  // chains it holds.
  struct Gate {
    QStringList keys;
    qsizetype next = 0;  // the first key not taken yet
    QSet<QString> taken;
    qsizetype waiting = 1;  // the chains not held yet, and one until every key is taken
    Operation operation;
    std::vector<Finished> held;
  };
  static constexpr qsizetype kKeysPerTurn = 10000;

  // Takes the next slice of keys of the first run waiting to take them; on
  // the next turn of the loop, the slice after it or the next run's.
  void takeSlice() {
    if (_taking.empty()) return;
    const std::shared_ptr<Gate> gate = _taking.front();
    const qsizetype until = std::min(gate->keys.size(), gate->next + kKeysPerTurn);
    for (; gate->next < until; ++gate->next) {
      const QString& key = gate->keys[gate->next];
      if (gate->taken.contains(key)) continue;
      gate->taken.insert(key);
      ++gate->waiting;
      run(key, [gate, alive = std::weak_ptr<int>(_alive)](Finished finished) {
        gate->held.push_back(std::move(finished));
        if (--gate->waiting == 0) start(gate, alive);
      });
    }
    if (gate->next == gate->keys.size()) {
      _taking.pop_front();
      gate->taken = {};
      if (--gate->waiting == 0) start(gate, _alive);
    }
    // A run started above may have begun a slice of its own meanwhile.
    if (_taking.empty() || _sliceScheduled) return;
    _sliceScheduled = true;
    QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(_alive)] {
      if (alive.expired()) return;
      _sliceScheduled = false;
      takeSlice();
    });
  }

  static void start(const std::shared_ptr<Gate>& gate, const std::weak_ptr<int>& alive) {
    const Operation operation = std::move(gate->operation);
    operation([gate, alive] {
      releaseInSlices(std::make_shared<std::vector<Finished>>(std::exchange(gate->held, {})), 0, alive);
    });
  }

  struct Chain {
    bool busy = false;
    std::deque<Operation> queue;
  };

  void next(const QString& key, const std::shared_ptr<Chain>& chain) {
    if (chain->queue.empty()) {
      chain->busy = false;
      if (_chains.value(key) == chain) _chains.remove(key);
      return;
    }
    chain->busy = true;
    Operation op = std::move(chain->queue.front());
    chain->queue.pop_front();
    auto called = std::make_shared<bool>(false);
    op([this, key, chain, called] {
      if (*called) return;  // a second call of `finished` is ignored
      *called = true;
      next(key, chain);
    });
  }

  QHash<QString, std::shared_ptr<Chain>> _chains;
  std::deque<std::shared_ptr<Gate>> _taking;  // runs of `runAll` taking their places, in order
  bool _sliceScheduled = false;
  std::shared_ptr<int> _alive = std::make_shared<int>();
};
