#pragma once

#include "engine/change_counter.h"
#include "settings/cloud_sync_status_port.h"
#include "sync/server_data_type.h"
#include "sync/engine/sync_entry_waits.h"
#include "sync/engine/sync_queue_entry.h"
#include "time/date_time.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <memory>
#include <optional>

struct CalendarAccount;
class Engine;
struct ServerPushResult;

// The outcome of one push of an entry: `ok`, else the reason shown to the
// user (`text`), the service's or the client's code (none when neither gave
// one) and whether the service asked for a pull first.
struct SyncOutcome {
  bool ok = false;
  QString text;
  std::optional<int> code;
  bool needPull = false;
  // The remote calendar holds another version: both are kept, and the entry
  // waits for the user with `text` (the server's answer) as its reason.
  bool conflict = false;
  // The remote calendar refused this write as such: the same write would be
  // refused again, so it waits for the user with `text` as its reason.
  bool refused = false;
  // A busy server asked for this wait (Retry-After): the entry's next try is no earlier.
  std::optional<std::chrono::milliseconds> retryAfter;

  [[nodiscard]] static SyncOutcome success() { return {true, {}, std::nullopt, false}; }
  [[nodiscard]] static SyncOutcome failure(QString text, std::optional<int> code = std::nullopt, bool needPull = false) {
    return {false, std::move(text), code, needPull};
  }
  [[nodiscard]] static SyncOutcome conflicted(QString text) { return {false, std::move(text), std::nullopt, false, true}; }
  [[nodiscard]] static SyncOutcome refusedAsSuch(QString text) {
    return {false, std::move(text), std::nullopt, false, false, true};
  }
};

// A push's reply as the loop books it.
[[nodiscard]] SyncOutcome syncPushOutcome(const ServerPushResult& result);
// A remote id as the wire's integer: 0 when empty or not numeric.
[[nodiscard]] qint64 syncRemoteNumber(const std::optional<QString>& remote);
// The reason an entry of `type` shows for a failure: the code's text, else the
// text given. The app's cloud refusing a change (405) names the item's kind.
[[nodiscard]] QString humanizeSyncError(SyncEntityType type, const std::optional<QString>& raw, std::optional<int> code);

// What one pull of the service's changes ended with.
struct SyncPullOutcome {
  bool succeeded = false;
  QSet<ServerDataType> advancedTypes;  // types whose cursor the pull stored
  std::optional<QString> error;
  bool aborted = false;  // stopped as stale: no retry, no pull time
  bool retry = true;     // a failure a later retry may mend
};

// The cloud-sync engine of the main window, a recorder of local changes: the
// durable queue (sync_queue.db), the merge of changes of one item, the loop
// that replays them in kind order with back-off and stops, the keep-alive,
// and the entries' state the status panel reads. The pulls, full syncs and
// what starts them are SyncRunner's (sync/engine/sync_runner.h), which
// calendars' events are queued is cloud_calendar_rules.h's. One per main
// engine (engine.get<SyncQueueManager>()); further windows never touch it.
//
// It knows no feature's items: each kind is pushed by the processor its
// feature registers from its install function (`setProcessor`; see
// sync/engine/sync_processor.h); an entry of a kind without one waits in the
// queue, neither sent nor booked. Everything runs on the GUI thread but the
// making of a save's rows (on the queue's worker, from copies of the
// entries); the loop and the saves are coroutines that test, after each
// await, whether the work they began is still current.
class SyncQueueManager final : public QObject {
  Q_OBJECT

 public:
  explicit SyncQueueManager(Engine& engine);
  ~SyncQueueManager() override;

  // The timers' intervals; tests shorten them.
  struct Timings {
    int keepAliveMs = 60'000;
    int minAutoWakeMs = 80;
    int maxAutoWakeMs = 600'000;
    int idleWaitMs = 2'000;       // a pass with nothing due and no retry time
  };
  void setTimings(const Timings& timings);
  [[nodiscard]] const Timings& timings() const { return _timings; }

  // Back-off after a failure, by retryCount before it: 1, 5, 15, 60, 300 s, then 300 s.
  [[nodiscard]] static int backoffSeconds(int retryCount);

  // ---- processors
  using Processor = std::function<QCoro::Task<SyncOutcome>(SyncQueueEntry& entry)>;
  // The push of one kind. Until a kind has one, its entries are held.
  void setProcessor(SyncEntityType type, Processor processor);
  // One push of the entry by its kind's processor, booked nowhere.
  QCoro::Task<SyncOutcome> runProcessor(SyncQueueEntry& entry);
  // The push of several due entries of one kind in one request, which books
  // every entry itself: `joins` tells which entries may go together (in kind
  // order, up to `limit`). Belongs with the kind's own processor: setting
  // another processor of the kind removes it.
  struct BatchProcessor {
    std::function<bool(const SyncQueueEntry& entry)> joins;
    std::function<QCoro::Task<>(QList<SyncQueueEntryPtr> entries)> push;
    qsizetype limit = 50;
  };
  void setBatchProcessor(SyncEntityType type, BatchProcessor batch);
  // ---- what a processor may ask of the queue while it pushes an entry
  // Whether the entry is still queued (not sent, cancelled or replaced).
  [[nodiscard]] bool isQueued(const SyncQueueEntry& entry) const { return _isQueued(&entry); }
  // Whether work begun now on the entry went stale: another sync generation,
  // or the entry no longer queued.
  [[nodiscard]] std::function<bool()> staleTest(const SyncQueueEntry& entry);
  // Takes over a positive server id: the entry and its snapshot keep it and a
  // create becomes an update; the queue is saved again when the entry's stored
  // form changed, unless `markChanged` is false (the caller decides). The
  // adopted id, or none.
  std::optional<QString> adoptServerAssignedId(SyncQueueEntry& entry, std::optional<qint64> serverId,
                                               bool markChanged = true);
  // The server id the item's own store holds (`storedRemoteId`) for an entry
  // that names none: a reply whose id reached the store while its booking in
  // the queue was lost (the app ended in between). The entry takes it as
  // `adoptServerAssignedId` does, so its create goes as the update of that
  // row, never as a second row. The id now named (empty: none).
  QString adoptStoredServerId(SyncQueueEntry& entry, const QString& storedRemoteId);
  // The entry changed in place: the next save writes it.
  void markQueueChanged() { _queueDirty = true; }
  // The same for one queued entry: the next save writes its row alone when
  // the file holds one for it (else the whole queue).
  void markEntryChanged(const SyncQueueEntry& entry);
  // Tells the status views that entries changed.
  void notifyChanged() { _notify(); }
  [[nodiscard]] DateTime now() const { return _now(); }
  // The service keeps a newer state: a pull first, then the entry again.
  QCoro::Task<> handleNeedPullConflict(SyncQueueEntryPtr entry);
  // The pull the service's "pull first" asks for, and what it left
  // (installSyncRunner sets it); none: the entry backs off as after a failed pull.
  std::function<QCoro::Task<SyncPullOutcome>()> pullBeforeRetry;

  // ---- the steps of other subsystems that `init` runs in place, once installed
  struct InitSteps {
    std::function<QCoro::Task<>()> restoreInterruptedPull;  // before the stored queue is read
    std::function<QCoro::Task<>()> bindEventTransfer;
    std::function<QCoro::Task<>()> repairLegacyPulledEventStatus;
    std::function<QCoro::Task<>()> finishPendingLogoutCleanup;
    std::function<void()> migrateCategoryIconColorSync;  // not waited for
    std::function<void()> holdRuntime;                    // last: nothing runs before the runtime starts
  };
  InitSteps initSteps;

  // ---- life cycle
  QCoro::Task<> init();
  [[nodiscard]] bool initialized() const { return _initialized; }
  // Starts or stops the keep-alive, which wakes a stopped loop and queues
  // again what the stores still hold unsent.
  void setKeepAlive(bool on);
  [[nodiscard]] bool retryTimerActive() const { return _retryTimer.isActive(); }
  // Running work goes stale (a new sync generation): whoever follows the
  // generations drops what it runs.
  void invalidateActiveWork();
  // Empties the queue (unreadable stored rows too) and the table.
  QCoro::Task<QString> clearQueue();

  // ---- queueing (nothing in the demo session)
  // Each add-task answers once the queue file holds the change (the error text
  // of a failed save), or at once when nothing was queued. An event is queued
  // after a category create its calendar first needs.
  QCoro::Task<QString> addEventSyncTask(const CalendarEvent& event, SyncOperationType operation, bool log = true);
  // addEventSyncTask answered at once: the queue is saved after the change, as after
  // any merge (a burst saves once at its end). A store's follower queues each
  // event of an import of 100,000 this way, no coroutine for each.
  void queueEventChange(const CalendarEvent& event, SyncOperationType operation, bool log = true) {
    (void)_queueEventChange(event, operation, log);
  }
  // Room for `count` entries more, made once: the queue and its index take a
  // batch of 100,000 without growing (and rehashing) step by step.
  void reserveFor(qsizetype count);
  QCoro::Task<QString> addCategorySyncTask(const CalendarCategory& category, SyncOperationType operation,
                                           const QStringList& deletedEventRemoteIds = {});
  QCoro::Task<QString> addTodoSyncTask(const TodoItem& todo, SyncOperationType operation);
  // addTodoSyncTask without a coroutine: `done` once the queue file holds the
  // change (at once when nothing was queued). A follower queues each to-do of
  // a batch of 20,000 this way, no coroutine for each.
  void queueTodoChange(const TodoItem& todo, SyncOperationType operation, std::function<void(const QString&)> done);
  QCoro::Task<QString> addTodoListSyncTask(const TodoListItem& list, SyncOperationType operation);
  QCoro::Task<QString> addTodoTagSyncTask(const TodoTag& tag, SyncOperationType operation);
  QCoro::Task<QString> addNoteSyncTask(const NoteItem& note, SyncOperationType operation);
  QCoro::Task<QString> addNoteGroupSyncTask(const NoteGroupEntry& group);
  QCoro::Task<QString> addRecordSyncTask(const RecordItem& record, SyncOperationType operation);
  QCoro::Task<QString> addRecordSyncTasks(const QList<RecordItem>& records);
  QCoro::Task<QString> addRecordCategorySyncTask(const RecordCategory& category, SyncOperationType operation,
                                                 const QStringList& deletedRecordRemoteIds = {});
  QCoro::Task<QString> addArrangeSyncTask(const ArrangeItem& plan, SyncOperationType operation);
  QCoro::Task<QString> addCourseSyncTask(const CourseSyncEntity& entity, SyncOperationType operation);
  // Queues every item the stores still hold unsent; the count per kind.
  QCoro::Task<QMap<QString, int>> enqueueAllUnsynced();
  // The one way into the queue: merges with a queued entry of the same item.
  void enqueueOrMerge(SyncQueueEntryPtr entry, bool wake = true);
  // Runs `queueing`, which may queue many changes (an import, a batch), as one
  // burst: one notice and one wake at its end, so the loop walks the queue once
  // for all of them rather than once for each.
  void queueAsOneBurst(const std::function<void()>& queueing);
  // Drops every entry `drop` picks, as it stands; the queue is marked changed
  // when any went, nothing is woken or told. The number dropped. (The stores'
  // and the pull's cancels of one item: sync/engine/queued_item_changes.h.)
  int dropEntries(const std::function<bool(const SyncQueueEntry&)>& drop);

  // ---- status and the user's controls
  [[nodiscard]] QList<SyncQueueEntryPtr> queueItems() const { return _queue; }
  // The queued entries of one item, in queue order (what the pull and the
  // stores ask of them: sync/engine/queued_item_changes.h).
  [[nodiscard]] QList<SyncQueueEntry*> entriesOf(SyncEntityType type, const QString& id) const {
    return _index.value(Key{type, id});
  }
  // The status the queued entries give (and, with none, the stores' unconfirmed edits).
  [[nodiscard]] SyncStatusGlobal queuedSyncStatus() const;
  // Whether anything of the user's is unsent (the starter calendars the app
  // queued as it made them do not count).
  [[nodiscard]] bool hasUnconfirmedCloudChanges() const;
  void retrySingleEntry(const SyncQueueEntryPtr& entry);
  // The event changes of an external account (empty: of every account) whose
  // credentials may work now: those that failed and wait for a retry go at once.
  void retryAccountWrites(const QString& accountId);
  QCoro::Task<> retryFailedTasks();
  // Drops the entry as it stands (the user's removal, which settles a write
  // conflict first, is EventWriteConflicts::removeQueueItem).
  void dropQueueItem(const SyncQueueEntryPtr& entry);

  // ---- the queue's rules
  [[nodiscard]] bool isEntryPaused(const SyncQueueEntry& entry) const;
  [[nodiscard]] bool isEntryBlocked(const SyncQueueEntry& entry, bool signedIn) const;

  // What one pass of the loop does: stop (and why), sleep, or push one entry.
  struct PassPlan {
    enum class Next { stopEmpty, stopNoneRunnable, stopAllHeld, sleep, push };
    Next next = Next::stopEmpty;
    qsizetype candidates = 0;
    SyncQueueEntryPtr entry;  // the one to push
    // When its kind pushes in batches and it may join one: it and the others
    // due that may, in order, up to the batch's limit.
    QList<SyncQueueEntryPtr> batch;
    qint64 sleepMicros = 0;
  };
  [[nodiscard]] PassPlan planPass(const DateTime& now, bool signedIn) const;
  [[nodiscard]] static bool canAutomaticallyRetry(const SyncQueueEntry& entry);
  // Whether the cloud queue rests: a demo session, a sign-out under way, or cloud sync off.
  [[nodiscard]] bool skipCloudSync() const { return _skipCloudSync(); }
  [[nodiscard]] bool isSyncGenerationActive(qint64 generation, bool requireCloudSync = false) const;
  [[nodiscard]] qint64 syncGeneration() const { return _syncGeneration; }

  // ---- the loop
  // Saves a dirty queue, then wakes the loop or starts one.
  void requestWake();
  void wake();
  // Resolves with the error of the save (empty: stored).
  void persistDirtyQueueThen(std::function<void(const QString& error)> done = {});
  // Entries a whole-queue save copies in one turn of the loop: a queue of
  // 100,000 new entries is copied over several turns, none holding the window
  // for long.
  static constexpr qsizetype saveCopiesPerTurn = 2000;
  // Takes a sent entry out of the queue; its row goes at the next save.
  void removeSentEntry(const SyncQueueEntry* entry);
  QCoro::Task<QString> persistDirtyQueue();
  [[nodiscard]] bool loopRunning() const { return _loopRunning; }
  [[nodiscard]] const std::optional<QString>& queuePersistError() const { return _queuePersistError; }
  // When the loop or its auto-wake timer next looks at the queue; none while idle.
  [[nodiscard]] std::optional<DateTime> wakeTarget() const;
  [[nodiscard]] bool autoWakeScheduled() const { return _autoWakeTimer.isActive(); }

  // Every failed entry that is not held goes again, those the server
  // refused for their content included (the user's retry and a full sync
  // alike); a change that waits for the user to choose between two versions
  // is settled only by that choice.
  QCoro::Task<int> resetRetriableFailedEntries(bool persist = true, bool wake = true,
                                                const QString& logLabel = QStringLiteral("retryFailedTasks"));

  // Raised on every change of the queue or of the sync state.
  ChangeCounter changed;

 Q_SIGNALS:
  // The running work went stale (a new sync generation): whoever follows the
  // queue's generations drops what it runs.
  void activeWorkInvalidated();

 private:
  // The pull's to-do catalogue helpers work on the queue in place.
  friend class TodoCatalogPull;

  struct Key {
    SyncEntityType type;
    QString id;
    bool operator==(const Key&) const = default;
  };
  friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, int(key.type), key.id); }

  void _notify() { changed.increment(); }
  // Whether a save has something to write.
  [[nodiscard]] bool _queueNeedsSave() const {
    return _queueDirty || !_removedRowIds.isEmpty() || !_changedEntries.isEmpty();
  }
  // A change can reach the queue before its store booked the server id an
  // upload of the item was given (a reply that came back stale): without an
  // id of its own, the incoming entry takes the one the queued entry of the
  // same item holds (in the same calendar or list), so the next push updates
  // that server row instead of making a second.
  void _keepKnownRemoteId(const QList<SyncQueueEntry*>& queued, SyncQueueEntry& incoming);
  [[nodiscard]] static bool _isUntouchedStarterCalendar(const SyncQueueEntry& entry);
  // What a scan of the queue reads once: which modules hold their entries
  // back now, and what the lists and tags the entries name wait for.
  struct QueueScan {
    std::array<bool, 7> heldModules{};
    mutable SyncEntryWaits waits;
  };
  [[nodiscard]] QueueScan _queueScan() const;
  [[nodiscard]] bool _isEntryPausedIn(const SyncQueueEntry& entry, const QueueScan& scan) const;
  // Whether the entry goes to the app's cloud (every kind but a write-back to an external calendar).
  [[nodiscard]] bool _needsCloudSessionIn(const SyncQueueEntry& entry, SyncEntryWaits& scan) const;
  [[nodiscard]] bool _isEntryBlockedIn(const SyncQueueEntry& entry, bool signedIn, const QueueScan& scan) const;
  [[nodiscard]] bool _skipCloudSync() const;
  [[nodiscard]] DateTime _now() const;
  // The queue and its index by (kind, id), both in queue order.
  void _append(SyncQueueEntryPtr entry);
  void _replaceAt(qsizetype index, SyncQueueEntryPtr entry);
  void _removeWhere(const std::function<bool(const SyncQueueEntry&)>& drop);
  bool _removeEntry(const SyncQueueEntry* entry);
  void _rebuildIndex();
  [[nodiscard]] bool _hasProcessor(SyncEntityType type) const { return bool(_processors[std::size_t(type)]); }
  [[nodiscard]] qsizetype _indexOf(const SyncQueueEntry* entry) const;
  [[nodiscard]] bool _isQueued(const SyncQueueEntry* entry) const;

  // Reads the stored queue and merges what was queued meanwhile into it; the
  // read's error (empty: read). A failed read leaves the queue as it was.
  QCoro::Task<QString> _loadQueueFromDatabase();
  // The stored queue read once before anything is written to it: `done` runs
  // when a read has ended (joining the one under way, or starting one when
  // none succeeded yet); the waiting save goes after a read that succeeded.
  void _readQueue(std::function<void()> done = {});
  QCoro::Task<> _processQueueLoop();
  QCoro::Task<> _waitOrWake(qint64 micros);
  void _bookOutcome(const SyncQueueEntryPtr& entry, const SyncOutcome& outcome, const DateTime& now);
  void _scheduleAutoWake();
  [[nodiscard]] qint64 _clampDurationMs(qint64 ms) const;
  [[nodiscard]] bool _isRunnableNow(const SyncQueueEntry& entry, bool signedIn, const DateTime& now,
                                    const QueueScan& scan) const;
  void _reportStop(const SyncQueueEntry& entry, int code);
  void _runPersistStep();

  void _startRetryTimer();
  void _onKeepAlive();
  void _recoverLocalSyncIntents();

  // Category rules of the event queue.
  // The registry's calendar of an id (shared, not copied), or null.
  [[nodiscard]] std::shared_ptr<const CalendarCategory> _category(const QString& id) const;
  void _ensureEventCategoryCloudProvision(const CalendarCategory* category);
  // The event's change queued (after its calendar's create, where needed); whether it was.
  bool _queueEventChange(const CalendarEvent& event, SyncOperationType operation, bool log);
  // The other kinds' changes queued (nothing in the demo session); whether they were.
  bool _queueCategoryChange(const CalendarCategory& category, SyncOperationType operation,
                            const QStringList& deletedEventRemoteIds = {});
  bool _queueTodoChange(const TodoItem& todo, SyncOperationType operation);
  bool _queueTodoListChange(const TodoListItem& list, SyncOperationType operation);
  bool _queueTodoTagChange(const TodoTag& tag, SyncOperationType operation);
  bool _queueNoteChange(const NoteItem& note, SyncOperationType operation);
  bool _queueNoteGroupChange(const NoteGroupEntry& group);
  bool _queueRecordChange(const RecordItem& record, SyncOperationType operation);
  bool _queueRecordCreates(const QList<RecordItem>& records);
  bool _queueRecordCategoryChange(const RecordCategory& category, SyncOperationType operation,
                                  const QStringList& deletedRecordRemoteIds = {});
  bool _queueArrangeChange(const ArrangeItem& plan, SyncOperationType operation);
  bool _queueCourseChange(const CourseSyncEntity& entity, SyncOperationType operation);
  // The answer of an add-task: after the next save when something was queued.
  QCoro::Task<QString> _savedAfter(bool queued);
  [[nodiscard]] bool _skipCloudSyncForDemo() const;

  Engine& _engine;
  Timings _timings;
  std::array<Processor, 11> _processors;
  std::array<BatchProcessor, 11> _batchProcessors;

  bool _initialized = false;
  bool _recordCategoryQueueing = false;
  // A burst (the full re-queue): one notice and one wake at its end.
  bool _bulkQueueing = false;
  // Changes taken by enqueueOrMerge, so a burst knows whether it took any.
  qint64 _mergeCount = 0;
  // The full re-queue is running (not across its awaits): no newer change.
  bool _requeueing = false;
  // The queue file was rebuilt after damage: the next keep-alive queues again what the stores hold unsent.
  bool _requeueAfterSalvage = false;
  QList<SyncQueueEntryPtr> _queue;
  QHash<Key, QList<SyncQueueEntry*>> _index;
  bool _queueDirty = false;
  // Whether the stored queue was read: every save waits for a read that
  // succeeded, so no save writes over rows not read yet.
  enum class QueueRead { unread, reading, read, failed };
  QueueRead _queueRead = QueueRead::unread;
  // Raised when the stored queue is discarded (cleared): a read under way then merges nothing.
  quint64 _queueReadEpoch = 0;
  std::vector<std::function<void()>> _queueReadWaiters;
  // Rows of entries that went out since the last save: a save that has only
  // these to do deletes them instead of writing the whole queue again.
  QList<qint64> _removedRowIds;
  // Entries changed in place since the last save whose rows the file holds:
  // a save that has only these and the removed rows to do writes just their
  // rows, so a drain's pushes, each booking its server id, cost no write of
  // the whole queue each.
  QList<SyncQueueEntryPtr> _changedEntries;
  bool _fullSaveRunning = false;
  // The next whole-queue write copies every entry: the file is not known to
  // hold the rows the entries last had written.
  bool _copyWholeQueue = false;
  std::optional<QString> _queuePersistError;
  // The save chain: the step running and the one waiting behind it (which
  // every later request joins), each with its waiters.
  struct PersistStep {
    std::vector<std::function<void(const QString&)>> waiters;
  };
  std::shared_ptr<PersistStep> _persistRunning;
  std::shared_ptr<PersistStep> _persistWaiting;

  bool _loopRunning = false;
  // Set by the destructor: the loop it wakes ends instead of taking another pass.
  bool _closing = false;
  // What the sleeping loop waits on: the wake or `_loopTimer`, whichever comes first.
  std::function<void(bool)> _loopWaiter;
  QTimer _loopTimer;
  std::optional<DateTime> _loopSleepUntil;
  QTimer _autoWakeTimer;
  std::optional<DateTime> _autoWakeAt;
  qint64 _syncGeneration = 0;

  QTimer _retryTimer;
};
