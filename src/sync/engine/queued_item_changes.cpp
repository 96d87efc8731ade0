#include "sync/engine/queued_item_changes.h"

#include "net/coro.h"
#include "note/note_manager.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/sync_queue_database.h"
#include "utils/log.h"

#include <QPointer>

bool holdPulledRowForQueuedChange(SyncQueueManager& sync, SyncEntityType type, const QString& clientId,
                                  const QString& remoteId) {
  if (clientId.isEmpty()) return false;
  const QList<SyncQueueEntry*> queued = sync.entriesOf(type, clientId);
  if (queued.isEmpty()) return false;
  bool ok = false;
  const qint64 serverId = remoteId.trimmed().toLongLong(&ok);
  bool bound = false;
  for (SyncQueueEntry* e : queued) {
    if (!ok || !e->remoteId.value_or(QString()).isEmpty() || !e->snapshotRemoteId().value_or(QString()).isEmpty()) continue;
    if (!sync.adoptServerAssignedId(*e, serverId)) continue;
    // One in flight goes again, as the update of that row.
    if (e->isProcessing) ++e->localRevision;
    bound = true;
  }
  if (bound) {
    sync.markQueueChanged();
    sync.persistDirtyQueueThen();
    sync.notifyChanged();
  }
  return true;
}

bool hasPendingTodoMutation(const SyncQueueManager& sync, const QString& remoteId) {
  for (const SyncQueueEntryPtr& e : sync.queueItems()) {
    const auto* todo = syncEntryAs<TodoSyncEntry>(*e);
    if (todo && !CloudWriteConflicts::isReplaced(*e) && (e->remoteId == remoteId || (todo->snapshot && todo->snapshot->remoteId == remoteId))) return true;
  }
  return false;
}

bool hasPendingNoteMutation(const SyncQueueManager& sync, const NoteManager& notes, const QString& remoteId) {
  for (const SyncQueueEntryPtr& e : sync.queueItems()) {
    const auto* entry = syncEntryAs<NoteSyncEntry>(*e);
    if (!entry || !(e->remoteId == remoteId || (entry->snapshot && entry->snapshot->remoteId == remoteId))) continue;
    if (e->operationType != SyncOperationType::remove) {
      const qint64 id = entry->snapshot ? entry->snapshot->id : e->entityId.toLongLong();
      const NotePtr note = notes.getNoteById(id);
      if (note && note->groupDirty && note->syncStatus == 1) continue;
    }
    return true;
  }
  return false;
}

bool hasPendingRecordMutation(const SyncQueueManager& sync, const QString& remoteId) {
  for (const SyncQueueEntryPtr& e : sync.queueItems()) {
    const auto* record = syncEntryAs<RecordSyncEntry>(*e);
    if (record && (e->remoteId == remoteId || (record->snapshot && record->snapshot->remoteId == remoteId))) return true;
  }
  return false;
}

bool hasPendingCategoryMutation(const SyncQueueManager& sync, const QString& categoryId, const QString& accountId) {
  const QString id = categoryId.trimmed();
  if (id.isEmpty()) return false;
  for (const SyncQueueEntry* e : sync.entriesOf(SyncEntityType::category, id)) {
    const auto* category = static_cast<const CategorySyncEntry*>(e);
    // A change a copy from the cloud replaced waits offered: the copy holds.
    if (e->operationType == SyncOperationType::remove || CloudWriteConflicts::isReplaced(*e)) continue;
    if (accountId.isEmpty() || (category->snapshot && category->snapshot->accountId == accountId)) return true;
  }
  return false;
}

bool hasPendingCategoryDeleteForRemoteId(const SyncQueueManager& sync, const QString& remoteId) {
  const QString wanted = remoteId.trimmed();
  if (wanted.isEmpty()) return false;
  for (const SyncQueueEntryPtr& e : sync.queueItems()) {
    const auto* category = syncEntryAs<CategorySyncEntry>(*e);
    if (!category || e->operationType != SyncOperationType::remove || CloudWriteConflicts::isReplaced(*e)) continue;
    const QString carried = e->remoteId ? *e->remoteId : category->snapshotRemoteId().value_or(QString());
    if (carried.trimmed() == wanted) return true;
  }
  return false;
}

// ---- taking back and binding queued changes

QCoro::Task<> cancelCalendarSyncTasks(SyncQueueManager& sync, QString accountId, QSet<QString> categoryIds) {
  QSet<QString> ids;
  for (const QString& id : categoryIds)
    if (!id.trimmed().isEmpty()) ids.insert(id);
  if (ids.isEmpty() && accountId.isEmpty()) co_return;
  const int removed = sync.dropEntries([&](const SyncQueueEntry& e) {
    if (const auto* event = syncEntryAs<EventSyncEntry>(e)) {
      const QString category = e.categoryId ? *e.categoryId : event->snapshotCategoryId().value_or(QString());
      return ids.contains(category);
    }
    if (const auto* category = syncEntryAs<CategorySyncEntry>(e)) {
      const QString id = category->snapshot ? category->snapshot->id : e.entityId;
      return ids.contains(id) || (!accountId.isEmpty() && category->snapshot && category->snapshot->accountId == accountId);
    }
    return false;
  });
  if (removed == 0) co_return;
  logLine(QStringLiteral("[Queue] cancel calendar sync tasks removed=%1 accountId=%2 categoryCount=%3")
              .arg(removed)
              .arg(accountId)
              .arg(ids.size()));
  QPointer<SyncQueueManager> self(&sync);
  QCoro::Task<QString> saving = sync.persistDirtyQueue();
  co_await saving;
  if (!self) co_return;
  self->requestWake();
  self->notifyChanged();
}

void cancelPendingNoteTask(SyncQueueManager& sync, const QString& noteId, bool includeProcessing) {
  bool changed = false;
  for (SyncQueueEntry* e : sync.entriesOf(SyncEntityType::note, noteId)) {
    // Its create is out: once the server row exists it must go again, as a delete.
    if (!includeProcessing && e->isProcessing && e->operationType == SyncOperationType::create) {
      e->operationType = SyncOperationType::remove;
      ++e->localRevision;
      changed = true;
    }
  }
  changed = sync.dropEntries([&](const SyncQueueEntry& e) {
              return e.entityType == SyncEntityType::note && e.entityId == noteId && (includeProcessing || !e.isProcessing);
            }) > 0 ||
            changed;
  if (!changed) return;
  sync.markQueueChanged();
  sync.requestWake();
  sync.notifyChanged();
}

QCoro::Task<bool> cancelPendingCourseTask(SyncQueueManager& sync, SyncQueueDatabase& store, QString uuid) {
  const QList<SyncQueueEntry*> same = sync.entriesOf(SyncEntityType::course, uuid);
  for (const SyncQueueEntry* e : same)
    if (e->isProcessing) co_return false;
  if (!same.isEmpty()) {
    sync.dropEntries(
        [&](const SyncQueueEntry& e) { return e.entityType == SyncEntityType::course && e.entityId == uuid; });
    sync.notifyChanged();
  }
  net::Await<QString> deleting([&store, uuid](std::function<void(QString)> answer) {
    store.deleteEntriesForEntity(uuid, QStringLiteral("course"), [answer](const QString& error) { answer(error); });
  });
  co_await deleting;
  co_return true;
}

QCoro::Task<> bindPendingCourseIdentity(SyncQueueManager& sync, QString uuid, QString serverId) {
  bool ok = false;
  const qint64 id = serverId.trimmed().toLongLong(&ok);
  if (!ok || id < 1) co_return;
  bool changed = false;
  for (SyncQueueEntry* e : sync.entriesOf(SyncEntityType::course, uuid)) {
    if (e->remoteId && !e->remoteId->isEmpty()) continue;
    auto* course = static_cast<CourseSyncEntry*>(e);
    e->remoteId = QString::number(id);
    if (course->snapshot) courseSync(*course->snapshot).remoteId = *e->remoteId;
    if (e->operationType == SyncOperationType::create) e->operationType = SyncOperationType::update;
    ++e->localRevision;
    changed = true;
  }
  if (!changed) co_return;
  sync.markQueueChanged();
  sync.notifyChanged();
  QCoro::Task<QString> saving = sync.persistDirtyQueue();
  co_await saving;
}

int discardPendingCourseEntriesForTombstone(SyncQueueManager& sync, const QString& remoteIdRef,
                                            const QString& stableKeyRef) {
  const QString remoteId = remoteIdRef.trimmed();
  const QString stableKey = stableKeyRef.trimmed();
  if (remoteId.isEmpty() && stableKey.isEmpty()) return 0;
  const int dropped = sync.dropEntries([&](const SyncQueueEntry& e) {
    if (e.entityType != SyncEntityType::course) return false;
    const auto& course = static_cast<const CourseSyncEntry&>(e);
    const QString own = (course.remoteId ? *course.remoteId : course.snapshotRemoteId().value_or(QString())).trimmed();
    if (!remoteId.isEmpty() && own == remoteId) return true;
    if (stableKey.isEmpty() || !course.snapshot) return false;
    return std::visit([](const auto& entity) { return entity.stableKey(); }, *course.snapshot).trimmed() == stableKey;
  });
  if (dropped > 0) sync.notifyChanged();
  return dropped;
}
