#include "sync/engine/sync_entry_waits.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_write_holds.h"
#include "engine/engine.h"
#include "note/note_group_manager.h"
#include "sync/engine/cloud_calendar_rules.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"

#include <algorithm>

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

namespace {

bool syncListWaits(const std::optional<TodoListItem>& list) {
  return !list || list->deletedAt() || (!list->isSystem && !syncHasPositiveServerId(list->remoteId));
}

}  // namespace

bool isEventWaitingForCloudCategory(Engine& engine, const SyncQueueEntry& entry) {
  return SyncEntryWaits(engine).isWaitingForCloudIdentity(entry);
}

bool SyncEntryWaits::_todoListWaits(const QString& listId) {
  if (const auto it = _lists.constFind(listId); it != _lists.cend()) return *it;
  const std::optional<TodoListItem> list =
      findTodoListById(_engine.get<TodoAccountManager>(), listId.isEmpty() ? QStringLiteral("inbox") : listId);
  const bool waits = list ? syncListWaits(list) : !listId.isEmpty() && listId != QLatin1String("inbox");
  _lists.insert(listId, waits);
  return waits;
}

bool SyncEntryWaits::_parentListWaits(const QString& parentId) {
  if (parentId.isEmpty()) return false;
  if (const auto it = _parents.constFind(parentId); it != _parents.cend()) return *it;
  const bool waits = syncListWaits(findTodoListById(_engine.get<TodoAccountManager>(), parentId));
  _parents.insert(parentId, waits);
  return waits;
}

bool SyncEntryWaits::_tagWaits(const QString& tagId) {
  if (const auto it = _tags.constFind(tagId); it != _tags.cend()) return *it;
  const auto* tags = _engine.find<TodoTagManager>();
  const std::optional<TodoTag> tag = tags ? tags->getTagById(tagId) : std::nullopt;
  const bool waits = !tag || tag->deletedAt() || (!tag->isSystem && !syncHasPositiveServerId(tag->remoteId));
  _tags.insert(tagId, waits);
  return waits;
}

bool SyncEntryWaits::isWaitingForCloudIdentity(const SyncQueueEntry& entry) {
  if (entry.operationType == SyncOperationType::remove) return false;
  if (const auto* todo = syncEntryAs<TodoSyncEntry>(entry); todo && todo->snapshot) {
    if (_todoListWaits(todo->snapshot->listId)) return true;
    return std::any_of(todo->snapshot->tagIds.cbegin(), todo->snapshot->tagIds.cend(),
                       [this](const QString& tagId) { return _tagWaits(tagId); });
  }
  if (const auto* list = syncEntryAs<TodoListSyncEntry>(entry); list && list->snapshot)
    return _parentListWaits(list->snapshot->parentId.value_or(QString()));
  if (const auto* group = syncEntryAs<NoteGroupSyncEntry>(entry)) {
    auto& groups = _engine.get<NoteGroupManager>();
    std::optional<NoteGroupEntry> entity = groups.entry(entry.entityId);
    if (!entity) entity = group->snapshot;
    if (!entity || !entity->isGroup() || entity->parentUuid().isEmpty()) return false;
    const std::optional<NoteGroupEntry> parent = groups.group(entity->parentUuid());
    return !parent || parent->isDeleted || !syncHasPositiveServerId(parent->remoteId);
  }
  if (entry.entityType == SyncEntityType::event) return eventCalendar(entry).waitsForCloudIdentity;
  return false;
}

namespace {

QString eventEntryCategoryId(const SyncQueueEntry& entry) {
  QString id = entry.categoryId.value_or(QString());
  if (id.isEmpty()) id = entry.snapshotCategoryId().value_or(QString());
  return id;
}

}  // namespace

const SyncEntryWaits::EventCalendar& SyncEntryWaits::eventCalendar(const SyncQueueEntry& entry) {
  static const EventCalendar none;
  if (entry.entityType != SyncEntityType::event) return none;
  const QString id = eventEntryCategoryId(entry);
  if (const auto it = _calendars.constFind(id); it != _calendars.cend()) return *it;
  EventCalendar facts;
  if (const auto category = _engine.get<CalendarAccountManager>().getCategory(id)) {
    facts.known = true;
    facts.writesBackExternally = !CalendarAccountManager::_shouldSyncCategory(category->accountId);
    facts.waitsForCloudIdentity = requiresCloudCategoryIdentity(*category) && !syncHasPositiveServerId(category->remoteId);
    facts.accountId = category->accountId;
  }
  return *_calendars.insert(id, facts);
}

std::optional<QString> eventEntryAccountId(Engine& engine, const SyncQueueEntry& entry) {
  if (entry.entityType != SyncEntityType::event) return std::nullopt;
  const auto category = engine.get<CalendarAccountManager>().getCategory(eventEntryCategoryId(entry));
  if (!category) return std::nullopt;
  return category->accountId;
}

bool isEventWriteHeld(Engine& engine, const SyncQueueEntry& entry) {
  const auto* holds = entry.entityType == SyncEntityType::event ? engine.find<CalendarWriteHolds>() : nullptr;
  if (!holds) return false;
  const std::optional<QString> account = eventEntryAccountId(engine, entry);
  return account && holds->isHeld(*account);
}

bool isEventWriteHeld(Engine& engine, const SyncQueueEntry& entry, SyncEntryWaits& scan) {
  const auto* holds = entry.entityType == SyncEntityType::event ? engine.find<CalendarWriteHolds>() : nullptr;
  if (!holds) return false;
  const SyncEntryWaits::EventCalendar& calendar = scan.eventCalendar(entry);
  return calendar.known && holds->isHeld(calendar.accountId);
}
