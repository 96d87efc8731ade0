// SyncQueueManager's life cycle, keep-alive, status and user controls. The
// loop is in sync_queue_loop.cpp, the queueing in sync_queue_enqueue.cpp.

#include "sync/engine/sync_queue_manager.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_write_holds.h"
#include "cycle/cycle_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "settings/settings_manager.h"
#include "sync/engine/sync_entry_waits.h"
#include "sync/sync_queue_database.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"

SyncQueueManager::SyncQueueManager(Engine& engine) : QObject(nullptr), _engine(engine) {
  for (QTimer* t : {&_autoWakeTimer, &_loopTimer}) t->setSingleShot(true);
  _autoWakeTimer.setTimerType(Qt::PreciseTimer);
  _loopTimer.setTimerType(Qt::PreciseTimer);
  connect(&_autoWakeTimer, &QTimer::timeout, this, [this] { requestWake(); });
  connect(&_loopTimer, &QTimer::timeout, this, [this] { wake(); });
  connect(&_retryTimer, &QTimer::timeout, this, [this] { _onKeepAlive(); });
  connect(&_engine.get<CycleManager>(), &CycleManager::changed, this, [this] { _notify(); });
  // Entries lost with a damaged queue file are queued again from the stores.
  connect(&_engine.get<SyncQueueDatabase>(), &SyncQueueDatabase::salvaged, this, [this] { _requeueAfterSalvage = true; });
  // An account's writes held for its password go on once the hold ends.
  connect(&_engine.get<CalendarWriteHolds>(), &CalendarWriteHolds::released, this,
          [this](const QString& accountId) { retryAccountWrites(accountId); });
}

// A loop asleep in `_waitOrWake` ends here, while the members it reads after
// its sleep still stand: a coroutine's frames are freed only when it ends, and
// nothing else would wake it.
SyncQueueManager::~SyncQueueManager() {
  _closing = true;
  wake();
}

void SyncQueueManager::setTimings(const Timings& timings) { _timings = timings; }

void SyncQueueManager::setProcessor(SyncEntityType type, Processor processor) {
  _processors[std::size_t(type)] = std::move(processor);
  _batchProcessors[std::size_t(type)] = {};
}

void SyncQueueManager::setBatchProcessor(SyncEntityType type, BatchProcessor batch) {
  _batchProcessors[std::size_t(type)] = std::move(batch);
}

bool SyncQueueManager::_skipCloudSync() const {
  const auto& user = _engine.get<UserManager>();
  return user.isDemoSession || user.isLoggingOut() || !_engine.get<SettingsManager>().enableCloudSync();
}

bool SyncQueueManager::isSyncGenerationActive(qint64 generation, bool requireCloudSync) const {
  return generation == _syncGeneration && (!requireCloudSync || !_skipCloudSync());
}

// ---- life cycle

QCoro::Task<> SyncQueueManager::init() {
  QPointer<SyncQueueManager> self(this);
  _initialized = true;
  auto& groups = _engine.get<NoteGroupManager>();
  net::Await<QString> groupsLoaded([&groups](std::function<void(QString)> answer) {
    groups.init([answer](const QString& error) { answer(error); });
  });
  co_await groupsLoaded;
  if (!self) co_return;
  if (initSteps.restoreInterruptedPull) {
    QCoro::Task<> guard = initSteps.restoreInterruptedPull();
    co_await guard;
    if (!self) co_return;
  }
  net::Await<bool> read([this](std::function<void(bool)> answer) { _readQueue([answer] { answer(true); }); });
  co_await read;
  if (!self) co_return;
  for (const auto* step : {&initSteps.bindEventTransfer, &initSteps.repairLegacyPulledEventStatus,
                           &initSteps.finishPendingLogoutCleanup}) {
    if (!*step) continue;
    QCoro::Task<> running = (*step)();
    co_await running;
    if (!self) co_return;
  }
  _recordCategoryQueueing = true;
  if (initSteps.migrateCategoryIconColorSync) initSteps.migrateCategoryIconColorSync();
  setKeepAlive(false);
  if (initSteps.holdRuntime) initSteps.holdRuntime();
}

void SyncQueueManager::_readQueue(std::function<void()> done) {
  if (_queueRead == QueueRead::read) {
    if (done) done();
    return;
  }
  if (done) _queueReadWaiters.push_back(std::move(done));
  if (_queueRead == QueueRead::reading) return;
  _queueRead = QueueRead::reading;
  QPointer<SyncQueueManager> self(this);
  _loadQueueFromDatabase().then([self](const QString& error) {
    if (!self) return;
    // A clear while the file was read decided the queue already.
    if (self->_queueRead == QueueRead::reading) self->_queueRead = error.isEmpty() ? QueueRead::read : QueueRead::failed;
    for (const auto& waiter : std::exchange(self->_queueReadWaiters, {})) waiter();
    if (!self->_persistWaiting || self->_persistRunning) return;
    if (self->_queueRead == QueueRead::read) return self->_runPersistStep();
    // The changes stay queued in memory; the next save reads the file again first.
    self->_queuePersistError = QStringLiteral("本地同步任务保存失败，请重试：") + error;
    self->_notify();
    for (const auto& waiter : std::exchange(self->_persistWaiting, nullptr)->waiters) waiter(*self->_queuePersistError);
  });
}

QCoro::Task<QString> SyncQueueManager::_loadQueueFromDatabase() {
  QPointer<SyncQueueManager> self(this);
  auto& store = _engine.get<SyncQueueDatabase>();
  const quint64 epoch = _queueReadEpoch;
  net::Await<std::pair<QList<Json>, QString>> reading([&store](std::function<void(std::pair<QList<Json>, QString>)> answer) {
    store.loadEntries([answer](QList<Json> rows, const QString& error) { answer({std::move(rows), error}); });
  });
  auto [rows, error] = co_await reading;
  if (!self) co_return QString();
  if (!error.isEmpty()) {
    logLine(QStringLiteral("同步队列读取失败: ") + error);
    co_return error;
  }
  if (epoch != _queueReadEpoch) co_return QString();
  SyncEntryReadContext context;
  context.nowMs = _engine.clock().nowMillis();
  context.categoryById = [this](const QString& id) -> std::optional<CalendarCategory> {
    const auto category = _category(id);
    return category ? std::optional<CalendarCategory>(*category) : std::nullopt;
  };
  QList<Json> unreadable;
  QList<SyncQueueEntryPtr> loaded;
  int tips = 0;
  for (const Json& row : rows) {
    QString why;
    SyncQueueEntryPtr entry = SyncQueueEntry::fromDbMap(row, context, &why);
    if (entry && entry->operationType != SyncOperationType::remove && row.value("payload", Json()).is_string() &&
        !row["payload"].get_ref<const std::string&>().empty() && !entry->payload()) {
      why = QStringLiteral("同步任务内容无法读取");
      entry.reset();
    }
    if (!entry) {
      logLine(QStringLiteral("loadEntries 解析失败: ") + why + QStringLiteral(" raw=") + json::dump(row));
      unreadable.append(row);
      continue;
    }
    // The welcome tips stay on this device.
    if (const auto* todo = syncEntryAs<TodoSyncEntry>(*entry);
        todo && (entry->entityId.startsWith(QLatin1String("tip_")) ||
                 (todo->snapshot && todo->snapshot->id.startsWith(QLatin1String("tip_"))))) {
      ++tips;
      continue;
    }
    loaded.append(std::move(entry));
  }
  if (!unreadable.isEmpty()) store.keepUnreadable(unreadable);
  // A change queued before the file was read is newer than its stored copy:
  // it merges into it as it would have into the queue read.
  QList<SyncQueueEntryPtr> early = std::exchange(_queue, std::move(loaded));
  _rebuildIndex();
  const bool bulk = std::exchange(_bulkQueueing, true);
  for (SyncQueueEntryPtr& entry : early) enqueueOrMerge(std::move(entry), false);
  _bulkQueueing = bulk;
  if (tips > 0) {
    logLine(QStringLiteral("同步队列过滤引导待办: 移除 ") + QString::number(tips) + QStringLiteral(" 条"));
    _queueDirty = true;
  }
  logLine(QStringLiteral("同步队列加载完成: ") + QString::number(_queue.size()) + QStringLiteral(" 条"));
  _notify();
  co_return QString();
}

void SyncQueueManager::setKeepAlive(bool on) {
  if (on) _startRetryTimer();
  else _retryTimer.stop();
}

void SyncQueueManager::_startRetryTimer() {
  _retryTimer.stop();
  _retryTimer.start(_timings.keepAliveMs);
}

void SyncQueueManager::_onKeepAlive() {
  const DateTime now = _now();
  const bool dueEntry = std::any_of(_queue.cbegin(), _queue.cend(), [&](const SyncQueueEntryPtr& e) {
    return !e->isProcessing && canAutomaticallyRetry(*e) && (!e->nextRetryTime || !e->nextRetryTime->isAfter(now));
  });
  if (dueEntry && !_loopRunning) {
    logLine(QStringLiteral("[保活] 可执行任务但循环未运行，唤醒"));
    requestWake();
  }
  const auto* todos = _engine.find<TodoManager>();
  if (std::exchange(_requeueAfterSalvage, false) || _queueNeedsSave() || (todos && todos->hasUnconfirmedCloudEdits()) ||
      !_engine.get<RecordManager>().getUnsyncedRecords().isEmpty()) {
    _recoverLocalSyncIntents();
    requestWake();
  }
}

void SyncQueueManager::_recoverLocalSyncIntents() {
  enqueueAllUnsynced().then([](const QMap<QString, int>&) {});
}

void SyncQueueManager::invalidateActiveWork() {
  ++_syncGeneration;
  Q_EMIT activeWorkInvalidated();
}

QCoro::Task<QString> SyncQueueManager::clearQueue() {
  _queue.clear();
  _index.clear();
  // Whatever the file holds goes, read or not.
  ++_queueReadEpoch;
  _queueRead = QueueRead::read;
  for (const auto& waiter : std::exchange(_queueReadWaiters, {})) waiter();
  _engine.get<SyncQueueDatabase>().keepUnreadable({}, true);
  _queueDirty = true;
  QPointer<SyncQueueManager> self(this);
  QCoro::Task<QString> saving = persistDirtyQueue();
  const QString error = co_await saving;
  if (self) _notify();
  co_return error;
}

// ---- status

SyncStatusGlobal SyncQueueManager::queuedSyncStatus() const {
  const auto& settings = _engine.get<SettingsManager>();
  bool any = false, errored = false, waitingForSignIn = false;
  const QueueScan scan = _queueScan();
  const bool signedIn = _engine.get<UserManager>().isCloudSyncEnabled();
  for (const SyncQueueEntryPtr& e : _queue) {
    if (_isEntryPausedIn(*e, scan)) continue;
    // Held until a sign-in: neither sent nor failed.
    if (!signedIn && _needsCloudSessionIn(*e, scan.waits) && !e->isProcessing) {
      waitingForSignIn = true;
      continue;
    }
    any = true;
    if (e->isProcessing) return SyncStatusGlobal::syncing;
    const bool hasError = e->errorMessage && !e->errorMessage->isEmpty();
    errored = errored || hasError;
    // An entry that may still go on its own counts as syncing, also beside a
    // failed one; one waiting for its container's server id, or for its
    // account's password, counts as neither.
    if (!hasError && canAutomaticallyRetry(*e) && !scan.waits.isWaitingForCloudIdentity(*e) &&
        !isEventWriteHeld(_engine, *e, scan.waits))
      return SyncStatusGlobal::syncing;
  }
  if (!any) {
    if (!signedIn) {
      const auto* todos = _engine.find<TodoManager>();
      const bool unsent = waitingForSignIn || _engine.get<NoteManager>().hasUnconfirmedCloudEdits() ||
                          (todos && todos->hasUnconfirmedCloudEdits());
      return unsent ? SyncStatusGlobal::paused : SyncStatusGlobal::allSynced;
    }
    if (settings.cloudSyncAllows(wireNumber(ServerDataType::note)) && _engine.get<NoteManager>().hasUnconfirmedCloudEdits())
      return SyncStatusGlobal::syncing;
    if (!settings.cloudSyncAllows(wireNumber(ServerDataType::todo))) return SyncStatusGlobal::allSynced;
    const auto* todos = _engine.find<TodoManager>();
    return todos && todos->hasUnconfirmedCloudEdits() ? SyncStatusGlobal::syncing : SyncStatusGlobal::allSynced;
  }
  return errored ? SyncStatusGlobal::failed : SyncStatusGlobal::syncing;
}

bool SyncQueueManager::_isUntouchedStarterCalendar(const SyncQueueEntry& entry) {
  const auto* category = syncEntryAs<CategorySyncEntry>(entry);
  if (!category || entry.operationType != SyncOperationType::create || !category->snapshot ||
      category->snapshot->accountId != CalendarAccountManager::defaultAccountId)
    return false;
  for (const CalendarCategory& starter : CalendarAccountManager::_buildDefaultLocalCategories())
    if (starter.id == category->snapshot->id)
      return starter.name == category->snapshot->name && starter.color == category->snapshot->color &&
             starter.isEnabled == category->snapshot->isEnabled;
  return false;
}

bool SyncQueueManager::hasUnconfirmedCloudChanges() const {
  const auto& settings = _engine.get<SettingsManager>();
  // The app's own starter calendars, as it made them, are no change of the user's.
  const bool userEntries = std::any_of(_queue.cbegin(), _queue.cend(),
                                       [](const SyncQueueEntryPtr& e) { return !_isUntouchedStarterCalendar(*e); });
  if (userEntries || _queueNeedsSave() || _queuePersistError || _engine.get<SyncQueueDatabase>().loadError()) return true;
  if (settings.cloudSyncAllows(wireNumber(ServerDataType::note)) && _engine.get<NoteManager>().hasUnconfirmedCloudEdits())
    return true;
  if (settings.cloudSyncAllows(wireNumber(ServerDataType::record)) &&
      !_engine.get<RecordManager>().getUnsyncedRecords().isEmpty())
    return true;
  const auto* todos = _engine.find<TodoManager>();
  return todos && todos->hasUnconfirmedCloudEdits();
}

// ---- the user's controls

void SyncQueueManager::retrySingleEntry(const SyncQueueEntryPtr& entry) {
  if (!entry || !_isQueued(entry.get())) return;
  // A retry by the user tries the account's credentials again.
  if (const std::optional<QString> account = eventEntryAccountId(_engine, *entry))
    _engine.get<CalendarWriteHolds>().release(*account);
  entry->clearRetryState();
  entry->isProcessing = false;
  _queueDirty = true;
  logLine(QStringLiteral("单条重试: ") + syncEntityTypeLogName(entry->entityType) + u' ' + entry->entityId);
  _notify();
  requestWake();
}

void SyncQueueManager::retryAccountWrites(const QString& accountId) {
  for (const SyncQueueEntryPtr& e : std::as_const(_queue)) {
    if (e->isProcessing || !e->errorMessage || !canAutomaticallyRetry(*e)) continue;
    const std::optional<QString> account = eventEntryAccountId(_engine, *e);
    if (!account || (!accountId.isEmpty() && *account != accountId)) continue;
    e->clearRetryState();
    _queueDirty = true;
  }
  _notify();
  requestWake();
}

QCoro::Task<> SyncQueueManager::retryFailedTasks() {
  QPointer<SyncQueueManager> self(this);
  _engine.get<CalendarWriteHolds>().releaseAll();
  QCoro::Task<int> resetting = resetRetriableFailedEntries();
  co_await resetting;
  if (!self) co_return;
  QCoro::Task<QString> saving = persistDirtyQueue();
  co_await saving;
  if (self) requestWake();
}

void SyncQueueManager::dropQueueItem(const SyncQueueEntryPtr& entry) {
  if (!entry || !_removeEntry(entry.get())) return;
  _queueDirty = true;
  requestWake();
  _notify();
}
