#pragma once

#include "sync/engine/sync_queue_entry.h"
#include "sync/engine/version_conflict.h"

#include <memory>

class Engine;
class SyncQueueManager;

// A change of an event or a to-do made on this device and not yet sent, that
// a newer copy from the app's cloud replaced here (the later write wins: the
// other device's edit came after it). The change is not dropped: its entry
// stays in the queue with the version it would have sent, marked as replaced
// and never sent on its own, and the sync panel offers both versions until
// the user keeps one. Keeping the local one sends it again as a new edit;
// taking the server's drops the entry (the store already holds that copy).
class CloudWriteConflicts final {
 public:
  explicit CloudWriteConflicts(Engine& engine) : _engine(engine) {}

  // Whether the entry is a change that a newer copy from the cloud replaced.
  [[nodiscard]] static bool isReplaced(const SyncQueueEntry& entry);
  // An unsent change of the item that a pulled copy may still replace: an
  // update with its version, not being sent and not replaced already. None
  // for any other entry (a create, a delete, one in flight).
  [[nodiscard]] static SyncQueueEntry* contestable(SyncQueueManager& sync, SyncEntityType type, const QString& entityId);
  // Marks the entry as replaced by the pulled copy: kept with its version,
  // never sent on its own, listed in the panel; the queue is saved.
  static void markReplaced(SyncQueueManager& sync, SyncQueueEntry& entry);
  // The entry's two versions as the conflict dialog settles them: this
  // device's replaced change and the copy the store holds now.
  [[nodiscard]] std::shared_ptr<VersionConflict> conflictOf(SyncQueueEntryPtr entry);

 private:
  Engine& _engine;
};
