#pragma once

#include "sync/sync_item.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// A rename onto the name of another tag.
class DuplicateTodoTagName : public std::runtime_error {
 public:
  DuplicateTodoTagName() : std::runtime_error("DuplicateTodoTagName") {}
};

struct TodoTagFields {
  QString id;
  QString cloudId;
  QString name;
  quint32 color = 0xFF9E9E9E;
  int sortOrder = 0;
  bool isSystem = false;
  std::optional<DateTime> lastUsedAt;
  QString remoteId;
  std::optional<DateTime> createdAt;
  std::optional<DateTime> updatedAt;
  std::optional<DateTime> deletedAt;
  SyncStatus syncStatus = SyncStatus::pending;
  int syncRetryCount = 0;
  std::optional<DateTime> lastSyncAttempt;
  std::optional<QString> syncError;
};

// A to-do tag; to-dos carry tag ids in `tagIds`.
class TodoTag final : public SyncItem {
 public:
  QString id;
  QString cloudId;  // the cloud's id, empty until known
  QString name;
  quint32 color = 0xFF9E9E9E;  // ARGB
  int sortOrder = 0;
  bool isSystem = false;  // a default tag the user has not changed
  std::optional<DateTime> lastUsedAt;

  TodoTag() : TodoTag(TodoTagFields{}) {}
  // Missing created and updated times become now.
  explicit TodoTag(TodoTagFields fields);

  // The 15 keys of the row and the sync payload.
  [[nodiscard]] Json toJson() const;
  // Throws TodoFormatError on a value of the wrong kind, std::out_of_range on
  // a sync status outside 0 to 4.
  static TodoTag fromJson(const Json& map);

  struct Changes {
    std::optional<QString> id, cloudId, name;
    std::optional<quint32> color;
    std::optional<int> sortOrder;
    std::optional<bool> isSystem;
    std::optional<DateTime> lastUsedAt;
    std::optional<QString> remoteId;
    std::optional<SyncStatus> syncStatus;
    std::optional<int> syncRetryCount;
  };
  [[nodiscard]] TodoTag copyWith(const Changes& changes) const;

  // The cloud identifier: `cloudId`, or `id` when it has none.
  [[nodiscard]] QString cloudKey() const { return cloudId.isEmpty() ? id : cloudId; }

  [[nodiscard]] static int compareDisplayOrder(const TodoTag& a, const TodoTag& b);
  [[nodiscard]] static int comparePickerOrder(const TodoTag& a, const TodoTag& b);
  [[nodiscard]] static std::optional<DateTime> latestUsage(const std::optional<DateTime>& a,
                                                          const std::optional<DateTime>& b);

  bool operator==(const TodoTag&) const = default;
};

// "工作", "个人", "家庭".
[[nodiscard]] QList<TodoTag> _defaultTags();
