#pragma once

#include "engine/engine.h"
#include "net/coro.h"
#include "net/server_clock.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/engine/queued_item_changes.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/pull/pull_run.h"
#include "utils/log.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <functional>
#include <optional>
#include <vector>

// What several item steps share: reading a row's data, awaiting a store call,
// and the row loop of the types applied in chunks (records, notes).

// A pulled row's "data" when it is non-empty text: the JSON object it holds.
// None for any other value (absent, empty, already an object): such a row
// stays staged without a failure line. Throws PullError when the text is not
// JSON or not an object.
[[nodiscard]] inline std::optional<Json> pulledDataObject(const Json& data) {
  if (!data.is_string() || data.get_ref<const std::string&>().empty()) return std::nullopt;
  QString error;
  std::optional<Json> object = json::parse(data.get_ref<const std::string&>(), &error);
  if (!object) throw PullError(error);
  if (!object->is_object()) throw PullError(QStringLiteral("云同步数据不是对象"));
  return object;
}

// The client id a pulled row names (empty for none).
[[nodiscard]] inline QString pulledClientId(const Json& row) {
  return row.is_object() ? pullTextOf(row.value("client_id", Json())).trimmed() : QString();
}

// A row this device pushed (its client id names a local item that has no
// server id yet: the reply was lost, or the app ended while it was out) is
// that item's row, never a second item. While the item has a change queued
// (under `queueId`), or is unsent, the row waits staged: the queued change
// takes the row's server id, so its push updates that row instead of making
// another. An item that already holds the row's id (the reply's id was
// stored, the queue's booking of it was not) is the row's too: its queued
// changes without an id take it, and the row goes on as any row of a bound
// item (false).
inline bool pullIsOwnUnsentRow(PullRun& run, SyncEntityType type, const QString& queueId, const QString& remoteId,
                               const QString& localRemoteId, bool localUnsent) {
  SyncQueueManager* sync = run.sync();
  if (const QString known = localRemoteId.trimmed(); !known.isEmpty()) {
    if (sync && known == remoteId.trimmed()) (void)holdPulledRowForQueuedChange(*sync, type, queueId, remoteId);
    return false;
  }
  const bool queued = sync && holdPulledRowForQueuedChange(*sync, type, queueId, remoteId);
  if (queued || localUnsent)
    logLine(QStringLiteral("[Pull] 本机未完成上传的条目，云端行暂存: ") + syncEntityTypeLogName(type) + u' ' + queueId +
            QStringLiteral(" remoteId=") + remoteId);
  return queued || localUnsent;
}

// How a pulled copy stamped `pulledStamp` meets this device's unsent change
// of the item `queueId` (`CloudWriteConflicts::weigh`): when the copy is the
// later write it goes over the change, which the queue keeps for the user.
[[nodiscard]] inline CloudWriteConflicts::Unsent pullWeighUnsent(PullRun& run, SyncEntityType type,
                                                                 const QString& queueId,
                                                                 const std::optional<DateTime>& pulledStamp) {
  SyncQueueManager* sync = run.sync();
  if (!sync) return CloudWriteConflicts::Unsent::none;
  return CloudWriteConflicts::weigh(*sync, type, queueId, pulledStamp);
}

// The local id of the item whose queued change names the server row
// `remoteId` (on the entry or its snapshot), or empty: the item a delete
// queued here no longer holds.
[[nodiscard]] inline QString pullQueuedIdFor(PullRun& run, SyncEntityType type, const QString& remoteId) {
  SyncQueueManager* sync = run.sync();
  if (!sync || remoteId.isEmpty()) return {};
  for (const SyncQueueEntryPtr& e : sync->queueItems())
    if (e->entityType == type && (e->remoteId == remoteId || e->snapshotRemoteId() == remoteId)) return e->entityId;
  return {};
}

// A pulled delete meeting this device's unsent changes of the item `queueId`
// (`CloudWriteConflicts::deletedOver`): true when the item goes over them,
// which the queue keeps for the user.
[[nodiscard]] inline bool pullDeletedOverUnsent(PullRun& run, SyncEntityType type, const QString& queueId) {
  SyncQueueManager* sync = run.sync();
  return sync && CloudWriteConflicts::deletedOver(*sync, type, queueId);
}

// A store call that answers an error text (empty: success), awaited.
inline QCoro::Task<QString> pullStoreCall(std::function<void(std::function<void(const QString&)>)> call) {
  net::Await<QString> calling([call](std::function<void(QString)> answer) {
    call([answer](const QString& error) { answer(error); });
  });
  co_return co_await calling;
}

// A store's apply of a chunk (applied remote ids, or an error text) as the
// run's apply operation: an error text is thrown.
template <class Change>
[[nodiscard]] PullRun::ApplyChanges<Change> pullChunkApply(
    std::function<void(const QList<Change>&, std::function<void(QSet<QString>, QString)>)> apply) {
  return [apply](const QList<Change>& changesRef) -> QCoro::Task<QSet<QString>> {
    const QList<Change> changes = changesRef;
    net::Await<std::pair<QSet<QString>, QString>> applying(
        [apply, changes](std::function<void(std::pair<QSet<QString>, QString>)> answer) {
          apply(changes, [answer](QSet<QString> applied, QString error) { answer({std::move(applied), error}); });
        });
    const auto [applied, error] = co_await applying;
    if (!error.isEmpty()) throw PullError(error);
    co_return applied;
  };
}

// How a chunked type reads and reports its rows.
template <class Change>
struct ChunkedPullRows {
  QString receivedLog;  // followed by the row count and " 条"
  QString label;        // of the retained report
  QString failureLine;  // followed by the error
  QString stepName;     // named with the row id on the line after it (never the row's data)
  // The change of a row whose data holds `object`; throws when it does not
  // read. Both are called on the pool: plain conversions of their arguments.
  std::function<Change(const PulledRow& pulled, const Json& row, const Json& object)> upsert;
  std::function<Change(const PulledRow& pulled, const Json& row)> deletion;
  PullRun::ApplyChanges<Change> apply;
  // On the loop's thread, for a row that is no deletion: true when it is this
  // device's own unsent item's row (`pullIsOwnUnsentRow`); it then waits
  // staged while the item's queued push becomes the update of that row.
  std::function<bool(PullRun& run, const Json& row)> ownRow;
  // On the loop's thread, for an upsert that is no own row and for a
  // deletion: weighs the pulled copy or delete against this device's unsent
  // change of the item (`pullWeighUnsent`, `pullDeletedOverUnsent`) and tells
  // the change when it goes over that change.
  std::function<void(PullRun& run, Change& change)> weighUnsent;
};

// What a chunked type's row reads as: its change, or why it has none.
template <class Change>
struct PulledChangeRead {
  std::optional<Change> change;  // none: the row stays staged
  bool isDelete = false;        // a deletion's change (not counted for yielding)
  std::optional<QString> error;  // a row that does not read (kept, logged)
};

// Rows turned into their changes together, on the pool, one block ahead of
// the rows being handed to the store: the loop's thread then only takes them.
constexpr qsizetype kPulledRowBlock = 1000;

// The changes of the block of `rows` that starts at `from` (none past the
// end). The block holds its own share of `rows`.
template <class Change>
[[nodiscard]] QFuture<std::vector<PulledChangeRead<Change>>> readPulledChangesAhead(const ChunkedPullRows<Change>& how,
                                                                                    const QList<Json>& rows,
                                                                                    qsizetype from) {
  if (from >= rows.size()) return QtFuture::makeReadyFuture(std::vector<PulledChangeRead<Change>>());
  return QtConcurrent::run([upsert = how.upsert, deletion = how.deletion, rows, from] {
    std::vector<PulledChangeRead<Change>> out(size_t(std::min(kPulledRowBlock, rows.size() - from)));
    for (size_t k = 0; k < out.size(); ++k) {
      const Json& row = rows[from + qsizetype(k)];
      PulledChangeRead<Change>& read = out[k];
      try {
        const PulledRow pulled = PulledRow::read(row);
        if (pulled.isDelete) {
          read.change = deletion(pulled, row);
          read.isDelete = true;
        } else if (const std::optional<Json> object = pulledDataObject(pulled.data)) read.change = upsert(pulled, row, *object);
      } catch (const std::exception& error) {
        read.error = QString::fromStdString(error.what());
      }
    }
    return out;
  });
}

// Stages the type's rows, turns each into a change (deletions are not counted
// for yielding), hands them to the store 50 at a time, then reports the rows
// kept and moves the cursor. `data` is the stage's reply, which outlives the
// step; the type's list is taken out of it (never copied: it may hold tens of
// thousands of rows).
template <class Change>
QCoro::Task<> applyChunkedPullRows(PullRun& run, ServerDataType kind, ChunkedPullRows<Change> how, const Json& data) {
  QCoro::Task<QList<Json>> recovering = run.recoverRows(kind, run.takeListOf(kind));
  QList<Json> recovered = co_await recovering;
  const QList<Json>& rows = recovered;  // only read: the pool's readers share it
  logLine(how.receivedLog + QString::number(rows.size()) + QStringLiteral(" 条"));
  QList<std::pair<Change, qsizetype>> pending;  // each with its row's place in `rows`
  bool retained = false;
  int counted = 0;
  std::vector<PulledChangeRead<Change>> block;  // the one `rows[i]` is in
  QFuture<std::vector<PulledChangeRead<Change>>> nextBlock = readPulledChangesAhead(how, rows, 0);
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (i % kPulledRowBlock == 0) {
      QFuture<std::vector<PulledChangeRead<Change>>> reading =
          std::exchange(nextBlock, readPulledChangesAhead(how, rows, i + kPulledRowBlock));
      QCoro::Task<std::vector<PulledChangeRead<Change>>> taking = qCoro(reading).waitForFinished();
      block = co_await taking;
    }
    const Json& row = rows[i];
    run.leaveIfAborted();
    PulledChangeRead<Change>& read = block[size_t(i % kPulledRowBlock)];
    if (read.error) {
      logLine(how.failureLine + *read.error);
      logLine(QStringLiteral("Stack trace: step=") + how.stepName + QStringLiteral(" remoteId=") + pulledIdText(row));
      retained = true;
    } else if (read.change) {
      if (!how.ownRow || read.isDelete || !how.ownRow(run, row)) {
        if (how.weighUnsent) how.weighUnsent(run, *read.change);
        pending.append({std::move(*read.change), i});
        run.emitPullItem();
      }
    } else {
      retained = true;
    }
    if (pending.size() >= 50) {
      QCoro::Task<bool> chunk = run.applyChunk(kind, rows, pending, how.apply);
      if (!co_await chunk) retained = true;
    }
    if (!read.isDelete) {
      QCoro::Task<> yielding = run.yieldIfNeeded(++counted);
      co_await yielding;
    }
  }
  run.leaveIfAborted();
  QCoro::Task<bool> rest = run.applyChunk(kind, rows, pending, how.apply);
  if (!co_await rest) retained = true;
  QCoro::Task<> ending = run.endType(kind, how.label, retained, std::nullopt, data);
  co_await ending;
  // A first pull's rows are freed on the pool, not in a turn of the loop.
  QThreadPool::globalInstance()->start([doomed = std::move(recovered)] {});
}

// How one row of a type applied one at a time ended.
enum class PullRowEnd {
  applied,            // acknowledged, counted for yielding
  appliedUncounted,   // acknowledged, not counted (deletions)
  kept,               // stays staged and is reported, counted
  keptUncounted,      // stays staged and is reported, not counted
  waits,              // stays staged for a local change, not reported, not counted
};

// How a row's failure is logged: the failure line and the error, then the
// step and the row id (never the row's data) on a line of their own, on the
// same line, or not at all.
enum class PullFailureLog { stackLine, sameLine, errorOnly };

// How a type applied one row at a time reads and reports its rows.
struct OneByOnePullRows {
  QString receivedLog;  // followed by the row count and " 条"; empty: no line
  QString label;        // of the retained report
  QString failureLine;  // followed by the error
  QString stepName;     // named with the row id as `failureLog` says
  PullFailureLog failureLog = PullFailureLog::stackLine;
  // Applies one row; a thrown error keeps it (counted).
  std::function<QCoro::Task<PullRowEnd>(const PulledRow& pulled, const Json& row)> applyRow;
  // Told the rows to apply, before the first is applied.
  std::function<void(const QList<Json>& rows)> received;
  // For the types whose report gives a reason: the first failure's text
  // lands here unless the step set one for a row it kept; the report gives it.
  std::optional<QString>* firstReason = nullptr;
  // Once every row was walked, before the report and the cursor: whether a
  // row stayed staged for a retry.
  std::function<QCoro::Task<>(bool retained)> walked;
  // Applied rows are unstaged this many at a time: a run cut off before that
  // applies them once more next time, which the stores take as the same
  // change. 1: each as soon as it is applied (a stopped run leaves only the
  // row in hand staged).
  int acknowledgeEvery = 50;
};

// A row's failure line as `how` logs it.
inline void logPullRowFailure(const OneByOnePullRows& how, const QString& error, const QString& remoteId) {
  switch (how.failureLog) {
    case PullFailureLog::stackLine:
      logLine(how.failureLine + error);
      logLine(QStringLiteral("Stack trace: step=") + how.stepName + QStringLiteral(" remoteId=") + remoteId);
      break;
    case PullFailureLog::sameLine:
      logLine(how.failureLine + error + QStringLiteral(" | step=") + how.stepName + QStringLiteral(" remoteId=") +
              remoteId);
      break;
    case PullFailureLog::errorOnly:
      logLine(how.failureLine + error);
      break;
  }
}

// Stages the type's rows, applies them one by one, then reports the rows kept
// and moves the cursor. `data` as for `applyChunkedPullRows`.
inline QCoro::Task<> applyPullRowsOneByOne(PullRun& run, ServerDataType kind, OneByOnePullRows how, const Json& data) {
  QCoro::Task<QList<Json>> recovering = run.recoverRows(kind, PullRun::listOf(data, kind));
  const QList<Json> rows = co_await recovering;
  if (!how.receivedLog.isEmpty()) logLine(how.receivedLog + QString::number(rows.size()) + QStringLiteral(" 条"));
  if (how.received) how.received(rows);
  bool retained = false;
  int counted = 0;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const Json& row = rows[i];
    run.leaveIfAborted();
    PullRowEnd end = PullRowEnd::kept;
    try {
      const PulledRow pulled = PulledRow::read(row);
      QCoro::Task<PullRowEnd> applying = how.applyRow(pulled, row);
      end = co_await applying;
    } catch (const std::exception& error) {
      // Every row that does not apply (its id no server id included) stays
      // staged, and the type reports it: the retry checks it again.
      const QString text = QString::fromStdString(error.what());
      logPullRowFailure(how, text, pulledIdText(row));
      if (how.firstReason && !*how.firstReason) *how.firstReason = text;
      end = PullRowEnd::kept;
    }
    if (end == PullRowEnd::kept || end == PullRowEnd::keptUncounted) retained = true;
    if (end == PullRowEnd::waits) continue;
    const bool applied = end == PullRowEnd::applied || end == PullRowEnd::appliedUncounted;
    const bool counts = end == PullRowEnd::applied || end == PullRowEnd::kept;
    QCoro::Task<> ending = run.endRow(kind, rows, i, applied, counts ? &counted : nullptr, how.acknowledgeEvery);
    co_await ending;
  }
  QCoro::Task<> acknowledging = run.acknowledgeApplied(kind);
  co_await acknowledging;
  if (how.walked) {
    QCoro::Task<> walking = how.walked(retained);
    co_await walking;
  }
  const std::optional<QString> reason = how.firstReason ? *how.firstReason : std::nullopt;
  QCoro::Task<> ending = run.endType(kind, how.label, retained, reason, data);
  co_await ending;
}
