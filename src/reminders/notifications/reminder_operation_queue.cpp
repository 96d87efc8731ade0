#include "reminders/notifications/reminder_operation_queue.h"

#include <QHash>

#include <vector>

namespace {

// A future without value, callback style.
struct Completion {
  bool done = false;
  std::vector<std::function<void()>> waiters;

  void then(std::function<void()> f) {
    if (done) f();
    else waiters.push_back(std::move(f));
  }
  void complete() {
    if (done) return;
    done = true;
    auto pending = std::move(waiters);
    for (auto& f : pending) f();
  }
};
using CompletionPtr = std::shared_ptr<Completion>;

CompletionPtr completed() {
  auto c = std::make_shared<Completion>();
  c->done = true;
  return c;
}

// Calls `f` once all of `list` have completed (at once when they have).
void whenAll(const std::vector<CompletionPtr>& list, std::function<void()> f) {
  auto remaining = std::make_shared<size_t>(list.size() + 1);
  auto step = [remaining, f = std::move(f)] {
    if (--*remaining == 0) f();
  };
  for (const CompletionPtr& c : list) c->then(step);
  step();
}

// Runs an operation and completes `c` when it reports back, once.
void start(const ReminderOperationQueue::Operation& operation, const CompletionPtr& c) {
  if (!operation) {
    c->complete();
    return;
  }
  operation([c] { c->complete(); });
}

}  // namespace

struct ReminderOperationQueue::State {
  QHash<QString, CompletionPtr> latest;
  CompletionPtr barrier = completed();
  int generation = 0;
};

ReminderOperationQueue::ReminderOperationQueue(Engine&) : ReminderOperationQueue() {}
ReminderOperationQueue::ReminderOperationQueue() : _state(std::make_shared<State>()) {}
ReminderOperationQueue::~ReminderOperationQueue() = default;

void ReminderOperationQueue::run(const QString& key, Operation operation, Finished done) {
  runBatch(QStringList{key}, std::move(operation), std::move(done));
}

void ReminderOperationQueue::runBatch(const QStringList& keysIn, Operation operation, Finished done) {
  QStringList keys = keysIn;
  keys.removeDuplicates();
  State& s = *_state;
  std::vector<CompletionPtr> waitFor{s.barrier};
  for (const QString& key : keys) {
    if (const auto it = s.latest.constFind(key); it != s.latest.constEnd()) waitFor.push_back(*it);
  }
  auto tail = std::make_shared<Completion>();
  for (const QString& key : keys) s.latest.insert(key, tail);
  std::weak_ptr<State> weak = _state;
  // Drop the chains that end here once idle, so only busy keys stay.
  tail->then([weak, keys, tail = std::weak_ptr<Completion>(tail)] {
    auto state = weak.lock();
    if (!state) return;
    const auto self = tail.lock();
    for (const QString& key : keys) {
      if (const auto it = state->latest.constFind(key); it != state->latest.constEnd() && *it == self)
        state->latest.erase(it);
    }
  });
  if (done) tail->then(std::move(done));
  const int generation = s.generation;
  whenAll(waitFor, [weak, generation, operation = std::move(operation), tail] {
    auto state = weak.lock();
    if (!state || state->generation != generation) {
      tail->complete();
      return;
    }
    start(operation, tail);
  });
}

void ReminderOperationQueue::cancelAll(Operation operation, Finished done) {
  State& s = *_state;
  ++s.generation;
  std::vector<CompletionPtr> waitFor{s.barrier};
  for (const CompletionPtr& c : std::as_const(s.latest)) waitFor.push_back(c);
  auto barrier = std::make_shared<Completion>();
  s.barrier = barrier;
  if (done) barrier->then(std::move(done));
  whenAll(waitFor, [operation = std::move(operation), barrier] { start(operation, barrier); });
}

int ReminderOperationQueue::busyKeyCount() const { return int(_state->latest.size()); }
