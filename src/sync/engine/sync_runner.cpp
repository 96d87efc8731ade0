// SyncRunner: the runtime triggers (background pull, its retries, the
// realtime channel, the settings' follow-up), the pulls, the full syncs and
// the overall status.

#include "sync/engine/sync_runner.h"

#include "accounts/account_sync_activity.h"

#include "cycle/cycle_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_manager.h"
#include "settings/settings_manager.h"
#include "sync/engine/pull_progress.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/reminder_warmup_collector.h"
#include "sync/transport/sse_sync_client.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

const QString kSyncInterruptedPullKey = QStringLiteral("interrupted_cloud_pull_started_at_ms");

}  // namespace

SyncRunner::SyncRunner(Engine& engine) : QObject(nullptr), _engine(engine), _sync(engine.get<SyncQueueManager>()) {
  for (QTimer* t : {&_pullRecoveryTimer, &_sseFollowUpTimer, &_pullRetryTimer}) t->setSingleShot(true);
  connect(&_backgroundPullTimer, &QTimer::timeout, this, [this] {
    logLine(QStringLiteral("后台定时拉取所有账户日程"));
    _runBackgroundSync();
  });
  connect(&_pullRecoveryTimer, &QTimer::timeout, this, [this] { _runBackgroundSync(); });
  connect(&_sseFollowUpTimer, &QTimer::timeout, this, [this] { _startPullDetached(false); });
  connect(&_engine.get<SettingsManager>().cloudSyncChanges, &ChangeCounter::changed, this,
          [this] { _onCloudSyncPolicyChanged(); });
  connect(&_sync, &SyncQueueManager::activeWorkInvalidated, this, &SyncRunner::_dropActiveWork);
  connect(&_engine.get<AccountSyncActivity>(), &AccountSyncActivity::changed, this, [this] { _notify(); });
}

SyncRunner::~SyncRunner() = default;

// ---- the runtime

QCoro::Task<> SyncRunner::restoreInterruptedPull() {
  QPointer<SyncRunner> self(this);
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

void SyncRunner::configureRuntimeFeatures(bool enableRetryTimer, bool enableBackgroundPullValue,
                                          bool enableRealtimeSyncValue) {
  if (!_sync.initialized()) return;
  enableBackgroundPull = enableBackgroundPullValue;
  enableRealtimeSync = enableRealtimeSyncValue;
  _sync.setKeepAlive(enableRetryTimer);
  _configureBackgroundPullTimer();
  if (enableRealtimeSync) {
    _setupSse();
  } else {
    disconnect(_sseConnection);
    _engine.get<SseSyncClient>().stop();
  }
}

bool SyncRunner::_shouldRunBackgroundPull() const {
  const auto& settings = _engine.get<SettingsManager>();
  if (!settings.enableCloudSync() || !_engine.get<UserManager>().isCloudSyncEnabled()) return false;
  return std::any_of(allCloudSyncModules.begin(), allCloudSyncModules.end(),
                     [&](CloudSyncModule m) { return settings.cloudSyncModuleSelected(m); });
}

void SyncRunner::_configureBackgroundPullTimer() {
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

void SyncRunner::_scheduleCloudPullRetry(bool retryWanted, bool succeeded) {
  _pullRetryTimer.stop();
  disconnect(&_pullRetryTimer, &QTimer::timeout, this, nullptr);
  if (succeeded) {
    _pullRetryAttempt = 0;
    return;
  }
  if (!retryWanted || !enableBackgroundPull || !_shouldRunBackgroundPull()) return;
  const int delay = SyncQueueManager::backoffSeconds(std::clamp(_pullRetryAttempt, 0, 4));
  if (_pullRetryAttempt < 4) ++_pullRetryAttempt;
  const qint64 generation = _sync.syncGeneration();
  connect(&_pullRetryTimer, &QTimer::timeout, this, [this, generation] {
    if (generation == _sync.syncGeneration() && _shouldRunBackgroundPull()) _runBackgroundSync();
  });
  _pullRetryTimer.start(delay * 1000);
}

void SyncRunner::_runBackgroundSync() {
  // A failed run is logged and goes no further: the timer's next tick tries again.
  auto run = [](QPointer<SyncRunner> self) -> QCoro::Task<> {
    if (!self) co_return;
    try {
      QCoro::Task<> syncing = self->syncAll(false);
      co_await syncing;
    } catch (const std::exception& e) {
      logLine(QStringLiteral("后台同步异常: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n'));
    }
  };
  QCoro::Task<> running = run(QPointer<SyncRunner>(this));
  Q_UNUSED(running);
}

void SyncRunner::_setupSse() {
  disconnect(_sseConnection);
  auto& client = _engine.get<SseSyncClient>();
  client.startIfEligible();
  _sseConnection = connect(&client, &SseSyncClient::event, this, [this](const SseSyncEvent& e) { handleSseEvent(e); });
}

void SyncRunner::reevaluateSse() {
  if (!_sync.initialized()) return;
  _configureBackgroundPullTimer();
  if (enableRealtimeSync) _setupSse();
}

// A notice inside the throttle window, or while a pull runs, is not lost: one
// pull follows when the window ends or the running pull has finished.
void SyncRunner::handleSseEvent(const SseSyncEvent& event) {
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

void SyncRunner::_onCloudSyncPolicyChanged() {
  const qint64 revision = _engine.get<SettingsManager>().cloudSyncRevision();
  const quint64 followUp = ++_policyFollowUp;
  _lastPullError.reset();
  // The server's reminder window no longer holds; built again after the follow-up sync.
  _engine.get<ReminderWarmupCollector>().invalidateSyncPolicy();
  _sync.wake();
  if (_sync.initialized()) {
    _configureBackgroundPullTimer();
    if (enableRealtimeSync) _engine.get<SseSyncClient>().startIfEligible();
    _sync.requestWake();
    const auto& settings = _engine.get<SettingsManager>();
    const bool anyModule = std::any_of(allCloudSyncModules.begin(), allCloudSyncModules.end(),
                                       [&](CloudSyncModule m) { return settings.cloudSyncModuleSelected(m); });
    if (!_sync.skipCloudSync() && anyModule && _engine.get<UserManager>().isCloudSyncEnabled()) {
      // Only the follow-up of the last change runs: an earlier one sees the counter moved.
      QPointer<SyncRunner> self(this);
      [](QPointer<SyncRunner> self, qint64 revision, quint64 followUp) -> QCoro::Task<> {
        // Changes made in one go (a switch and its modules) get one follow-up.
        net::Delay turn(nullptr, 0);
        co_await turn;
        if (!self) co_return;
        if (self->_syncAllRunning) {
          net::Await<bool> finished([self](std::function<void(bool)> answer) {
            QObject::connect(self.data(), &SyncRunner::syncAllFinished, self.data(), [answer] { answer(true); },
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
            QObject::connect(self.data(), &SyncRunner::pullFinished, self.data(), [answer] { answer(true); },
                             Qt::SingleShotConnection);
          });
          co_await ended;
        }
        if (!self || self->_policyFollowUp != followUp ||
            self->_engine.get<SettingsManager>().cloudSyncRevision() != revision || self->_sync.skipCloudSync())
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

void SyncRunner::_dropActiveWork() {
  _advancedPullTypes.clear();
  _pullingServer = false;
  _pullAgainAfterRun = false;
  _sseFollowUpTimer.stop();
  _lastPullError.reset();
  _pullProgressMessage.reset();
  _engine.get<PullProgress>().clearPullItems();
  // Waiters of a pull that no longer counts go on at once.
  Q_EMIT pullFinished();
}

void SyncRunner::pauseCloudSyncForAuthInvalidation() {
  _sync.invalidateActiveWork();
  // Waiters of a full sync that no longer counts go on, after whoever follows the queue's generations.
  if (_syncAllRunning) {
    _syncAllRunning = false;
    Q_EMIT syncAllFinished();
  }
  _configureBackgroundPullTimer();
  _engine.get<SseSyncClient>().stop();
  _engine.get<SyncQueueDatabase>().deleteMetaInt(kSyncInterruptedPullKey, [](const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("pauseCloudSyncForAuthInvalidation clearCloudPullGuard 异常: ") + error);
  });
  _notify();
}

// ---- pulls

void SyncRunner::_startPullDetached(bool manual) { pullFromServer(manual).then([] {}); }

QCoro::Task<SyncPullOutcome> SyncRunner::pullBeforeRetry() {
  QPointer<SyncRunner> self(this);
  QCoro::Task<> pulling = pullFromServer(true);
  co_await pulling;
  if (!self) co_return SyncPullOutcome{};
  co_return SyncPullOutcome{.succeeded = _lastPullFromServerSucceeded, .advancedTypes = _advancedPullTypes,
                            .error = _lastPullError};
}

QCoro::Task<> SyncRunner::pullFromServer(bool manual) {
  QPointer<SyncRunner> self(this);
  if (_pullingServer) {
    net::Await<bool> finished([this](std::function<void(bool)> answer) {
      connect(this, &SyncRunner::pullFinished, this, [answer] { answer(true); }, Qt::SingleShotConnection);
    });
    co_await finished;
    co_return;
  }
  const qint64 generation = _sync.syncGeneration();
  _pullingServer = true;
  _lastPullFromServerSucceeded = false;
  _lastPullError.reset();
  _advancedPullTypes.clear();
  _notify();
  // A pull that ends in an exception is over as well: its waiters go on.
  net::ScopeExit escaped([self, generation] {
    if (!self || generation != self->_sync.syncGeneration() || !self->_pullingServer) return;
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
  if (generation != _sync.syncGeneration()) co_return;  // invalidated: the waiters went on already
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

QCoro::Task<> SyncRunner::syncAll(bool manual) {
  if (!_sync.initialized()) {
    logLine(QStringLiteral("syncAll skipped: SyncQueueManager 未初始化"));
    co_return;
  }
  if (_syncAllRunning) {
    net::Await<bool> finished([this](std::function<void(bool)> answer) {
      connect(this, &SyncRunner::syncAllFinished, this, [answer] { answer(true); }, Qt::SingleShotConnection);
    });
    co_await finished;
    co_return;
  }
  _syncAllRunning = true;
  QPointer<SyncRunner> self(this);
  const qint64 generation = _sync.syncGeneration();
  // However the run ends (an exception that escapes it too), a run of this
  // generation lets its waiters go and the next sync start.
  net::ScopeExit finished([self, generation] {
    if (!self || generation != self->_sync.syncGeneration() || !self->_syncAllRunning) return;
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
QCoro::Task<> SyncRunner::_syncAllRun(bool manual) {
  QPointer<SyncRunner> self(this);
  const qint64 generation = _sync.syncGeneration();
  const auto aborted = [self, generation] { return !self || !self->_sync.isSyncGenerationActive(generation, true); };
  QCoro::Task<QMap<QString, int>> queueing = _sync.enqueueAllUnsynced();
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
        QCoro::Task<int> resetting = _sync.resetRetriableFailedEntries(
            false, false, manual ? QStringLiteral("syncAllManual") : QStringLiteral("syncAll"));
        const int reset = co_await resetting;
        if (aborted()) co_return;
        QCoro::Task<QMap<QString, int>> again = _sync.enqueueAllUnsynced();
        co_await again;
        if (!self) co_return;
        if (reset > 0) _sync.requestWake();
      }
    }
  }
  if (aborted()) co_return;
  if (!syncAllSteps.pullOtherAccounts) co_return;
  QCoro::Task<> others = syncAllSteps.pullOtherAccounts();
  co_await others;
}


// ---- status

SyncStatusGlobal SyncRunner::globalSyncStatus() const {
  const auto& settings = _engine.get<SettingsManager>();
  if (!settings.enableCloudSync()) return SyncStatusGlobal::paused;
  if (std::none_of(allCloudSyncModules.begin(), allCloudSyncModules.end(),
                   [&](CloudSyncModule m) { return settings.cloudSyncModuleSelected(m); }))
    return SyncStatusGlobal::paused;
  if (const auto* cycle = _engine.find<CycleManager>(); cycle && cycle->syncAvailable()) {
    if (cycle->loadError() || cycle->syncError()) return SyncStatusGlobal::failed;
    if (cycle->syncing() || cycle->hasPendingSync()) return SyncStatusGlobal::syncing;
  }
  if (_engine.get<UserManager>().isSessionExpired || _sync.queuePersistError() ||
      _engine.get<SyncQueueDatabase>().loadError())
    return SyncStatusGlobal::failed;
  if (_pullingServer || (syncAllSteps.pullingOtherAccounts && syncAllSteps.pullingOtherAccounts()))
    return SyncStatusGlobal::syncing;
  if (_lastPullError && !_lastPullError->isEmpty()) return SyncStatusGlobal::failed;
  // A calendar account that refreshes (CalDAV, Google, Outlook, a subscription) is a sync under way.
  if (const auto* activity = _engine.find<AccountSyncActivity>(); activity && activity->isAnyAccountSyncing())
    return SyncStatusGlobal::syncing;
  return _sync.queuedSyncStatus();
}

std::optional<QString> SyncRunner::lastPullErrorMessage() const {
  if (_sync.queuePersistError()) return _sync.queuePersistError();
  if (auto loadError = _engine.get<SyncQueueDatabase>().loadError()) return loadError;
  if (_lastPullError) return _lastPullError;
  if (const auto* cycle = _engine.find<CycleManager>(); cycle && cycle->syncAvailable()) {
    if (cycle->loadError()) return QStringLiteral("生理周期：") + *cycle->loadError();
    if (cycle->syncError()) return QStringLiteral("生理周期：") + *cycle->syncError();
  }
  return std::nullopt;
}

void SyncRunner::setPullProgressMessage(const std::optional<QString>& text) {
  if (_pullProgressMessage == text) return;
  _pullProgressMessage = text;
  _notify();
}

// ---- the user's controls

QCoro::Task<bool> SyncRunner::syncAllManual() {
  if (!_sync.initialized() || _sync.skipCloudSync()) co_return false;
  const auto& settings = _engine.get<SettingsManager>();
  const auto* todos = _engine.find<TodoManager>();
  const bool notesPending =
      settings.cloudSyncAllows(wireNumber(ServerDataType::note)) && _engine.get<NoteManager>().hasUnconfirmedCloudEdits();
  const bool nothingToSend = !_lastPullError && !_sync.queuePersistError() && _sync.queueItems().isEmpty() &&
                             !(todos && todos->hasUnconfirmedCloudEdits()) && !notesPending;
  const bool recentPull =
      _lastPullTime && _lastPullTime->durationTo(_now()).count() < qint64(_timings.manualSyncThrottleMs) * 1000;
  if (nothingToSend && recentPull) co_return false;
  QCoro::Task<> syncing = syncAll(true);
  co_await syncing;
  co_return true;
}
