#pragma once

#include "sync/engine/sync_queue_manager.h"

#include <QSet>

class Engine;

// The cloud push of tracking records and record categories, as the sync queue
// replays their entries: records one by one, new ones up to `batchSize` in
// one request (a refused batch goes one by one for the rest of the sync
// generation), and a deleted category's recorded records first, `batchSize`
// to a request. Each runs inside the record store's cloud serialisation.
class RecordSyncProcessor final {
 public:
  static constexpr qsizetype batchSize = 50;

  explicit RecordSyncProcessor(Engine& engine);

  QCoro::Task<SyncOutcome> pushRecord(RecordSyncEntry& entry);
  QCoro::Task<SyncOutcome> pushCategory(RecordCategorySyncEntry& entry);
  // Whether a due entry may go in a batch of new records.
  [[nodiscard]] bool joinsCreateBatch(const SyncQueueEntry& entry) const;
  // New records in one request; books every entry itself.
  QCoro::Task<> pushCreateBatch(QList<SyncQueueEntryPtr> batch);

 private:
  QCoro::Task<SyncOutcome> uploadRecord(RecordSyncEntry& entry);
  // The batch's first entry refused with the need-pull code, or none.
  QCoro::Task<SyncQueueEntryPtr> uploadCreateBatch(QList<SyncQueueEntryPtr> batch);
  // Records pushed one by one since their batch was refused, for the present sync generation.
  QSet<QString>& excludedFromBatches() const;

  Engine& _engine;
  SyncQueueManager& _sync;
  mutable QSet<QString> _excludedFromBatches;
  mutable qint64 _excludedGeneration = -1;
};
