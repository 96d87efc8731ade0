#pragma once

#include "engine/change_counter.h"

#include <QString>

#include <functional>
#include <optional>

class Engine;

// How cloud sync stands overall.
enum class SyncStatusGlobal { syncing, failed, paused, allSynced };

// What the cloud-sync settings read of the sync engine and of the cycle store. The
// engine's half stays empty until the sync engine is installed: without it the
// settings never claim that anything is synced.
class CloudSyncStatusPort final {
 public:
  explicit CloudSyncStatusPort(Engine&) {}

  // The sync engine.
  std::function<SyncStatusGlobal()> globalSyncStatus;
  // A sync the user started; `done` with the error when it failed.
  std::function<void(std::function<void(std::optional<QString> error)> done)> syncAllManual;
  [[nodiscard]] bool hasEngine() const { return bool(globalSyncStatus); }

  // The cycle store: started when the settings open, whether it may sync, and the
  // text of its last sync problem (none when there is none).
  std::function<void()> startCycleStore;
  std::function<bool()> cycleSyncAvailable;
  std::function<std::optional<QString>()> cycleSyncProblem;

  // Raised by the engine and the cycle store whenever what they report changes.
  ChangeCounter changed;
};
