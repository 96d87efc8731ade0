#include "sync/engine/queued_item_changes.h"

#include "note/note_manager.h"
#include "sync/engine/sync_queue_manager.h"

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
    if (todo && (e->remoteId == remoteId || (todo->snapshot && todo->snapshot->remoteId == remoteId))) return true;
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
    if (e->operationType == SyncOperationType::remove) continue;
    if (accountId.isEmpty() || (category->snapshot && category->snapshot->accountId == accountId)) return true;
  }
  return false;
}

bool hasPendingCategoryDeleteForRemoteId(const SyncQueueManager& sync, const QString& remoteId) {
  const QString wanted = remoteId.trimmed();
  if (wanted.isEmpty()) return false;
  for (const SyncQueueEntryPtr& e : sync.queueItems()) {
    const auto* category = syncEntryAs<CategorySyncEntry>(*e);
    if (!category || e->operationType != SyncOperationType::remove) continue;
    const QString carried = e->remoteId ? *e->remoteId : category->snapshotRemoteId().value_or(QString());
    if (carried.trimmed() == wanted) return true;
  }
  return false;
}
