#pragma once

#include "utils/compact_text.h"
#include "utils/date_time.h"
#include "utils/heap_optional.h"
#include "utils/optional_date_time.h"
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
  // Rarely set: on the heap (see HeapOptional).
  HeapOptional<DateTime> deletedAt;
  HeapOptional<DateTime> lastSyncAttempt;
  HeapOptional<QString> syncError;
  SyncStatus syncStatus = SyncStatus::pending;
  int syncRetryCount = 0;

  // "remoteId", "createdAt", "updatedAt", "deletedAt", "syncStatus",
  // "syncRetryCount", "lastSyncAttempt", "syncError", in that order.
  [[nodiscard]] Json toSyncMetaJson() const;

  bool operator==(const SyncItem&) const = default;

 protected:
  SyncItem() = default;
  ~SyncItem() = default;
};

// ISO text of an optional value, or null.
[[nodiscard]] Json isoOrNull(const std::optional<DateTime>& value);
