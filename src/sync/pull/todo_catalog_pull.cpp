#include "sync/pull/todo_catalog_pull.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/engine/sync_entry_waits.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/pull/pull_run.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"

#include <algorithm>

namespace {

QCoro::Task<> todoCatalogSave(SyncQueueManager& sync) {
  QCoro::Task<QString> saving = sync.persistDirtyQueue();
  const QString error = co_await saving;
  if (!error.isEmpty()) throw PullError(error);
}

QCoro::Task<> todoCatalogStoreList(Engine& engine, const TodoListItem& listRef) {
  const TodoListItem list = listRef;
  auto& lists = engine.get<TodoAccountManager>();
  net::Await<QString> storing([&lists, list](std::function<void(QString)> answer) {
    lists.updateList(list, false, [answer](const QString& error) { answer(error); });
  });
  const QString error = co_await storing;
  if (!error.isEmpty()) throw PullError(error);
}

QCoro::Task<> todoCatalogStoreTag(Engine& engine, const TodoTag& tagRef) {
  const TodoTag tag = tagRef;
  auto& tags = engine.get<TodoTagManager>();
  net::Await<QString> storing([&tags, tag](std::function<void(QString)> answer) {
    tags.updateTag(tag, false, [answer](const QString& error) { answer(error); });
  });
  const QString error = co_await storing;
  if (!error.isEmpty()) throw PullError(error);
}

// An item of the catalogue as the deletion and the restore see it.
struct TodoCatalogItem {
  QString accountId;
  QString id;
  QString key;  // the catalogue identity
  QString remoteId;
  std::optional<QString> parentId;
};

}  // namespace

QCoro::Task<> TodoCatalogPull::applyDeletion(Engine& engine, const QString& remoteIdRef, const Json& dataRef,
                                             SyncEntityType type) {
  const QString remoteId = remoteIdRef;
  const Json data = dataRef;
  QPointer<SyncQueueManager> sync(&engine.get<SyncQueueManager>());
  QString dataId;
  if (data.is_string() && !data.get_ref<const std::string&>().empty()) {
    const std::optional<Json> decoded = json::parse(data.get_ref<const std::string&>());
    if (decoded && decoded->is_object() && decoded->contains("id") && !decoded->at("id").is_null())
      dataId = pullTextOf(decoded->at("id"));
  }
  const bool lists = type == SyncEntityType::todoList;
  QList<TodoCatalogItem> items;
  if (lists) {
    // Only the lists of the account synced with the app's cloud answer to its ids.
    for (const TodoListItem& l : engine.get<TodoAccountManager>().getAllLists())
      if (l.id != QLatin1String("inbox") && l.accountId == QLatin1String(TodoAccountManager::defaultAccountId))
        items.append({l.accountId, l.id, l.cloudKey(), l.remoteId, l.parentId});
  } else {
    for (const TodoTag& t : engine.get<TodoTagManager>().getAllTags())
      items.append({{}, t.id, t.cloudKey(), t.remoteId, std::nullopt});
  }
  QList<TodoCatalogItem> doomed;
  QSet<QString> deletedIds;
  QSet<QString> offeredLists;  // lists whose delete met a change here: their to-dos wait offered with them
  for (const TodoCatalogItem& item : items) {
    const bool match = (!remoteId.isEmpty() && item.remoteId == remoteId) ||
                       (!dataId.isEmpty() && item.remoteId.isEmpty() && item.key == dataId);
    if (!match) continue;
    if (lists && sync) {
      QCoro::Task<bool> holding = holdListContentsWithItsChange(engine, item.id);
      if (co_await holding) offeredLists << item.id;
      if (!sync) co_return;
    }
    // An unsent edit of it waits offered while the item goes (the server's
    // order decides); a first create of it is made again.
    if (!sync || !CloudWriteConflicts::deletedOver(*sync, type, item.id)) {
      QCoro::Task<bool> preserving = preservePendingEdit(engine, type, item.id);
      if (co_await preserving) continue;
    }
    doomed.append(item);
    deletedIds << item.id << item.key;
  }
  if (doomed.isEmpty() || !sync) co_return;
  // What points at a deleted list or tag is repaired first: to-dos move to the
  // inbox or lose the tag, queued changes likewise, child lists move up.
  auto needsRepair = [&](const TodoItem& todo) {
    if (lists) return deletedIds.contains(todo.listId);
    return std::any_of(todo.tagIds.cbegin(), todo.tagIds.cend(), [&](const QString& id) { return deletedIds.contains(id); });
  };
  auto repair = [&](TodoItem todo) {
    if (lists) todo.listId = QStringLiteral("inbox");
    else todo.tagIds.removeIf([&](const QString& id) { return deletedIds.contains(id); });
    return todo;
  };
  auto& todos = engine.get<TodoManager>();
  for (const TodoPtr& todo : todos.getAllTodos()) {
    if (!needsRepair(*todo)) continue;
    const TodoItem repaired = repair(*todo);
    net::Await<QString> updating([&todos, repaired](std::function<void(QString)> answer) {
      todos.updateTodo(repaired,
                       TodoManager::UpdateOptions{.notifyChange = false, .refreshReminders = false,
                                                  .syncToServer = false, .touchTimestamps = false, .pulled = true},
                       [answer](const QString& error) { answer(error); });
    });
    const QString error = co_await updating;
    if (!error.isEmpty()) throw PullError(error);
    if (!sync) co_return;
  }
  bool changed = false;
  for (const SyncQueueEntryPtr& entry : sync->_queue) {
    if (entry->operationType == SyncOperationType::remove) continue;
    if (auto* t = syncEntryAs<TodoSyncEntry>(*entry); t && t->snapshot && needsRepair(*t->snapshot) &&
                                                      !(CloudWriteConflicts::isReplaced(*entry) &&
                                                        offeredLists.contains(t->snapshot->listId))) {
      t->snapshot = repair(*t->snapshot);
      ++t->localRevision;
      changed = true;
    }
    if (auto* l = syncEntryAs<TodoListSyncEntry>(*entry); lists && l && l->snapshot && l->snapshot->parentId &&
                                                          deletedIds.contains(*l->snapshot->parentId)) {
      const QString old = *l->snapshot->parentId;
      std::optional<QString> grandparent;
      for (const TodoCatalogItem& d : doomed)
        if (d.id == old || d.key == old) grandparent = d.parentId;
      l->snapshot->parentId = grandparent;
      ++l->localRevision;
      changed = true;
    }
  }
  if (changed) {
    sync->_queueDirty = true;
    sync->_notify();
  }
  QCoro::Task<> saving = todoCatalogSave(*sync);
  co_await saving;
  for (const TodoCatalogItem& item : doomed) {
    if (lists) {
      auto& store = engine.get<TodoAccountManager>();
      net::Await<QString> deleting([&store, item](std::function<void(QString)> answer) {
        store.deleteList(item.accountId, item.id, false, [answer](bool, const QString& error) { answer(error); });
      });
      const QString error = co_await deleting;
      if (!error.isEmpty()) throw PullError(error);
    } else {
      auto& store = engine.get<TodoTagManager>();
      net::Await<QString> deleting([&store, item](std::function<void(QString)> answer) {
        store.deleteTag(item.id, false, [answer](const QString& error) { answer(error); });
      });
      const QString error = co_await deleting;
      if (!error.isEmpty()) throw PullError(error);
    }
  }
}

QCoro::Task<bool> TodoCatalogPull::holdListContentsWithItsChange(Engine& engine, const QString& listIdRef) {
  const QString listId = listIdRef;
  QPointer<SyncQueueManager> sync(&engine.get<SyncQueueManager>());
  const SyncQueueEntry* own = CloudWriteConflicts::contestable(*sync, SyncEntityType::todoList, listId);
  if (own && own->operationType == SyncOperationType::remove) co_return false;
  const bool inside = CloudWriteConflicts::hasUnsentInside(*sync, SyncEntityType::todoList, listId);
  const QList<SyncQueueEntry*> queued = sync->entriesOf(SyncEntityType::todoList, listId);
  const bool offered = !queued.isEmpty() && std::all_of(queued.cbegin(), queued.cend(), [](const SyncQueueEntry* e) {
    return CloudWriteConflicts::isReplaced(*e) && e->operationType != SyncOperationType::remove;
  });
  if (!own && !inside && !offered) co_return false;
  if (!own && queued.isEmpty()) {
    // Only its to-dos changed here: the list's own change is what is offered.
    const std::optional<TodoListItem> list = findTodoListById(engine.get<TodoAccountManager>(), listId);
    if (!list) co_return false;
    QCoro::Task<QString> queueing = sync->addTodoListSyncTask(*list, SyncOperationType::update);
    if (const QString error = co_await queueing; !error.isEmpty()) throw PullError(error);
    if (!sync) co_return false;
  }
  if (!CloudWriteConflicts::deletedOver(*sync, SyncEntityType::todoList, listId)) co_return false;
  // Each to-do of the list with no change queued waits offered as it stands
  // in the list: keeping the list brings it back into it.
  for (const TodoPtr& todo : engine.get<TodoManager>().getAllTodos()) {
    if (todo->listId != listId || !sync->entriesOf(SyncEntityType::todo, todo->id).isEmpty()) continue;
    QCoro::Task<QString> queueing = sync->addTodoSyncTask(*todo, SyncOperationType::update);
    // (Marked before the loop can send it: the queueing is done at the call, its save is not.)
    CloudWriteConflicts::markInsideReplaced(*sync, SyncEntityType::todoList, listId);
    if (const QString error = co_await queueing; !error.isEmpty()) throw PullError(error);
    if (!sync) co_return true;
  }
  co_return true;
}

QCoro::Task<bool> TodoCatalogPull::preservePendingEdit(Engine& engine, SyncEntityType type, const QString& localIdRef) {
  const QString localId = localIdRef;
  QPointer<SyncQueueManager> sync(&engine.get<SyncQueueManager>());
  for (SyncQueueEntry* entry : sync->entriesOf(type, localId)) {
    if (entry->operationType == SyncOperationType::remove || !entry->hasSnapshot() || CloudWriteConflicts::isReplaced(*entry))
      continue;
    entry->remoteId = QString();
    entry->operationType = SyncOperationType::create;
    ++entry->localRevision;
    sync->_queueDirty = true;
    sync->_notify();
    if (auto* l = syncEntryAs<TodoListSyncEntry>(*entry)) {
      l->snapshot->remoteId = QString();
      const TodoListItem snapshot = *l->snapshot;
      QCoro::Task<> storing = todoCatalogStoreList(engine, snapshot);
      co_await storing;
    } else if (auto* t = syncEntryAs<TodoTagSyncEntry>(*entry)) {
      t->snapshot->remoteId = QString();
      const TodoTag snapshot = *t->snapshot;
      QCoro::Task<> storing = todoCatalogStoreTag(engine, snapshot);
      co_await storing;
    }
    if (!sync) co_return true;
    QCoro::Task<> saving = todoCatalogSave(*sync);
    co_await saving;
    co_return true;
  }
  co_return false;
}

QCoro::Task<> TodoCatalogPull::restorePendingEdit(Engine& engine, SyncEntityType type, const QString& localIdRef) {
  const QString localId = localIdRef;
  QPointer<SyncQueueManager> sync(&engine.get<SyncQueueManager>());
  const bool lists = type == SyncEntityType::todoList;
  std::optional<TodoListItem> list;
  std::optional<TodoTag> tag;
  if (lists) list = findTodoListById(engine.get<TodoAccountManager>(), localId);
  else tag = engine.get<TodoTagManager>().getTagById(localId);
  const QString itemId = list ? list->id : tag ? tag->id : QString();
  const QString itemRemote = list ? QString(list->remoteId) : tag ? QString(tag->remoteId) : QString();
  if (itemId.isEmpty() || itemRemote.isEmpty()) co_return;
  SyncQueueEntryPtr taken;
  bool changed = false;
  for (const SyncQueueEntryPtr& entry : sync->_queue) {
    if (entry->entityType != type || CloudWriteConflicts::isReplaced(*entry)) continue;
    auto* l = syncEntryAs<TodoListSyncEntry>(*entry);
    auto* t = syncEntryAs<TodoTagSyncEntry>(*entry);
    const std::optional<QString> snapKey = l && l->snapshot   ? std::optional<QString>(l->snapshot->cloudKey())
                                           : t && t->snapshot ? std::optional<QString>(t->snapshot->cloudKey())
                                                              : std::nullopt;
    const bool match = entry->entityId == itemId || snapKey == localId || entry->remoteId == itemRemote;
    if (!match) continue;
    if (entry->hasSnapshot()) {
      changed = !(entry->remoteId == itemRemote && entry->operationType != SyncOperationType::create);
      if (l) {
        changed = changed || l->snapshot->remoteId != itemRemote || l->snapshot->cloudKey() != localId;
        l->snapshot->remoteId = itemRemote;
        l->snapshot->cloudId = localId;
      } else if (t) {
        const auto later = TodoTag::latestUsage(t->snapshot->lastUsedAt, tag ? tag->lastUsedAt : std::nullopt);
        changed = changed || t->snapshot->remoteId != itemRemote || t->snapshot->cloudKey() != localId ||
                  later != t->snapshot->lastUsedAt;
        t->snapshot->remoteId = itemRemote;
        t->snapshot->cloudId = localId;
        t->snapshot->lastUsedAt = later;
      }
      taken = entry;
      break;
    }
    if (entry->operationType != SyncOperationType::remove) continue;
    if (l) l->snapshot = *list;
    if (t) t->snapshot = *tag;
    changed = true;
    taken = entry;
    break;
  }
  if (!taken) co_return;
  taken->remoteId = itemRemote;
  if (taken->operationType == SyncOperationType::create) taken->operationType = SyncOperationType::update;
  if (changed) {
    ++taken->localRevision;
    sync->_queueDirty = true;
    sync->_notify();
  }
  if (taken->operationType == SyncOperationType::remove) {
    QCoro::Task<> saving = todoCatalogSave(*sync);
    co_await saving;
    QCoro::Task<> deleting = applyDeletion(engine, itemRemote, Json(json::dump(Json{{"id", json::toStd(localId)}})), type);
    co_await deleting;
  } else if (auto* l = syncEntryAs<TodoListSyncEntry>(*taken)) {
    QCoro::Task<> storing = todoCatalogStoreList(engine, *l->snapshot);
    co_await storing;
  } else if (auto* t = syncEntryAs<TodoTagSyncEntry>(*taken)) {
    QCoro::Task<> storing = todoCatalogStoreTag(engine, *t->snapshot);
    co_await storing;
  }
  if (!sync) co_return;
  QCoro::Task<> saving = todoCatalogSave(*sync);
  co_await saving;
}
