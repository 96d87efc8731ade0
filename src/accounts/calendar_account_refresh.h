#pragma once

#include "accounts/calendar_refresh_outcome.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class Engine;

// Refreshes external accounts: one run per account at a time (a second
// request waits for the running one), the account marked as syncing meanwhile.
// Subscriptions and the desktop calendar refresh 2 s after start-up and every 15
// minutes, whether or not anyone is signed in to the app's cloud: reading a feed
// or the desktop's store needs no account of ours.
class CalendarAccountRefresh final : public QObject {
  Q_OBJECT

 public:
  static constexpr int firstRefreshMs = 2000;
  static constexpr int refreshIntervalMs = 900 * 1000;

  explicit CalendarAccountRefresh(Engine& engine);

  // Starts the timer: the first refresh after `firstRefreshMs`, then every `refreshIntervalMs`.
  void start();
  [[nodiscard]] bool isStarted() const { return _started; }

  // Brings the account's calendars and their events up to date; a failure of
  // the run reaches every caller that waited for it.
  QCoro::Task<CalendarRefreshOutcome> listCalendars(QString accountId, bool forceRefresh = false,
                                                    std::function<bool()> shouldAbort = {});
  // Every subscription account and the desktop calendar, each on its own run;
  // with `scheduledRefresh` set, that instead (the sync engine's refresh of
  // every external account).
  void refreshSubscriptions();
  std::function<void()> scheduledRefresh;
  [[nodiscard]] bool isRefreshing(const QString& accountId) const { return _calendarRefreshes.contains(accountId); }

 Q_SIGNALS:
  // A run of the account ended (also a stopped or failed one).
  void refreshed(const QString& accountId);

 private:
  struct Run {
    std::vector<std::function<void(CalendarRefreshOutcome)>> waiting;
  };
  QCoro::Task<CalendarRefreshOutcome> runAccount(QString accountId, bool forceRefresh, std::function<bool()> shouldAbort);

  Engine& _engine;
  QHash<QString, std::shared_ptr<Run>> _calendarRefreshes;
  QTimer _every;
  bool _started = false;
};
