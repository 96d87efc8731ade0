#pragma once

#include "utils/compact_text.h"
#include "time/date_time.h"
#include "utils/heap_optional.h"
#include "time/optional_date_time.h"
#include "utils/rare_fields.h"
#include "utils/json.h"

#include <QString>

#include <optional>

// Sync state of a record. Stored by index.
enum class SyncStatus { pending = 0, syncing = 1, synced = 2, failed = 3, localOnly = 4 };

// The sync bookkeeping every cloud-synced record carries.
class SyncItem {
 public:
  // Empty on every item that never left this device: one word (see CompactText).
  CompactText remoteId;
  OptionalDateTime createdAt;
  OptionalDateTime updatedAt;
  SyncStatus syncStatus = SyncStatus::pending;
  int syncRetryCount = 0;

  // Set on few records: read and written one by one, kept in one block.
  [[nodiscard]] std::optional<DateTime> deletedAt() const { return _rareSync.get().deletedAt; }
  [[nodiscard]] std::optional<DateTime> lastSyncAttempt() const { return _rareSync.get().lastSyncAttempt; }
  [[nodiscard]] std::optional<QString> syncError() const { return _rareSync.get().syncError; }
  void setDeletedAt(std::optional<DateTime> value) { _rareSync.set(&RareSync::deletedAt, std::move(value)); }
  void setLastSyncAttempt(std::optional<DateTime> value) {
    _rareSync.set(&RareSync::lastSyncAttempt, std::move(value));
  }
  void setSyncError(std::optional<QString> value) { _rareSync.set(&RareSync::syncError, std::move(value)); }

  // "remoteId", "createdAt", "updatedAt", "deletedAt", "syncStatus",
  // "syncRetryCount", "lastSyncAttempt", "syncError", in that order.
  [[nodiscard]] Json toSyncMetaJson() const;

  bool operator==(const SyncItem&) const = default;

 protected:
  SyncItem() = default;
  ~SyncItem() = default;

  // The three rarely set fields at once, as a constructor has them.
  void setRareSyncFields(std::optional<DateTime> deletedAt, std::optional<DateTime> lastSyncAttempt,
                         std::optional<QString> syncError) {
    _rareSync.assign({std::move(deletedAt), std::move(lastSyncAttempt), std::move(syncError)});
  }

 private:
  struct RareSync {
    std::optional<DateTime> deletedAt;
    std::optional<DateTime> lastSyncAttempt;
    std::optional<QString> syncError;
    bool operator==(const RareSync&) const = default;
    [[nodiscard]] bool isEmpty() const { return !deletedAt && !lastSyncAttempt && !syncError; }
  };
  RareFields<RareSync> _rareSync;
};

// ISO text of an optional value, or null.
[[nodiscard]] Json isoOrNull(const std::optional<DateTime>& value);
