#pragma once

#include "sync/engine/sync_queue_entry.h"

#include <QString>

class NoteManager;
class SyncQueueManager;

// What the pull and the stores ask of the sync queue about the changes queued
// for one item: whether a pulled row of it waits for them, and whether a
// change of it is still to go up.

// A pulled row whose client id names an item with a change queued: each
// queued entry of the item without a server id takes the row's (a create
// becomes an update of that row). Whether a change of the item is queued.
bool holdPulledRowForQueuedChange(SyncQueueManager& sync, SyncEntityType type, const QString& clientId,
                                  const QString& remoteId);
[[nodiscard]] bool hasPendingTodoMutation(const SyncQueueManager& sync, const QString& remoteId);
// A change of the note's group only does not hold the pulled note back.
[[nodiscard]] bool hasPendingNoteMutation(const SyncQueueManager& sync, const NoteManager& notes,
                                          const QString& remoteId);
[[nodiscard]] bool hasPendingRecordMutation(const SyncQueueManager& sync, const QString& remoteId);
// No account: a change of the calendar in any account.
[[nodiscard]] bool hasPendingCategoryMutation(const SyncQueueManager& sync, const QString& categoryId,
                                              const QString& accountId);
[[nodiscard]] bool hasPendingCategoryDeleteForRemoteId(const SyncQueueManager& sync, const QString& remoteId);
