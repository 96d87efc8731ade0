#pragma once

#include "sync/engine/sync_queue_entry.h"
#include "utils/json.h"

#include <QString>

#include <QCoro/QCoroTask>

class Engine;

// The to-do catalogue (lists and tags) as the pull changes it: a deletion the
// cloud sends removes the items without leaving to-dos or queued changes
// pointing at them, unless an unsent local edit of the item waits (then the
// item stays and is created again in the cloud); a stored pulled item gets its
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
  static QCoro::Task<> restorePendingEdit(Engine& engine, SyncEntityType type, const QString& localId);
};
