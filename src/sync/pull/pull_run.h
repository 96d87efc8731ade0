#pragma once

#include "calendar/event/calendar_category.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/server_data_type.h"
#include "sync/transport/server_sync_client.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class Engine;

// One pull of the app's cloud: two batch requests (the catalogues, then the
// items), each type's rows staged in sync_queue.db before anything is
// applied (or, when none of the type was staged, while the first are
// applied: every acknowledgement is written after the staging), applied one
// by one by the type's step, acknowledged (unstaged) only once applied, then
// the type's cursor stored. Everything runs on the GUI
// loop as one coroutine; after every await the run asks `shouldAbortPull`
// and stops touching stores and cursors once it is stale. Its completion runs
// once on every way out.
//
// How a step is written (one class per data type, listed in pull_steps.cpp in
// the run's fixed order):
//
//   class NotePullStep final : public PullStep {
//     ServerDataType type() const override { return ServerDataType::note; }
//     QCoro::Task<> apply(PullRun& run, const Json& data) override {
//       QList<Json> rows = co_await run.recoverRows(type(), run.listOf(data, type()));
//       int counted = 0;
//       for (qsizetype i = 0; i < rows.size(); ++i) {
//         const Json& row = rows[i];
//         run.leaveIfAborted();            // the abort exit: throws PullAborted
//         bool applied = false;
//         try {
//           const PulledRow pulled = PulledRow::read(row);   // throws PullRowIdentityError
//           … co_await the store (net::Await) …; applied = true;
//         } catch (const std::exception& e) { retained = true; … }   // a bad id too
//         co_await run.endRow(type(), rows, i, applied, &counted);   // (named tasks: see net/coro.h)
//       }
//       run.leaveIfAborted();
//       if (retained) run.reportRetainedPullRows(QStringLiteral("笔记"));
//       co_await run.applyTime(run.cursorOf(data, type()), type());
//     }
//   };
//
// Rules: a row error is caught by the step's own row guard (the row stays
// staged; the type reports it); anything that escapes the step (a staging,
// acknowledgement or cursor failure) ends the run through its exception exit.
// Never catch `PullAborted` (it is no std::exception). Every row that does
// not apply (an id that is not a positive integer and a row this build or its
// account cannot take yet included) stays staged and is reported, so the run
// does not count as succeeded and its retry checks the row again.

// Thrown by `leaveIfAborted`: the run's abort exit. Not an error.
struct PullAborted {};

// An error with the run's own text (row guards log and report `what()`).
class PullError : public std::runtime_error {
 public:
  explicit PullError(const QString& text) : std::runtime_error(text.toStdString()) {}
  [[nodiscard]] QString text() const { return QString::fromStdString(what()); }
};

// A row whose id is not an integer of at least 1: no retry can change it.
class PullRowIdentityError final : public PullError {
 public:
  PullRowIdentityError() : PullError(QStringLiteral("云同步行身份无效")) {}
};

// What one run captures at its start and shares with its steps.
struct PullRunState {
  qint64 generation = 0;
  qint64 settingsRevision = 0;
  quint64 transferRevision = 0;
  std::optional<qint64> accountId;
  QSet<ServerDataType> fullPullTypes;
  QSet<ServerDataType> rejectedTypes;  // their cursors stay for the whole run
  QMap<QString, int> eventFailureCounts;
};

class PullRun;

// One data type's part of a run.
class PullStep {
 public:
  virtual ~PullStep() = default;
  [[nodiscard]] virtual ServerDataType type() const = 0;
  // Applies the type's part of its stage's reply `data` (the batch result's
  // data map, alive until the call ends), cursor advance included. A
  // coroutine: copy a reference argument before the first co_await (GCC 12).
  virtual QCoro::Task<> apply(PullRun& run, const Json& data) = 0;
  // Once at the end of a run that received rows and was not stopped: the
  // type's store tells its listeners (stores write quietly during the run).
  virtual void refresh(PullRun&) {}
  // Remote ids of items whose local change has not reached the cloud though
  // no queue entry names them (unsynced events, to-dos flagged for upload…):
  // their staged rows wait. The run adds the queue's own entries itself.
  [[nodiscard]] virtual QSet<QString> unsentRemoteIds(PullRun&) { return {}; }
};

// A pulled row read for its identity.
struct PulledRow {
  QString remoteId;  // the text form of "id", exactly as the row has it
  bool isDelete = false;
  Json data;  // the row's "data" (null when absent)
  // Throws PullRowIdentityError ("云同步行身份无效") for a row that is not a map or whose
  // id is not an integer of at least 1.
  [[nodiscard]] static PulledRow read(const Json& row);
};

// The text form of a value: a string as it is, a number in decimal (a real
// keeps its point), null or absent as empty, anything else its JSON.
[[nodiscard]] QString pullTextOf(const Json& value);
// The value's text form parsed as an integer; none when it does not parse.
[[nodiscard]] std::optional<qint64> pullIntOf(const Json& value);
// The text form of a row's "id" (empty for a row that is not a map).
[[nodiscard]] QString pulledIdText(const Json& row);
// "is_delete" 1 (also 1.0) or "1".
[[nodiscard]] bool pullIsDelete(const Json& value);
// One row per id, the last of each in its place; rows without an id first.
[[nodiscard]] QList<Json> dedupePulledRows(QList<Json> rows);

class PullRun final {
 public:
  PullRun(Engine& engine, std::vector<std::unique_ptr<PullStep>> steps);
  ~PullRun();
  PullRun(const PullRun&) = delete;
  PullRun& operator=(const PullRun&) = delete;

  // The whole run; its completion has run when it answers.
  QCoro::Task<SyncPullOutcome> run();

  // The preference that marks the calendar-name repair done, followed by ':'
  // and the signed-in user's tombstone scope ("user:<id>").
  static inline const QString categoryRepairKey = QStringLiteral("category_name_tombstone_pull_repair_v2");
  // Removes every user's repair mark (a sign-out's clean-up); `done` gets the
  // error, empty once every mark is gone.
  static void forgetCategoryRepairMarks(Engine& engine, std::function<void(const QString& error)> done);

  // ---- what the steps share
  [[nodiscard]] Engine& engine() { return _engine; }
  // The sync engine (null once it is gone: the run is then stale).
  [[nodiscard]] SyncQueueManager* sync() const { return _sync.data(); }
  PullRunState state;

  // The run's currency test: another sync generation, cloud sync skipped, a
  // cloud-sync setting changed, an event transfer running or begun or ended.
  [[nodiscard]] bool shouldAbortPull() const;
  // Throws PullAborted when `shouldAbortPull`.
  void leaveIfAborted() const;

  // The reply's list and cursor of a type (null when absent). The list is
  // the reply's own, not a copy: it lives as long as `data`.
  [[nodiscard]] static const Json& listOf(const Json& data, ServerDataType type);
  [[nodiscard]] static Json cursorOf(const Json& data, ServerDataType type);

  // The type's list moved out of the stage's reply, which then holds null in
  // its place (null when absent): for a step that reads its list only through
  // `recoverRows`, so a first pull's rows are never copied.
  [[nodiscard]] Json takeListOf(ServerDataType type);
  // Stages the type's list (a list or null) and answers every staged row of
  // the account and type (earlier runs' first), without those held back for
  // an unsent local change. Empty when stale or the type does not sync. Rows
  // to apply mark the run's data changed. When none of the type was staged
  // and the list names each row once, the answer is the list itself, and its
  // staging write is still under way (counted with the acknowledgements).
  QCoro::Task<QList<Json>> recoverRows(ServerDataType type, Json list);
  // The staged rows without those of items whose change has not reached the
  // cloud (a queued change of the type names the row's id, or the type's
  // step knows the item unsent); the index is built once per call.
  [[nodiscard]] QList<Json> holdBackPending(ServerDataType type, QList<Json> staged);
  // Waits for the acknowledgements sent (and a staging write made beside the
  // apply); throws PullError when one failed.
  QCoro::Task<> acknowledgementsWritten();
  // Throws PullError when a staging write made beside the apply failed: the
  // run ends as when the staging is awaited.
  void leaveIfStagingFailed();
  // The end of the row at `place` of a step's list `rows`: an applied row
  // joins the type's slice of `slice` rows (acknowledged once it is full,
  // else before the type's cursor), then a counted row advances `counter` and
  // yields every 50 (deletions and rows a step passes over are not counted:
  // `counter` null). The slice shares `rows`: the step reads its list
  // through const access only, or it would copy it.
  QCoro::Task<> endRow(ServerDataType type, const QList<Json>& rows, qsizetype place, bool applied, int* counter,
                       qsizetype slice = kAcknowledgedSlice);
  // Applied rows handed to `endRow` leave the staging table in slices of this
  // many, one write each; a run stopped before a slice's write applies those
  // rows once more next time, which the stores take as the same change.
  static constexpr int kAcknowledgedSlice = 50;
  // The same for the rows `applyChunk` applied: twenty chunks a write. A
  // durable write per chunk would compete on the disk with the store's own
  // write of the next chunk; until its type's cursor is stored, a row pulled
  // again is applied again anyway.
  static constexpr int kChunkedAcknowledgedSlice = 1000;
  // Acknowledges the type's slice of applied rows not yet acknowledged; a
  // stale run leaves them staged.
  QCoro::Task<> acknowledgeApplied(ServerDataType type);
  // The end of a type's list: the abort check, the report of retained rows
  // (with the first reason, for the types that give one), then the cursor
  // from the reply `data`.
  QCoro::Task<> endType(ServerDataType type, const QString& label, bool retained,
                        const std::optional<QString>& reason, const Json& data);
  // Stores the type's cursor while current, unless the type was rejected.
  QCoro::Task<> applyTime(const Json& cursor, ServerDataType type);
  // A zero-length pause after every `every` counted rows.
  QCoro::Task<> yieldIfNeeded(int index, int every = 50);
  // The pauses `yieldIfNeeded` made so far.
  [[nodiscard]] int yields() const { return _yields; }
  void reportRetainedPullRows(const QString& label, const std::optional<QString>& reason = std::nullopt);
  void acceptTypeErrors(const BatchPullResult& result);
  void recordEventFailure(const QString& reason);
  // One progress item per applied row.
  void emitPullItem();
  // A type's recovered rows were not empty: the views refresh at the end.
  void markDataChanged(const QList<Json>& rows) {
    if (!rows.isEmpty()) dataChanged = true;
  }

  // Applies record or note changes in one store call, falling back to one at
  // a time when the call fails; false when a single change failed. Each
  // change comes with the place of its staged row in `rows`; the applied
  // rows join the type's slice (`kChunkedAcknowledgedSlice`), which shares
  // `rows` instead of copying them.
  template <class Change>
  using ApplyChanges = std::function<QCoro::Task<QSet<QString>>(const QList<Change>& changes)>;
  template <class Change>
  QCoro::Task<bool> applyChunk(ServerDataType type, const QList<Json>& rows,
                               QList<std::pair<Change, qsizetype>>& pending, ApplyChanges<Change> apply);

  // ---- facts the stages hand on
  bool dataChanged = false;
  bool coursesChanged = false;
  bool categoryFirstPull = false;
  bool categoryRetained = false;  // a category row of this run stayed staged
  bool todoListRetained = false;
  bool todoTagRetained = false;
  bool eventRetained = false;
  QList<Json> categoryRows;  // what recoverRows answered for categories
  QHash<QString, QString> categoryIdAliases;
  QSet<QString> deletedCategoryRemoteIds;
  QSet<QString> pendingEventDeleteRemoteIds;  // captured at the start
  // A container deleted here came back (another device changed it or an item
  // in it: a calendar, a tracker): its items, gone here, come back with the
  // next pull of every row of these types.
  QSet<ServerDataType> refetchTypes;
  std::optional<QString> lastPullError;

 private:
  void start();
  QCoro::Task<> guarded();
  QCoro::Task<bool> stage(int number, const QSet<ServerDataType>& types, const QString& statusText,
                          const QString& startLog, const QString& okLog);
  QCoro::Task<> betweenStages();
  QCoro::Task<> complete();
  QCoro::Task<> computeFullPullTypes();
  QCoro::Task<> prepareRepairs();
  [[nodiscard]] bool allows(ServerDataType type) const;
  [[nodiscard]] QSet<ServerDataType> stageTypes(int stage) const;
  [[nodiscard]] QString accountText() const { return QString::number(state.accountId.value_or(0)); }
  void setStatus(const std::optional<QString>& text);
  void endWidgetDeferral();
  // Throws PullError on a failed sync_meta or staging call.
  QCoro::Task<std::optional<qint64>> metaInt(const QString& key);
  QCoro::Task<> setMetaInt(const QString& key, qint64 value);

  Engine& _engine;
  QPointer<SyncQueueManager> _sync;
  std::vector<std::unique_ptr<PullStep>> _steps;
  Json* _stageReply = nullptr;  // the reply whose types are being applied
  QSet<ServerDataType> _applied;
  bool _succeeded = false;
  bool _retry = true;
  bool _failedTypes = false;  // a type retained rows, was rejected, or the run failed
  bool _aborted = false;
  bool _categoryRepairPrepared = false;
  bool _todoCatalogRepairPending = false;
  bool _deferralStarted = false;
  bool _completed = false;
  // The applied rows of each type still staged: their places in the step's list.
  struct AppliedPlaces {
    QList<Json> rows;
    QList<qsizetype> places;
  };
  QHash<ServerDataType, AppliedPlaces> _unacknowledged;
  // Adds the applied row at `place` of `rows` to its type's slice and
  // acknowledges the slice once it holds `slice` rows.
  void addApplied(ServerDataType type, const QList<Json>& rows, qsizetype place,
                    qsizetype slice = kChunkedAcknowledgedSlice);
  // Unstages applied rows (only those exact copies, in one transaction)
  // while the run is current, without waiting for the write: the next rows
  // are applied meanwhile (the staging store's writes keep their order). A
  // type's cursor and the run's end wait for it.
  void sendAcknowledgement(ServerDataType type, AppliedPlaces applied);
  // The acknowledgements sent and not yet written (shared with their answers,
  // which may come after the run).
  struct AcknowledgementsInFlight {
    int sent = 0;
    QString error;  // the first failure
    bool stagingFailed = false;  // a staging write failed (it runs before every acknowledgement)
    std::function<void()> written;
  };
  std::shared_ptr<AcknowledgementsInFlight> _inFlight = std::make_shared<AcknowledgementsInFlight>();
  // Counts a write among those in flight; its answer.
  [[nodiscard]] std::function<void(const QString&)> trackWrite(bool staging);
  int _yields = 0;
};

// The category aliases of a pull (a calendar's remote id → the local
// calendar that takes its events) from the local calendars and the pulled
// category rows; and the deleted calendars' remote ids.
[[nodiscard]] QHash<QString, QString> buildCategoryIdAliasesForPull(const QList<Json>& rows,
                                                                   const QList<CalendarCategory>& categories);
[[nodiscard]] QSet<QString> mergeDeletedCategoryRemoteIdsForPull(const QList<Json>& rows, QSet<QString> deleted);

// The run with every step this build has, in the fixed order (pull_steps.cpp).
[[nodiscard]] std::vector<std::unique_ptr<PullStep>> makePullSteps();
// One pull of the engine: what SyncRunner::pullRun answers.
QCoro::Task<SyncPullOutcome> runCloudPull(Engine& engine);

// ---- template

template <class Change>
QCoro::Task<bool> PullRun::applyChunk(ServerDataType type, const QList<Json>& rowsRef,
                                      QList<std::pair<Change, qsizetype>>& pending, ApplyChanges<Change> apply) {
  if (pending.isEmpty() || shouldAbortPull()) co_return true;
  leaveIfStagingFailed();
  const QList<Json> rows = rowsRef;  // shared, not copied
  QList<Change> changes;
  QList<qsizetype> places;
  changes.reserve(pending.size());
  places.reserve(pending.size());
  for (auto& [change, place] : pending) {
    changes.append(std::move(change));
    places.append(place);
  }
  pending.clear();
  std::optional<QSet<QString>> answered;
  try {
    QCoro::Task<QSet<QString>> applying = apply(changes);
    answered = co_await applying;
  } catch (const std::exception&) {
    answered.reset();
  }
  if (answered) {
    for (const qsizetype place : std::as_const(places))
      if (answered->contains(pulledIdText(rows[place]))) addApplied(type, rows, place);
    co_return true;
  }
  bool ok = true;
  for (qsizetype i = 0; i < changes.size(); ++i) {
    if (shouldAbortPull()) co_return false;
    std::optional<QSet<QString>> one;
    try {
      QCoro::Task<QSet<QString>> applying = apply(QList<Change>{changes[i]});
      one = co_await applying;
    } catch (const std::exception& error) {
      logLine(QStringLiteral("单条云数据暂未处理，原文已保留：") + QString::fromStdString(error.what()));
      ok = false;
    }
    if (one && one->contains(pulledIdText(rows[places[i]]))) addApplied(type, rows, places[i]);
  }
  co_return ok;
}
