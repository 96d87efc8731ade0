#pragma once

#include "sync/engine/sync_queue_manager.h"

class Engine;

// The cloud push of shift plans, as the sync queue replays their entries; the
// store keeps the server id each plan was given.
class ArrangeSyncProcessor final {
 public:
  explicit ArrangeSyncProcessor(Engine& engine);

  QCoro::Task<SyncOutcome> pushPlan(ArrangeSyncEntry& entry);

 private:
  Engine& _engine;
  SyncQueueManager& _sync;
};
