#pragma once

#include "sync/sync_item.h"

#include <QString>

#include <optional>

struct TodoListItemFields {
  QString accountId;
  QString id;
  QString cloudId;
  QString name;
  int sortOrder = 0;
  std::optional<QString> parentId;
  quint32 color = 0xFF2196F3;
  bool isSystem = false;
  QString remoteId;
  std::optional<DateTime> createdAt;
  std::optional<DateTime> updatedAt;
  std::optional<DateTime> deletedAt;
  SyncStatus syncStatus = SyncStatus::pending;
  int syncRetryCount = 0;
  std::optional<DateTime> lastSyncAttempt;
  std::optional<QString> syncError;
};

// A to-do list of a to-do account; to-dos name it by `listId` ("" is the inbox).
class TodoListItem final : public SyncItem {
 public:
  QString accountId;
  QString id;
  QString cloudId;  // the cloud's id, empty until known
  QString name;
  int sortOrder = 0;
  std::optional<QString> parentId;  // by id or cloud id; none at the top level
  quint32 color = 0xFF2196F3;
  bool isSystem = false;  // built in; not synced while set

  explicit TodoListItem(TodoListItemFields fields);

  // "accountId", "id", "cloudId", "name", "sortOrder", "parentId", "color",
  // "isSystem", then the sync keys.
  [[nodiscard]] Json toMap() const;
  [[nodiscard]] Json toJson() const { return toMap(); }
  // Throws TodoFormatError when "id" or "name" is not text.
  static TodoListItem fromMap(const Json& map);

  struct Changes {
    std::optional<QString> id, cloudId, name;
    std::optional<int> sortOrder;
    std::optional<QString> parentId;
    bool clearParent = false;
    std::optional<quint32> color;
    std::optional<bool> isSystem;
    std::optional<QString> remoteId;
    std::optional<SyncStatus> syncStatus;
    std::optional<int> syncRetryCount;
  };
  [[nodiscard]] TodoListItem copyWith(const Changes& changes) const;

  // `cloudId`, or `id` when it has none.
  [[nodiscard]] QString cloudKey() const { return cloudId.isEmpty() ? id : cloudId; }
  [[nodiscard]] static int compareDisplayOrder(const TodoListItem& a, const TodoListItem& b);

  bool operator==(const TodoListItem&) const = default;
};
