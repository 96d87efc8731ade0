#pragma once

#include "settings/cloud_sync_status_port.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/server_data_type.h"
#include "time/date_time.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Engine;
struct SseSyncEvent;

// The pulls and full syncs of the app's cloud beside the sync queue: the
// pull of the service's changes, the full sync (everything unsent queued, the
// desktop's calendar, the cloud's pull, cycle data, the other accounts), the
// background pull and its retries, the realtime channel's notices, the
// follow-up sync after the cloud-sync settings change, and the state the
// status button, panel and settings read. It follows the queue's
// generations: work the queue invalidates (a session that expired) ends here
// too; the queue's start-up restores the guard of a pull cut short, and an
// entry the service answered with "pull first" waits for a pull, both
// through the queue's steps installSyncRunner sets. One per main engine
// (engine.get<SyncRunner>()); further windows never touch it.
class SyncRunner final : public QObject {
  Q_OBJECT

 public:
  explicit SyncRunner(Engine& engine);
  ~SyncRunner() override;

  // The timers' intervals; tests shorten them.
  struct Timings {
    int backgroundPullMs = 900'000;
    int pullRecoveryDelayMs = 2'000;
    int sseThrottleMs = 2'000;
    int manualSyncThrottleMs = 15'000;
  };
  void setTimings(const Timings& timings) { _timings = timings; }
  [[nodiscard]] const Timings& timings() const { return _timings; }

  // The pull of the service's changes; none: a pull ends at once, not succeeded.
  std::function<QCoro::Task<SyncPullOutcome>(bool manual)> pullRun;
  // ---- the other calendar accounts' refresh that a full sync runs, set by it (unset: skipped)
  struct SyncAllSteps {
    std::function<QCoro::Task<bool>(QString reason)> refreshSystemCalendars;  // before the cloud's pull
    std::function<QCoro::Task<>()> pullOtherAccounts;                         // last
    // Whether that pull of the other accounts is under way (also when the
    // background refresh started it): the overall status reads syncing.
    std::function<bool()> pullingOtherAccounts;
  };
  SyncAllSteps syncAllSteps;

  // ---- the runtime (nothing before the queue's start-up)
  // Starts or stops the queue's keep-alive, the background pull and the realtime channel.
  void configureRuntimeFeatures(bool enableRetryTimer = true, bool enableBackgroundPull = true,
                                bool enableRealtimeSync = true);
  // The session expired: running work is dropped, the pulls and the channel stop.
  void pauseCloudSyncForAuthInvalidation();
  // Re-reads the session for the background pull and the realtime channel.
  void reevaluateSse();
  void handleSseEvent(const SseSyncEvent& event);
  [[nodiscard]] bool backgroundPullActive() const { return _backgroundPullTimer.isActive(); }

  // ---- the queue's steps (set by installSyncRunner)
  // At the queue's start-up, before its stored rows are read: a pull cut
  // short last time is made up once the background timer runs.
  QCoro::Task<> restoreInterruptedPull();
  // The pull an entry's "pull first" asks for, and what it left.
  QCoro::Task<SyncPullOutcome> pullBeforeRetry();

  // ---- pulls and full syncs
  QCoro::Task<> pullFromServer(bool manual = false);
  QCoro::Task<> syncAll(bool manual = false);
  // False (nothing runs) when sync is not ready, or nothing is pending and the last pull is recent.
  QCoro::Task<bool> syncAllManual();
  [[nodiscard]] bool pulling() const { return _pullingServer; }
  [[nodiscard]] bool lastPullSucceeded() const { return _lastPullFromServerSucceeded; }
  [[nodiscard]] const std::optional<QString>& lastPullError() const { return _lastPullError; }
  [[nodiscard]] const QSet<ServerDataType>& advancedPullTypes() const { return _advancedPullTypes; }
  [[nodiscard]] bool pullRecoveryPending() const { return _pullRecoveryPending; }
  [[nodiscard]] bool pullRetryScheduled() const { return _pullRetryTimer.isActive(); }
  [[nodiscard]] int pullRetryIntervalMs() const { return _pullRetryTimer.interval(); }
  [[nodiscard]] int pullRetryAttempt() const { return _pullRetryAttempt; }
  [[nodiscard]] const std::optional<DateTime>& lastPullTime() const { return _lastPullTime; }
  // A pull that completed elsewhere (the other calendar accounts') counts as the last pull.
  void bookPullTime(const DateTime& at) { _lastPullTime = at; }
  [[nodiscard]] const std::optional<QString>& pullProgressMessage() const { return _pullProgressMessage; }
  void setPullProgressMessage(const std::optional<QString>& text);

  // ---- status
  [[nodiscard]] SyncStatusGlobal globalSyncStatus() const;
  [[nodiscard]] std::optional<QString> lastPullErrorMessage() const;

 Q_SIGNALS:
  void pullFinished();
  void syncAllFinished();

 private:
  // The queue's work went stale: the pull's state goes and its waiters go on.
  void _dropActiveWork();
  // The back-off retry after an unsuccessful pull: 1, 5, 15, 60, then 300 s.
  void _scheduleCloudPullRetry(bool retryWanted, bool succeeded);
  void _configureBackgroundPullTimer();
  [[nodiscard]] bool _shouldRunBackgroundPull() const;
  void _runBackgroundSync();
  void _setupSse();
  void _onCloudSyncPolicyChanged();
  void _startPullDetached(bool manual);
  QCoro::Task<> _syncAllRun(bool manual);
  [[nodiscard]] DateTime _now() const { return _sync.now(); }
  void _notify() { _sync.notifyChanged(); }

  Engine& _engine;
  SyncQueueManager& _sync;
  Timings _timings;

  bool enableBackgroundPull = false;
  bool enableRealtimeSync = false;
  QTimer _backgroundPullTimer;
  QTimer _pullRecoveryTimer;
  QTimer _sseFollowUpTimer;
  QTimer _pullRetryTimer;
  int _pullRetryAttempt = 0;
  bool _pullRecoveryPending = false;
  bool _pullAgainAfterRun = false;

  bool _pullingServer = false;
  bool _syncAllRunning = false;
  bool _lastPullFromServerSucceeded = false;
  std::optional<QString> _lastPullError;
  std::optional<DateTime> _lastPullTime;
  QSet<ServerDataType> _advancedPullTypes;
  std::optional<QString> _pullProgressMessage;
  QMetaObject::Connection _sseConnection;
  quint64 _policyFollowUp = 0;
};
