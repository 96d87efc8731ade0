#pragma once

#include "arrange/arrange_item.h"
#include "todo/todo_store_ports.h"

#include <functional>
#include <memory>

class Engine;

// The cloud sync queue as the shift plans use it. Queues (merged with a pending
// entry of the same plan) a copy of the plan with its remote id; `done` follows
// the queueing, not the upload. Does nothing for the demo account.
class ArrangeSyncQueue {
 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  virtual ~ArrangeSyncQueue() = default;
  virtual void addArrangeSyncTask(const ArrangeItem& plan, SyncOperationType operation, Done done) = 0;
};

// What the shift plan manager needs of neighbours; a port left empty means
// that neighbour is absent and the manager skips that side effect.
struct ArrangeStorePorts {
  explicit ArrangeStorePorts(Engine&) {}

  std::shared_ptr<ArrangeSyncQueue> syncQueue;
};
