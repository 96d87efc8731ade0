#include "sync/engine/sync_entry_waits.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_write_holds.h"
#include "engine/engine.h"
#include "note/note_group_manager.h"
#include "sync/engine/cloud_calendar_rules.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"

namespace {

// A positive server id: a remote id text that reads as an integer of 1 or more.
bool syncHasPositiveServerId(const QString& remoteId) {
  bool ok = false;
  const qint64 v = remoteId.trimmed().toLongLong(&ok);
  return ok && v >= 1;
}

}  // namespace

std::optional<TodoListItem> findTodoListById(const TodoAccountManager& lists, const QString& id) {
  if (id.isEmpty()) return std::nullopt;
  return lists.firstList(
      [&id](const TodoListItem& list) { return list.id == id || (list.cloudId.isEmpty() ? list.id : list.cloudId) == id; });
}

bool isEventWaitingForCloudCategory(Engine& engine, const SyncQueueEntry& entry) {
  if (entry.operationType == SyncOperationType::remove) return false;
  const auto listWaits = [](const std::optional<TodoListItem>& list) {
    return !list || list->deletedAt() || (!list->isSystem && !syncHasPositiveServerId(list->remoteId));
  };
  const auto findList = [&engine](const QString& id) { return findTodoListById(engine.get<TodoAccountManager>(), id); };
  if (const auto* todo = syncEntryAs<TodoSyncEntry>(entry); todo && todo->snapshot) {
    const QString listId = todo->snapshot->listId;
    const std::optional<TodoListItem> list = findList(listId.isEmpty() ? QStringLiteral("inbox") : listId);
    if (!list && !listId.isEmpty() && listId != QLatin1String("inbox")) return true;
    if (list && listWaits(list)) return true;
    const auto* tags = engine.find<TodoTagManager>();
    for (const QString& tagId : todo->snapshot->tagIds) {
      const std::optional<TodoTag> tag = tags ? tags->getTagById(tagId) : std::nullopt;
      if (!tag || tag->deletedAt() || (!tag->isSystem && !syncHasPositiveServerId(tag->remoteId))) return true;
    }
    return false;
  }
  if (const auto* list = syncEntryAs<TodoListSyncEntry>(entry); list && list->snapshot) {
    const QString parent = list->snapshot->parentId.value_or(QString());
    return !parent.isEmpty() && listWaits(findList(parent));
  }
  if (const auto* group = syncEntryAs<NoteGroupSyncEntry>(entry)) {
    auto& groups = engine.get<NoteGroupManager>();
    std::optional<NoteGroupEntry> entity = groups.entry(entry.entityId);
    if (!entity) entity = group->snapshot;
    if (!entity || !entity->isGroup() || entity->parentUuid().isEmpty()) return false;
    const std::optional<NoteGroupEntry> parent = groups.group(entity->parentUuid());
    return !parent || parent->isDeleted || !syncHasPositiveServerId(parent->remoteId);
  }
  if (entry.entityType == SyncEntityType::event) {
    QString id = entry.categoryId.value_or(QString());
    if (id.isEmpty()) id = entry.snapshotCategoryId().value_or(QString());
    const auto category = engine.get<CalendarAccountManager>().getCategory(id);
    return category && requiresCloudCategoryIdentity(*category) && !syncHasPositiveServerId(category->remoteId);
  }
  return false;
}

std::optional<QString> eventEntryAccountId(Engine& engine, const SyncQueueEntry& entry) {
  if (entry.entityType != SyncEntityType::event) return std::nullopt;
  QString id = entry.categoryId.value_or(QString());
  if (id.isEmpty()) id = entry.snapshotCategoryId().value_or(QString());
  const auto category = engine.get<CalendarAccountManager>().getCategory(id);
  if (!category) return std::nullopt;
  return category->accountId;
}

bool isEventWriteHeld(Engine& engine, const SyncQueueEntry& entry) {
  const auto* holds = entry.entityType == SyncEntityType::event ? engine.find<CalendarWriteHolds>() : nullptr;
  if (!holds) return false;
  const std::optional<QString> account = eventEntryAccountId(engine, entry);
  return account && holds->isHeld(*account);
}
