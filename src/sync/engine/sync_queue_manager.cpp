// SyncQueueManager's life cycle, runtime triggers, pulls, full syncs, status
// and user controls. The loop is in sync_queue_loop.cpp, the queueing in
// sync_queue_enqueue.cpp.

#include "sync/engine/sync_queue_manager.h"

#include "accounts/calendar_account_manager.h"
#include "cycle/cycle_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "settings/settings_manager.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/engine/pull_progress.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/reminder_warmup_collector.h"
#include "sync/transport/sse_sync_client.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"

namespace {

const QString kSyncInterruptedPullKey = QStringLiteral("interrupted_cloud_pull_started_at_ms");

}  // namespace

SyncQueueManager::SyncQueueManager(Engine& engine) : QObject(nullptr), _engine(engine) {
  for (QTimer* t : {&_autoWakeTimer, &_loopTimer, &_pullRecoveryTimer, &_sseFollowUpTimer, &_pullRetryTimer})
    t->setSingleShot(true);
  _autoWakeTimer.setTimerType(Qt::PreciseTimer);
  _loopTimer.setTimerType(Qt::PreciseTimer);
  connect(&_autoWakeTimer, &QTimer::timeout, this, [this] { requestWake(); });
  connect(&_loopTimer, &QTimer::timeout, this, [this] { wake(); });
  connect(&_retryTimer, &QTimer::timeout, this, [this] { _onKeepAlive(); });
  connect(&_backgroundPullTimer, &QTimer::timeout, this, [this] {
    logLine(QStringLiteral("后台定时拉取所有账户日程"));
    _runBackgroundSync();
  });
  connect(&_pullRecoveryTimer, &QTimer::timeout, this, [this] { _runBackgroundSync(); });
  connect(&_sseFollowUpTimer, &QTimer::timeout, this, [this] { _startPullDetached(false); });
  connect(&_engine.get<SettingsManager>().cloudSyncChanges, &ChangeCounter::changed, this,
          [this] { _onCloudSyncPolicyChanged(); });
  connect(&_engine.get<CycleManager>(), &CycleManager::changed, this, [this] { _notify(); });
  // Entries lost with a damaged queue file are queued again from the stores.
  connect(&_engine.get<SyncQueueDatabase>(), &SyncQueueDatabase::salvaged, this, [this] { _requeueAfterSalvage = true; });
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
  QCoro::Task<> guard = _restoreInterruptedCloudPullGuard();
  co_await guard;
  if (!self) co_return;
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
  configureRuntimeFeatures(false, false, false);
}

QCoro::Task<> SyncQueueManager::_restoreInterruptedCloudPullGuard() {
  QPointer<SyncQueueManager> self(this);
  auto& store = _engine.get<SyncQueueDatabase>();
  net::Await<std::optional<qint64>> reading([&store](std::function<void(std::optional<qint64>)> answer) {
    store.getMetaInt(kSyncInterruptedPullKey, [answer](std::optional<qint64> value, const QString&) { answer(value); });
  });
  const std::optional<qint64> startedAt = co_await reading;
  if (!self || !startedAt || *startedAt <= 0) co_return;
  net::Await<QString> clearing([&store](std::function<void(QString)> answer) {
    store.deleteMetaInt(kSyncInterruptedPullKey, [answer](const QString& error) { answer(error); });
  });
  co_await clearing;
  if (!self) co_return;
  _pullRecoveryPending = true;
  logLine(QStringLiteral("[SyncRecovery] 检测到上次云端拉取中断 startedAt=") + QString::number(*startedAt) +
          QStringLiteral("，将在后台定时器就绪后立即补同步"));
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

void SyncQueueManager::configureRuntimeFeatures(bool enableRetryTimer, bool enableBackgroundPullValue,
                                                bool enableRealtimeSyncValue) {
  if (!_initialized) return;
  enableBackgroundPull = enableBackgroundPullValue;
  enableRealtimeSync = enableRealtimeSyncValue;
  if (enableRetryTimer) _startRetryTimer();
  else _retryTimer.stop();
  _configureBackgroundPullTimer();
  if (enableRealtimeSync) {
    _setupSse();
  } else {
    disconnect(_sseConnection);
    _engine.get<SseSyncClient>().stop();
  }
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

bool SyncQueueManager::_shouldRunBackgroundPull() const {
  const auto& settings = _engine.get<SettingsManager>();
  if (!settings.enableCloudSync() || !_engine.get<UserManager>().isCloudSyncEnabled()) return false;
  return std::any_of(allCloudSyncModules.begin(), allCloudSyncModules.end(),
                     [&](CloudSyncModule m) { return settings.cloudSyncModuleSelected(m); });
}

void SyncQueueManager::_configureBackgroundPullTimer() {
  if (enableBackgroundPull && _shouldRunBackgroundPull()) {
    _backgroundPullTimer.start(_timings.backgroundPullMs);
    if (_pullRecoveryPending) {
      _pullRecoveryPending = false;
      _pullRecoveryTimer.start(_timings.pullRecoveryDelayMs);
    }
  } else {
    _backgroundPullTimer.stop();
    _pullRecoveryTimer.stop();
    _pullRetryTimer.stop();
  }
}

void SyncQueueManager::_scheduleCloudPullRetry(bool retryWanted, bool succeeded) {
  _pullRetryTimer.stop();
  disconnect(&_pullRetryTimer, &QTimer::timeout, this, nullptr);
  if (succeeded) {
    _pullRetryAttempt = 0;
    return;
  }
  if (!retryWanted || !enableBackgroundPull || !_shouldRunBackgroundPull()) return;
  const int delay = backoffSeconds(std::clamp(_pullRetryAttempt, 0, 4));
  if (_pullRetryAttempt < 4) ++_pullRetryAttempt;
  const qint64 generation = _syncGeneration;
  connect(&_pullRetryTimer, &QTimer::timeout, this, [this, generation] {
    if (generation == _syncGeneration && _shouldRunBackgroundPull()) _runBackgroundSync();
  });
  _pullRetryTimer.start(delay * 1000);
}

void SyncQueueManager::_runBackgroundSync() { syncAll(false).then([] {}); }

void SyncQueueManager::_setupSse() {
  disconnect(_sseConnection);
  auto& client = _engine.get<SseSyncClient>();
  client.startIfEligible();
  _sseConnection = connect(&client, &SseSyncClient::event, this, [this](const SseSyncEvent& e) { handleSseEvent(e); });
}

void SyncQueueManager::reevaluateSse() {
  if (!_initialized) return;
  _configureBackgroundPullTimer();
  if (enableRealtimeSync) _setupSse();
}

// A notice inside the throttle window, or while a pull runs, is not lost: one
// pull follows when the window ends or the running pull has finished.
void SyncQueueManager::handleSseEvent(const SseSyncEvent& event) {
  if (event.dataType == wireNumber(ServerDataType::cycle)) return;
  if (event.dataType && !_engine.get<SettingsManager>().cloudSyncAllows(*event.dataType)) return;
  if (event.action != QLatin1String("sync_notify")) return;
  logLine(QStringLiteral("[SSE] 收到同步通知 data_type=") +
          (event.dataType ? QString::number(*event.dataType) : QStringLiteral("null")) + QStringLiteral("，触发增量拉取"));
  if (_pullingServer) {
    _pullAgainAfterRun = true;
    return;
  }
  const qint64 sinceMs = _lastPullTime ? _lastPullTime->durationTo(_now()).count() / 1000 : _timings.sseThrottleMs;
  if (sinceMs < _timings.sseThrottleMs) {
    logLine(QStringLiteral("[SSE] 拉取限流，跳过"));
    if (!_sseFollowUpTimer.isActive()) _sseFollowUpTimer.start(int(_timings.sseThrottleMs - std::max<qint64>(sinceMs, 0)));
    return;
  }
  _startPullDetached(false);
}

void SyncQueueManager::_onCloudSyncPolicyChanged() {
  const qint64 revision = _engine.get<SettingsManager>().cloudSyncRevision();
  const quint64 followUp = ++_policyFollowUp;
  _lastPullError.reset();
  // The server's reminder window no longer holds; built again after the follow-up sync.
  _engine.get<ReminderWarmupCollector>().invalidateSyncPolicy();
  wake();
  if (_initialized) {
    _configureBackgroundPullTimer();
    if (enableRealtimeSync) _engine.get<SseSyncClient>().startIfEligible();
    requestWake();
    const auto& settings = _engine.get<SettingsManager>();
    const bool anyModule = std::any_of(allCloudSyncModules.begin(), allCloudSyncModules.end(),
                                       [&](CloudSyncModule m) { return settings.cloudSyncModuleSelected(m); });
    if (!_skipCloudSync() && anyModule && _engine.get<UserManager>().isCloudSyncEnabled()) {
      // Only the follow-up of the last change runs: an earlier one sees the counter moved.
      QPointer<SyncQueueManager> self(this);
      [](QPointer<SyncQueueManager> self, qint64 revision, quint64 followUp) -> QCoro::Task<> {
        // Changes made in one go (a switch and its modules) get one follow-up.
        net::Delay turn(nullptr, 0);
        co_await turn;
        if (!self) co_return;
        if (self->_syncAllRunning) {
          net::Await<bool> finished([self](std::function<void(bool)> answer) {
            QObject::connect(self.data(), &SyncQueueManager::syncAllFinished, self.data(), [answer] { answer(true); },
                             Qt::SingleShotConnection);
          });
          co_await finished;
        }
        // A pull still running began under the old settings and stops at its
        // next check. Joined, it would bring the follow-up nothing and end it
        // with a pull time that no pull under the new settings earned; the
        // follow-up's sync pulls afresh once it has ended.
        if (self && self->_pullingServer) {
          net::Await<bool> ended([self](std::function<void(bool)> answer) {
            QObject::connect(self.data(), &SyncQueueManager::pullFinished, self.data(), [answer] { answer(true); },
                             Qt::SingleShotConnection);
          });
          co_await ended;
        }
        if (!self || self->_policyFollowUp != followUp ||
            self->_engine.get<SettingsManager>().cloudSyncRevision() != revision || self->_skipCloudSync())
          co_return;
        QCoro::Task<> syncing = self->syncAll(false);
        co_await syncing;
        if (self && self->_engine.get<SettingsManager>().cloudSyncRevision() == revision)
          self->_engine.get<ReminderWarmupCollector>().refreshSyncPolicy();
      }(self, revision, followUp).then([] {});
    }
  }
  _notify();
}

void SyncQueueManager::_invalidateActiveSyncWork() {
  ++_syncGeneration;
  _advancedPullTypes.clear();
  _pullingServer = false;
  _pullAgainAfterRun = false;
  _sseFollowUpTimer.stop();
  _lastPullError.reset();
  _accountSyncing.clear();
  _pullProgressMessage.reset();
  _engine.get<PullProgress>().clearPullItems();
  // Waiters of a pull or a full sync that no longer counts go on at once.
  Q_EMIT pullFinished();
  Q_EMIT activeWorkInvalidated();
  if (_syncAllRunning) {
    _syncAllRunning = false;
    Q_EMIT syncAllFinished();
  }
}

void SyncQueueManager::pauseCloudSyncForAuthInvalidation() {
  _invalidateActiveSyncWork();
  _configureBackgroundPullTimer();
  _engine.get<SseSyncClient>().stop();
  _engine.get<SyncQueueDatabase>().deleteMetaInt(kSyncInterruptedPullKey, [](const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("pauseCloudSyncForAuthInvalidation clearCloudPullGuard 异常: ") + error);
  });
  _notify();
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

// ---- pulls

void SyncQueueManager::_startPullDetached(bool manual) { pullFromServer(manual).then([] {}); }

QCoro::Task<> SyncQueueManager::pullFromServer(bool manual) {
  QPointer<SyncQueueManager> self(this);
  if (_pullingServer) {
    net::Await<bool> finished([this](std::function<void(bool)> answer) {
      connect(this, &SyncQueueManager::pullFinished, this, [answer] { answer(true); }, Qt::SingleShotConnection);
    });
    co_await finished;
    co_return;
  }
  const qint64 generation = _syncGeneration;
  _pullingServer = true;
  _lastPullFromServerSucceeded = false;
  _lastPullError.reset();
  _advancedPullTypes.clear();
  _notify();
  // A pull that ends in an exception is over as well: its waiters go on.
  net::ScopeExit escaped([self, generation] {
    if (!self || generation != self->_syncGeneration || !self->_pullingServer) return;
    self->_pullingServer = false;
    self->_notify();
    Q_EMIT self->pullFinished();
  });
  // Without a pull installed there is nothing a retry could mend.
  SyncPullOutcome outcome{.retry = false};
  if (pullRun) {
    QCoro::Task<SyncPullOutcome> running = pullRun(manual);
    outcome = co_await running;
    if (!self) co_return;
  }
  escaped.dismiss();
  if (generation != _syncGeneration) co_return;  // invalidated: the waiters went on already
  _pullingServer = false;
  // A stopped pull reports nothing new: no pull time, no retry.
  if (!outcome.aborted) _lastPullTime = _now();
  _lastPullFromServerSucceeded = outcome.succeeded && !outcome.aborted;
  _advancedPullTypes = outcome.advancedTypes;
  _lastPullError = outcome.error;
  _scheduleCloudPullRetry(outcome.retry && !outcome.aborted, outcome.succeeded && !outcome.aborted);
  _notify();
  Q_EMIT pullFinished();
  // A notice that came during the pull joined it; the one pull it may still
  // need waits out the throttle window from this pull's end, so a burst of
  // notices makes one pull every window at most, not one after another.
  if (std::exchange(_pullAgainAfterRun, false) && !_sseFollowUpTimer.isActive())
    _sseFollowUpTimer.start(_timings.sseThrottleMs);
}

QCoro::Task<> SyncQueueManager::syncAll(bool manual) {
  if (!_initialized) {
    logLine(QStringLiteral("syncAll skipped: SyncQueueManager 未初始化"));
    co_return;
  }
  if (_syncAllRunning) {
    net::Await<bool> finished([this](std::function<void(bool)> answer) {
      connect(this, &SyncQueueManager::syncAllFinished, this, [answer] { answer(true); }, Qt::SingleShotConnection);
    });
    co_await finished;
    co_return;
  }
  _syncAllRunning = true;
  QPointer<SyncQueueManager> self(this);
  const qint64 generation = _syncGeneration;
  // However the run ends (an exception that escapes it too), a run of this
  // generation lets its waiters go and the next sync start.
  net::ScopeExit finished([self, generation] {
    if (!self || generation != self->_syncGeneration || !self->_syncAllRunning) return;
    self->_syncAllRunning = false;
    Q_EMIT self->syncAllFinished();
  });
  QCoro::Task<> running = _syncAllRun(manual);
  co_await running;
}

// A full sync: everything unsent queued, the desktop's calendar refreshed,
// then, with a usable session, the session refreshed, the pull of the app's
// cloud and of cycle data, failed entries reset after a pull that moved a
// cursor; last the other calendar accounts.
QCoro::Task<> SyncQueueManager::_syncAllRun(bool manual) {
  QPointer<SyncQueueManager> self(this);
  const qint64 generation = _syncGeneration;
  const auto aborted = [self, generation] { return !self || !self->isSyncGenerationActive(generation, true); };
  QCoro::Task<QMap<QString, int>> queueing = enqueueAllUnsynced();
  co_await queueing;
  if (!self) co_return;
  if (syncAllSteps.refreshSystemCalendars) {
    QCoro::Task<bool> system =
        syncAllSteps.refreshSystemCalendars(manual ? QStringLiteral("sync_all_manual") : QStringLiteral("sync_all"));
    co_await system;
  }
  if (aborted()) co_return;
  auto& user = _engine.get<UserManager>();
  logLine(QStringLiteral("开始同步所有账户数据，云会话可用: ") +
          (user.isCloudSyncEnabled() ? QStringLiteral("true") : QStringLiteral("false")));
  if (user.isCloudSyncEnabled()) {
    QCoro::Task<ApiResult> refreshing = user.fetchUserInfo(std::nullopt, true, true);
    const ApiResult refreshed = co_await refreshing;
    if (aborted()) co_return;
    if (!refreshed.success)
      logLine(QStringLiteral("syncAll refresh user session failed: code=") + QString::number(refreshed.errCode) +
              QStringLiteral(" msg=") + refreshed.message.value_or(QString()));
    if (user.isCloudSyncEnabled()) {
      QCoro::Task<> pulling = pullFromServer(manual);
      co_await pulling;
      if (!self) co_return;
      auto& cycle = _engine.get<CycleManager>();
      net::Await<bool> cycled([&cycle](std::function<void(bool)> answer) { cycle.sync([answer] { answer(true); }); });
      co_await cycled;
      if (aborted()) co_return;
      if (!_advancedPullTypes.isEmpty()) {
        QCoro::Task<int> resetting = resetRetriableFailedEntries(
            false, false, manual ? QStringLiteral("syncAllManual") : QStringLiteral("syncAll"), false);
        const int reset = co_await resetting;
        if (aborted()) co_return;
        QCoro::Task<QMap<QString, int>> again = enqueueAllUnsynced();
        co_await again;
        if (!self) co_return;
        if (reset > 0) requestWake();
      }
    }
  }
  if (aborted()) co_return;
  if (!syncAllSteps.pullOtherAccounts) co_return;
  QCoro::Task<> others = syncAllSteps.pullOtherAccounts();
  co_await others;
}

// ---- status

SyncStatusGlobal SyncQueueManager::globalSyncStatus() const {
  const auto& settings = _engine.get<SettingsManager>();
  if (!settings.enableCloudSync()) return SyncStatusGlobal::paused;
  if (std::none_of(allCloudSyncModules.begin(), allCloudSyncModules.end(),
                   [&](CloudSyncModule m) { return settings.cloudSyncModuleSelected(m); }))
    return SyncStatusGlobal::paused;
  if (const auto* cycle = _engine.find<CycleManager>(); cycle && cycle->syncAvailable()) {
    if (cycle->loadError() || cycle->syncError()) return SyncStatusGlobal::failed;
    if (cycle->syncing() || cycle->hasPendingSync()) return SyncStatusGlobal::syncing;
  }
  if (_engine.get<UserManager>().isSessionExpired || _queuePersistError ||
      _engine.get<SyncQueueDatabase>().loadError())
    return SyncStatusGlobal::failed;
  if (_pullingServer) return SyncStatusGlobal::syncing;
  if (_lastPullError && !_lastPullError->isEmpty()) return SyncStatusGlobal::failed;
  if (isAnyAccountSyncing()) return SyncStatusGlobal::syncing;
  bool any = false, errored = false, waitingForSignIn = false;
  const HeldModules held = _heldModules();
  const bool signedIn = _engine.get<UserManager>().isCloudSyncEnabled();
  for (const SyncQueueEntryPtr& e : _queue) {
    if (_isEntryPausedIn(*e, held)) continue;
    // Held until a sign-in: neither sent nor failed.
    if (!signedIn && _needsCloudSession(*e) && !e->isProcessing) {
      waitingForSignIn = true;
      continue;
    }
    any = true;
    if (e->isProcessing) return SyncStatusGlobal::syncing;
    const bool hasError = e->errorMessage && !e->errorMessage->isEmpty();
    errored = errored || hasError;
    // An entry that may still go on its own counts as syncing, also beside a
    // failed one; one waiting for its container's server id counts as neither.
    if (!hasError && canAutomaticallyRetry(*e) && !isEventWaitingForCloudCategory(*e)) return SyncStatusGlobal::syncing;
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

std::optional<QString> SyncQueueManager::lastPullErrorMessage() const {
  if (_queuePersistError) return _queuePersistError;
  if (auto loadError = _engine.get<SyncQueueDatabase>().loadError()) return loadError;
  if (_lastPullError) return _lastPullError;
  if (const auto* cycle = _engine.find<CycleManager>(); cycle && cycle->syncAvailable()) {
    if (cycle->loadError()) return QStringLiteral("生理周期：") + *cycle->loadError();
    if (cycle->syncError()) return QStringLiteral("生理周期：") + *cycle->syncError();
  }
  return std::nullopt;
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

void SyncQueueManager::setPullProgressMessage(const std::optional<QString>& text) {
  if (_pullProgressMessage == text) return;
  _pullProgressMessage = text;
  _notify();
}

bool SyncQueueManager::isAnyAccountSyncing() const {
  return std::any_of(_accountSyncing.cbegin(), _accountSyncing.cend(), [](bool v) { return v; });
}

void SyncQueueManager::setAccountSyncing(const QString& accountId, bool syncing) {
  _accountSyncing.insert(accountId, syncing);
  _notify();
}

// ---- the user's controls

QCoro::Task<bool> SyncQueueManager::syncAllManual() {
  if (!_initialized || _skipCloudSync()) co_return false;
  const auto& settings = _engine.get<SettingsManager>();
  const auto* todos = _engine.find<TodoManager>();
  const bool notesPending =
      settings.cloudSyncAllows(wireNumber(ServerDataType::note)) && _engine.get<NoteManager>().hasUnconfirmedCloudEdits();
  const bool nothingToSend = !_lastPullError && !_queuePersistError && _queue.isEmpty() &&
                             !(todos && todos->hasUnconfirmedCloudEdits()) && !notesPending;
  const bool recentPull =
      _lastPullTime && _lastPullTime->durationTo(_now()).count() < qint64(_timings.manualSyncThrottleMs) * 1000;
  if (nothingToSend && recentPull) co_return false;
  QCoro::Task<> syncing = syncAll(true);
  co_await syncing;
  co_return true;
}

void SyncQueueManager::retrySingleEntry(const SyncQueueEntryPtr& entry) {
  if (!entry || !_isQueued(entry.get())) return;
  entry->clearRetryState();
  entry->isProcessing = false;
  _queueDirty = true;
  logLine(QStringLiteral("单条重试: ") + syncEntityTypeLogName(entry->entityType) + u' ' + entry->entityId);
  _notify();
  requestWake();
}

QCoro::Task<> SyncQueueManager::retryFailedTasks() {
  QPointer<SyncQueueManager> self(this);
  QCoro::Task<int> resetting = resetRetriableFailedEntries();
  co_await resetting;
  if (!self) co_return;
  QCoro::Task<QString> saving = persistDirtyQueue();
  co_await saving;
  if (self) requestWake();
}

void SyncQueueManager::removeQueueItem(const SyncQueueEntryPtr& entry) {
  if (entry && EventWriteConflicts::isConflict(*entry) && _isQueued(entry.get())) {
    QPointer<SyncQueueManager> self(this);
    // Taken out of the wait first, so the task is not a temporary of the continuation.
    QCoro::Task<QString> restoring = _engine.get<EventWriteConflicts>().restoreServer(entry);
    std::move(restoring).then([self, entry](const QString& error) {
      if (!self || error.isEmpty() || !self->_isQueued(entry.get())) return;
      entry->errorMessage = error;
      self->_queueDirty = true;
      self->_notify();
    });
    return;
  }
  dropQueueItem(entry);
}

void SyncQueueManager::dropQueueItem(const SyncQueueEntryPtr& entry) {
  if (!entry || !_removeEntry(entry.get())) return;
  _queueDirty = true;
  requestWake();
  _notify();
}
