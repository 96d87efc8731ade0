#pragma once

#include "cycle/core/cycle_day_rules.h"
#include "cycle/core/cycle_engine.h"
#include "cycle/cycle_repository.h"
#include "cycle/cycle_sync_ports.h"
#include "platform/store_changes.h"
#include "utils/operation_chain.h"

#include <QHash>
#include <QMap>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class Engine;

// The cycle-tracking data of the signed-in account ("guest" before sign-in):
// every row of that account in memory, every change through one serial write
// chain that stores first and only then replaces memory and notifies. Beside
// a signed-in account it keeps the guest store's rows for a merge. The local
// period reminder is planned and its state kept here; CyclePeriodReminder
// schedules it. An engine service of the main engine only.
class CycleManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(std::optional<CycleError> error)>;
  static constexpr const char* guestAccount = "guest";
  static constexpr const char* reminderOwnerId = "cycle_private_reminder";

  explicit CycleManager(Engine& engine);
  // For tests: the store at another path.
  CycleManager(Engine& engine, const QString& databasePath);
  ~CycleManager() override;

  // --- state ---
  [[nodiscard]] QString currentAccount() const;
  [[nodiscard]] bool isCurrent() const { return _loadedAccount && *_loadedAccount == currentAccount(); }
  [[nodiscard]] QList<CycleRow> activeRows() const;
  [[nodiscard]] QList<CyclePeriod> periods() const;  // latest start first
  [[nodiscard]] QList<CycleDay> days() const;
  [[nodiscard]] CycleSettings settings() const;
  [[nodiscard]] CyclePrediction prediction() const;
  // The effective options: the reminder rule's values win over the local ones.
  [[nodiscard]] CycleLocalOptions options() const;
  [[nodiscard]] const CycleLocalOptions& storedOptions() const { return _options; }
  [[nodiscard]] std::optional<CycleDay> dayFor(const QDate& date) const;
  [[nodiscard]] std::optional<bool> menstruationFor(const QDate& date) const;
  [[nodiscard]] QList<CycleRow> guestRecords() const;
  [[nodiscard]] bool hasPendingSync() const;
  [[nodiscard]] bool syncAvailable() const;
  // The sync transport and its staging store are installed (cycle sync can exist at all).
  [[nodiscard]] bool syncInstalled() const;
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool syncing() const { return _syncing; }
  [[nodiscard]] const std::optional<QString>& loadError() const { return _loadError; }
  [[nodiscard]] const std::optional<QString>& syncError() const { return _syncError; }
  [[nodiscard]] const std::optional<QString>& reminderError() const { return _reminderError; }
  [[nodiscard]] const std::optional<DateTime>& confirmedReminderAt() const { return _confirmedReminderAt; }
  [[nodiscard]] bool localRouteEnabled() const { return _localRouteEnabled; }
  [[nodiscard]] bool reminderRefreshing() const { return _reminderRefreshing; }
  // Grows with every change of what the manager answers.
  [[nodiscard]] qint64 revision() const { return _revision; }
  [[nodiscard]] DateTime now() const;
  [[nodiscard]] QDate today() const { return cycleDateOnly(now()); }
  [[nodiscard]] CycleRepository& repository() { return *_repository; }

  // --- start ---
  // Sets up the listeners once; loads the current account unless it is loaded
  // (a load that failed is tried again).
  void init(std::function<void()> done = {});

  // --- record operations (each a write job) ---
  [[nodiscard]] std::variant<CycleDayChange, CycleError> planMenstruation(const QDate& date,
                                                                          std::optional<bool> answer) const;
  void recordMenstruation(const CycleDayChange& change, const QString& plannedAccount, Done done);
  void saveDay(const CycleDay& day, Done done);
  void savePeriod(const CyclePeriod& period, Done done);
  void deletePeriod(const CyclePeriod& period, Done done);
  void clearDayFeelings(const QDate& date, Done done);
  void setOptions(const CycleLocalOptions& options, bool updateReminderRule, Done done);
  void saveSettings(const CycleSettings& settings, Done done);
  void importGuestRecords(const QString& seenAccount,
                          std::function<void(int imported, int retained, std::optional<CycleError>)> done);

  // --- sync (through the engine's CycleSyncPorts; nothing syncs while they are empty) ---
  // Starts a pass, or joins the running one (one more pass follows it);
  // `done` once the passes have ended.
  void sync(std::function<void()> done = {});

  // --- reminders ---
  // Drops the confirmed local reminder; `done` gets the failure's text (empty: done).
  void forgetLocalReminder(std::function<void(const QString& error)> done = {});
  // What CyclePeriodReminder reads and records while it schedules. The
  // generation grows with each account read.
  [[nodiscard]] qint64 generation() const { return _generation; }
  // The local notification the plan asks for: whether one is wanted, its
  // moment and id, and the token that names the plan; `confirmed` once a
  // pending notification was seen for this very token.
  struct LocalReminder {
    bool wanted = false;
    std::optional<qint64> at;
    QString eventId;
    QString token;
    bool confirmed = false;
  };
  [[nodiscard]] LocalReminder localReminder() const;
  void beginReminderRefresh();
  // Stores the plan from the current prediction and options.
  void planReminder(Done done);
  enum class ReminderProblem { notScheduled, notPermitted };
  void reminderFailed(ReminderProblem problem);
  // The notification of this plan is delivered already.
  void localReminderDelivered() { _localRouteEnabled = true; }
  // Records whether the platform holds the plan's notification (`pending`);
  // `done` gets the failure's text of storing that (empty: done).
  void confirmLocalReminder(bool pending, std::function<void(const QString& error)> done);
  void endReminderRefresh(qint64 generation);
  [[nodiscard]] std::optional<QString> localReminderEventId() const;
  [[nodiscard]] QString reminderStatus() const;
  [[nodiscard]] QString reminderPlanKey() const;
  // The request the server-reminder reporter sends, or none while there is
  // nothing to report yet.
  [[nodiscard]] std::optional<Json> cloudReminderRows() const;

  static inline const QString reminderTitle = QStringLiteral("个人日历提醒");
  static inline const QString reminderBody = QStringLiteral("有一项个人记录值得留意，打开Oruvelia查看。");

 Q_SIGNALS:
  void changed();

 private:
  using Finish = std::function<void(std::optional<CycleError>)>;
  using Job = std::function<void(const QString& account, qint64 generation, Finish finish)>;
  struct Change {
    Json payload;
    bool deleted = false;
  };

  void _connectListeners();
  void _resetForAccount(const std::optional<QString>& account);
  void _notify();
  // Tells the screens, then the engine's followers, of changed rows (or of
  // rows read again or dropped for another account); with `replan`, the
  // period reminder follows (it is planned anew from the changed data).
  void _notifyStored(StoreChange::Kind kind = StoreChange::Kind::saved, bool replan = false);
  void _load(const QString& account, qint64 generation, std::function<void()> done);
  // What writes and sync passes wait for: the running load, or a load of an
  // account not loaded yet. A failed load is not tried again here (only
  // init's callers, the 重试 of the pages, do): the reminder planned after
  // every load is a write, which would load again for ever.
  void _awaitLoad(std::function<void()> done);
  void _accountChanged();
  void _syncPolicyChanged();
  [[nodiscard]] bool _stillFor(const QString& account, qint64 generation) const {
    return generation == _generation && isCurrent() && _loadedAccount == account;
  }
  // What a live period or day payload read as, kept by the load so that it
  // reads each stored row once.
  struct Decoded {
    std::optional<CyclePeriod> period;
    std::optional<CycleDay> day;
  };
  [[nodiscard]] std::optional<CycleError> _validatePayload(const Json& payload, bool deleted,
                                                           Decoded* decoded = nullptr) const;
  [[nodiscard]] std::optional<QString> _checkStoredRow(const CycleRow& row, Decoded* decoded = nullptr) const;
  [[nodiscard]] QList<QDate> _noDates() const;
  void _write(Job job, Done done);
  void _commitRows(const QString& account, qint64 generation, const QList<Change>& changes, Finish finish);
  void _commitOptions(const QString& account, qint64 generation, const CycleLocalOptions& options, Finish finish);
  void _applyRows(const QList<CycleRow>& rows);
  // Stores these rows as they are, with the options, and takes both into memory.
  void _storeRows(const QString& account, qint64 generation, const QList<CycleRow>& rows,
                  const CycleLocalOptions& options, Finish finish);

  struct SyncReceipt;
  struct SyncPass;
  using Pass = std::shared_ptr<SyncPass>;
  void _syncOnce(int retry, std::function<void()> done);
  [[nodiscard]] bool _passCurrent(const SyncPass& pass) const;
  void _syncBody(const Pass& pass, std::function<void()> end);
  void _syncPull(const Pass& pass, bool fullPull, std::function<void()> end);
  void _syncApplyPulled(const Pass& pass, QList<Json> rows, qsizetype index, std::function<void()> next,
                        std::function<void()> end);
  void _syncAfterPull(const Pass& pass, qint64 cursor, bool fullPull, std::function<void()> end);
  void _migrateReminderRule(const QString& account, qint64 generation, Finish finish);
  void _syncPushRound(const Pass& pass, int round, std::function<void()> end);
  void _syncPushAnswered(const Pass& pass, int round, const std::shared_ptr<const CycleRow>& sent,
                         const CyclePushResult& reply, std::function<void()> end);
  // Stores the receipts of accepted uploads with their rows, one commit at a time.
  void _syncWriteReceipts(const Pass& pass);
  // `then` once every receipt of the pass is stored (or staged).
  void _syncReceiptsSettled(const Pass& pass, std::function<void()> then);
  void _syncFinish(const Pass& pass, std::function<void()> end);
  void _syncFail(const Pass& pass, const QString& message, std::function<void()> end);

  void _planReminder(const QString& account, qint64 generation, Finish finish);
  // The end of a sync pass: the followers plan and schedule the period
  // reminder anew from what the pass left; `done` once they have.
  void _replanReminder(std::function<void()> done);
  [[nodiscard]] QString _localToken() const;
  [[nodiscard]] QString _reminderEventId() const;
  [[nodiscard]] bool _appNotificationsOn() const;

  Engine& _engine;
  std::unique_ptr<CycleRepository> _repository;
  QList<CycleRow> _rows;
  QHash<QString, qsizetype> _rowIndex;  // entity key → index in _rows
  CycleLocalOptions _options;
  std::optional<QString> _loadedAccount;
  qint64 _generation = 0;
  // The generation as the repository's worker sees it (the guest merge asks it).
  std::shared_ptr<std::atomic<qint64>> _sharedGeneration = std::make_shared<std::atomic<qint64>>(0);
  bool _initialized = false;
  bool _loading = false;
  std::vector<std::function<void()>> _loadWaiters;
  bool _syncing = false;
  bool _syncAgain = false;
  std::vector<std::function<void()>> _syncWaiters;
  std::optional<QString> _loadError;
  std::optional<QString> _syncError;
  std::optional<QString> _reminderError;
  std::optional<DateTime> _confirmedReminderAt;
  bool _localRouteEnabled = false;
  bool _reminderRefreshing = false;
  QList<CycleRow> _guestRows;
  OperationChain _writeChain;
  int _writesQueued = 0;  // jobs on the write chain, queued or running
  qint64 _revision = 0;
  // The periods and days read from the rows, kept until the rows change.
  qint64 _rowsRevision = 0;
  mutable std::optional<qint64> _readRevision;
  mutable QList<CyclePeriod> _periodsRead;
  mutable QList<CycleDay> _daysRead;
  void _readRows() const;
};
