#pragma once

#include "sync/engine/sync_queue_manager.h"

class Engine;

// The cloud push of timetable entities (terms, courses, their times), as the
// sync queue replays their entries; the store marks each entity with the
// server's answer.
class CourseSyncProcessor final {
 public:
  explicit CourseSyncProcessor(Engine& engine);

  QCoro::Task<SyncOutcome> pushEntity(CourseSyncEntry& entry);

 private:
  Engine& _engine;
  SyncQueueManager& _sync;
};
