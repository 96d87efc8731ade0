#include "sync/sync_item.h"

Json isoOrNull(const std::optional<DateTime>& value) { return value ? Json(value->toIso8601()) : Json(nullptr); }

Json SyncItem::toSyncMetaJson() const {
  Json j = Json::object();
  j["remoteId"] = remoteId;
  j["createdAt"] = isoOrNull(createdAt);
  j["updatedAt"] = isoOrNull(updatedAt);
  j["deletedAt"] = isoOrNull(deletedAt());
  j["syncStatus"] = int(syncStatus);
  j["syncRetryCount"] = syncRetryCount;
  j["lastSyncAttempt"] = isoOrNull(lastSyncAttempt());
  const std::optional<QString> error = syncError();
  j["syncError"] = error ? Json(*error) : Json(nullptr);
  return j;
}
