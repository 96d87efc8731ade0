#pragma once

// How a feature pushes its own kinds through the sync queue.
//
// The queue (SyncQueueManager) records local changes: it keeps them in
// sync_queue.db, merges changes of one item, orders kinds, backs off, stops
// and shows the panel. It knows no feature's items. Each feature registers,
// from its install function, one processor per kind it owns:
//
//   sync.setProcessor(SyncEntityType::note,
//                     syncKindProcessor(std::make_shared<NoteSyncProcessor>(engine),
//                                       &NoteSyncProcessor::pushNote,
//                                       SyncOutcome::failure(QStringLiteral("笔记为空"))));
//
// A processor reads the item of one entry, pushes it and takes the server's
// answer into its store, then answers once with a SyncOutcome; the queue books
// that outcome (the entry leaves, backs off or stops). While it runs it may
// ask the queue whether the entry is still queued or went stale
// (`staleTest`), let it adopt a server id (`adoptServerAssignedId`), mark the
// entry changed in place (`markQueueChanged`) or save the queue at once
// (`persistDirtyQueue`). A change of the entry made while the push was out
// (a newer `localRevision`) makes the queue send it again; an answer that
// comes back stale books nothing. Kinds that push several entries in one
// request also register a batch (`setBatchProcessor`), which books its
// entries itself.

#include "sync/engine/sync_queue_manager.h"

#include <memory>

namespace sync_processor_detail {

// The push of one entry by `processor`, which the coroutine's frame keeps
// alive until the push has ended, even if the kind's processor is replaced
// meanwhile.
template <class Entry, class P>
QCoro::Task<SyncOutcome> push(std::shared_ptr<P> processor, QCoro::Task<SyncOutcome> (P::*member)(Entry&),
                              SyncOutcome otherClass, SyncQueueEntry& entry) {
  Entry* typed = syncEntryAs<Entry>(entry);
  if (!typed) co_return otherClass;
  QCoro::Task<SyncOutcome> pushing = ((*processor).*member)(*typed);
  co_return co_await pushing;
}

template <class P>
QCoro::Task<> pushBatch(std::shared_ptr<P> processor, QCoro::Task<> (P::*member)(QList<SyncQueueEntryPtr>),
                        QList<SyncQueueEntryPtr> entries) {
  QCoro::Task<> pushing = ((*processor).*member)(std::move(entries));
  co_await pushing;
}

}  // namespace sync_processor_detail

// The processor that hands an entry of its kind to `member` of `processor`;
// an entry of another class ends as `otherClass`.
template <class Entry, class P>
SyncQueueManager::Processor syncKindProcessor(std::shared_ptr<P> processor,
                                              QCoro::Task<SyncOutcome> (P::*member)(Entry&), SyncOutcome otherClass) {
  return [processor = std::move(processor), member, otherClass = std::move(otherClass)](SyncQueueEntry& entry) {
    return sync_processor_detail::push(processor, member, otherClass, entry);
  };
}

// The batch that hands entries that `joins` admits to `member` of `processor`,
// up to `limit` in one request.
template <class P>
SyncQueueManager::BatchProcessor syncBatchProcessor(std::shared_ptr<P> processor,
                                                    bool (P::*joins)(const SyncQueueEntry&) const,
                                                    QCoro::Task<> (P::*member)(QList<SyncQueueEntryPtr>), qsizetype limit) {
  SyncQueueManager::BatchProcessor batch;
  batch.joins = [processor, joins](const SyncQueueEntry& entry) { return ((*processor).*joins)(entry); };
  batch.push = [processor, member](QList<SyncQueueEntryPtr> entries) {
    return sync_processor_detail::pushBatch(processor, member, std::move(entries));
  };
  batch.limit = limit;
  return batch;
}
