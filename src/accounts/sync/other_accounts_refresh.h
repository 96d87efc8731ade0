#pragma once

#include "time/date_time.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

class Engine;
class SyncQueueManager;
class SyncRunner;

// The refresh of the other calendar accounts beside the app's cloud: the
// desktop's calendar, the CalDAV, Google, Outlook and subscription accounts,
// as part of full syncs and on their own schedule, and the short-delayed
// refresh of an account after one of its calendars was switched on. It
// follows the sync queue's generations: work the queue invalidates (a
// sign-out, a session that expired) ends here too. One per main engine
// (engine.get<OtherAccountsRefresh>()).
class OtherAccountsRefresh final : public QObject {
  Q_OBJECT

 public:
  explicit OtherAccountsRefresh(Engine& engine);
  ~OtherAccountsRefresh() override;

  // The timers' intervals; tests shorten them.
  struct Timings {
    int externalEnableRefreshMs = 2'000;  // after a calendar of an account was switched on
    int systemRefreshThrottleMs = 10'000;
  };
  void setTimings(const Timings& timings) { _timings = timings; }
  [[nodiscard]] const Timings& timings() const { return _timings; }

  // Refreshes the desktop's calendar unless one runs or began less than 10 s
  // ago; true when a refresh completed.
  QCoro::Task<bool> refreshSystemCalendars(QString reason);
  // Refreshes every CalDAV, Google, Outlook and subscription account in
  // registry order; a second call joins the running one.
  QCoro::Task<> pullOtherAccounts();
  [[nodiscard]] bool pullingOtherAccounts() const { return _pullingOtherAccounts; }
  // The periodic refresh of the external accounts, which the full syncs do
  // while the background sync runs and this does otherwise (signed out, the
  // cloud switched off): reading them needs no account of ours.
  void refreshExternalAccountsOnSchedule();
  // A calendar of a CalDAV, Google or Outlook account was switched on: the
  // account refreshes shortly, once for calendars switched on together.
  void scheduleExternalAccountEnableRefresh(const QString& accountId, const QString& categoryId);
  // Without a calendar: every pending one of the account.
  void cancelExternalAccountEnableRefresh(const QString& accountId,
                                          const std::optional<QString>& categoryId = std::nullopt);
  [[nodiscard]] bool hasPendingExternalEnableRefresh(const QString& accountId) const {
    return _externalEnableRefreshTimers.contains(accountId);
  }

 Q_SIGNALS:
  void otherAccountsFinished();

 private:
  // The queue's work went stale: what runs here is dropped and its waiters go on.
  void _invalidate();
  // `followCloudSync`: skipped while cloud sync is off, stopped when its settings change.
  QCoro::Task<> _pullOtherAccounts(bool followCloudSync);
  void _startExternalEnableRefreshTimer(const QString& accountId);
  void _runExternalAccountEnableRefresh(const QString& accountId);

  Engine& _engine;
  SyncQueueManager& _sync;
  SyncRunner& _runner;
  Timings _timings;
  bool _pullingOtherAccounts = false;
  bool _systemRefreshRunning = false;
  std::optional<DateTime> _systemRefreshStartedAt;
  QHash<QString, QTimer*> _externalEnableRefreshTimers;  // children of this
  QHash<QString, QSet<QString>> _externalEnablePendingCategories;
};
