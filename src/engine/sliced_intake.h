#pragma once

#include <QObject>

#include <deque>
#include <functional>

// Work over very many items (the 100,000 of an import) done a slice per turn
// of the event loop, in the order it was added, so that no turn holds the
// window for long. A follower whose next piece of work must come after what
// is still pending calls `drain()` first, which does the rest at once.
class SlicedIntake final {
 public:
  // Takes the items from `from` up to `to`.
  using Take = std::function<void(qsizetype from, qsizetype to)>;
  // Runs one slice (as one burst of the sync queue, for one).
  using Wrap = std::function<void(const std::function<void()>& slice)>;

  explicit SlicedIntake(qsizetype itemsPerTurn, Wrap wrap = {});

  // `take` over `size` items, after what is pending; `done` once the last is taken.
  void add(qsizetype size, Take take, std::function<void()> done = {});
  // Everything still pending, now.
  void drain();
  [[nodiscard]] bool idle() const { return _pending.empty(); }

 private:
  struct Pending {
    qsizetype size = 0;
    Take take;
    std::function<void()> done;
    qsizetype next = 0;
  };
  void schedule();
  void take(qsizetype budget);

  qsizetype _itemsPerTurn;
  Wrap _wrap;
  std::deque<Pending> _pending;
  bool _scheduled = false;
  QObject _context;  // the pending turn goes with its owner
};
