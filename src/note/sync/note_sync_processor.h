#pragma once

#include "sync/engine/sync_queue_manager.h"

#include <functional>

class Engine;

// The cloud push of notes and note groups, as the sync queue replays their
// entries. A note is acknowledged into the store only while it still holds
// what was sent; a group's reply brings the server's catalogue changes, which
// are staged, then applied and acknowledged.
class NoteSyncProcessor final {
 public:
  explicit NoteSyncProcessor(Engine& engine);

  QCoro::Task<SyncOutcome> pushNote(NoteSyncEntry& entry);
  QCoro::Task<SyncOutcome> pushGroup(NoteGroupSyncEntry& entry);

 private:
  Engine& _engine;
  SyncQueueManager& _sync;
};
