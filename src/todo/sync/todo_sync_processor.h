#pragma once

#include "sync/engine/sync_queue_manager.h"

class Engine;

// The cloud push of to-dos (as their legacy records), to-do lists and to-do
// tags, as the sync queue replays their entries. A built-in list or tag the
// server never saw is bound to a server row first, so that its deletion can
// reach the server.
class TodoSyncProcessor final {
 public:
  explicit TodoSyncProcessor(Engine& engine);

  QCoro::Task<SyncOutcome> pushTodo(TodoSyncEntry& entry);
  QCoro::Task<SyncOutcome> pushList(TodoListSyncEntry& entry);
  QCoro::Task<SyncOutcome> pushTag(TodoTagSyncEntry& entry);

  // The rows' data: the item without the device's sync bookkeeping, under its
  // cloud key (a list's parent by its cloud key too).
  [[nodiscard]] Json listCloudData(const TodoListItem& list) const;
  [[nodiscard]] static Json tagCloudData(const TodoTag& tag);
  // Binds a built-in list or tag the server never saw to a server row.
  QCoro::Task<SyncOutcome> bindDefaultCatalogForDelete(SyncQueueEntry& entry, ServerDataType type, Json cloudMap);

 private:
  Engine& _engine;
  SyncQueueManager& _sync;
};
