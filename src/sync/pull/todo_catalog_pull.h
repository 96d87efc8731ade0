#pragma once

#include "sync/engine/sync_queue_entry.h"
#include "utils/json.h"

#include <QString>

#include <QCoro/QCoroTask>

class Engine;

// The to-do catalogue (lists and tags) as the pull changes it: a deletion the
// cloud sends removes the items without leaving to-dos or queued changes
// pointing at them; an unsent local edit of the item (or of a to-do in a list)
// waits offered while it goes; a first create of it is made again in the
// cloud; a stored pulled item gets its
// unsent local edit laid back over it, and an unsent local deletion carried
// out. Nothing here queues an upload. Errors of the stores and of the queue's
// save are thrown (PullError) to the row that asked.
class TodoCatalogPull final {
 public:
  // `type` is todoList or todoTag; `data` the deleted row's data.
  static QCoro::Task<> applyDeletion(Engine& engine, const QString& remoteId, const Json& data, SyncEntityType type);
  // The item keeps its queued create or update, now as a create without
  // remote id: true. No such entry: false.
  static QCoro::Task<bool> preservePendingEdit(Engine& engine, SyncEntityType type, const QString& localId);
  // A list deleted in the cloud meeting this device's unsent change of it or
  // of a to-do in it: its own change (queued now when only to-dos changed)
  // waits offered, and so does each of its to-dos as it stands in the list
  // (the delete moves them to the inbox here), so that keeping the list
  // brings them back into it. False when no such change is queued.
  static QCoro::Task<bool> holdListContentsWithItsChange(Engine& engine, const QString& listId);
  static QCoro::Task<> restorePendingEdit(Engine& engine, SyncEntityType type, const QString& localId);
};
