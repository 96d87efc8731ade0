#pragma once

#include "sync/engine/sync_queue_entry.h"

#include <QCoro/QCoroTask>

#include <QSet>
#include <QString>

class NoteManager;
class SyncQueueDatabase;
class SyncQueueManager;

// What the pull and the stores ask of the sync queue about the changes queued
// for one item (whether a pulled row of it waits for them, whether a change
// of it is still to go up), and how they take back or bind what is queued.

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
// No account: a change of the calendar in any account. A change offered back
// (a copy from the cloud replaced it) is not pending: the copy holds.
[[nodiscard]] bool hasPendingCategoryMutation(const SyncQueueManager& sync, const QString& categoryId,
                                              const QString& accountId);
[[nodiscard]] bool hasPendingCategoryDeleteForRemoteId(const SyncQueueManager& sync, const QString& remoteId);

// ---- taking back and binding queued changes
// Drops the queued changes of the app's cloud calendars `categoryIds` (their
// events' too) and of every calendar of `accountId`; saved before the loop wakes.
QCoro::Task<> cancelCalendarSyncTasks(SyncQueueManager& sync, QString accountId, QSet<QString> categoryIds);
// An entry being sent stays unless `includeProcessing`; a create being sent
// becomes a delete, so the row it makes goes again.
void cancelPendingNoteTask(SyncQueueManager& sync, const QString& noteId, bool includeProcessing = false);
// False, changing nothing, while an entry of the uuid is being sent; else
// its entries and their stored rows go.
QCoro::Task<bool> cancelPendingCourseTask(SyncQueueManager& sync, SyncQueueDatabase& store, QString uuid);
// A pulled copy taught the timetable record `uuid` its server id: its queued
// entries without one take it (a create becomes an update).
QCoro::Task<> bindPendingCourseIdentity(SyncQueueManager& sync, QString uuid, QString serverId);
// A timetable entity deleted in the cloud: drops every queued course entry
// whose remote id (its own, else its copy's) is `remoteId` or whose copy's
// stable key is `stableKey` (empty texts match nothing). The queue is
// marked changed; the loop is not woken. The number dropped.
int discardPendingCourseEntriesForTombstone(SyncQueueManager& sync, const QString& remoteId, const QString& stableKey);
