#include "accounts/sync/other_accounts_refresh.h"

#include "accounts/account_sync_activity.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "accounts/calendar_provider.h"
#include "accounts/kinds/calendar_kind_facts.h"
#include "calendar/event/calendar_registry.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "net/coro.h"
#include "settings/settings_manager.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_runner.h"
#include "utils/log.h"

#include <QPointer>

namespace {

bool otherAccountsPulled(Engine& engine, CalendarAccountType type) {
  const CalendarProvider* provider = engine.get<CalendarProviders>().find(type);
  return provider && provider->refreshesWithSync();
}

bool otherAccountsEnableRefreshed(Engine& engine, CalendarAccountType type) {
  const CalendarProvider* provider = engine.get<CalendarProviders>().find(type);
  return provider && provider->refreshesOnEnable();
}

}  // namespace

// The runner first: a stale pull ends there before what runs here is dropped.
OtherAccountsRefresh::OtherAccountsRefresh(Engine& engine)
    : _engine(engine), _sync(engine.get<SyncQueueManager>()), _runner(engine.get<SyncRunner>()) {
  connect(&_sync, &SyncQueueManager::activeWorkInvalidated, this, &OtherAccountsRefresh::_invalidate);
}

OtherAccountsRefresh::~OtherAccountsRefresh() = default;

void OtherAccountsRefresh::_invalidate() {
  _systemRefreshRunning = false;
  qDeleteAll(std::exchange(_externalEnableRefreshTimers, {}));
  _externalEnablePendingCategories.clear();
  // Waiters of a pull that no longer counts go on at once.
  if (std::exchange(_pullingOtherAccounts, false)) Q_EMIT otherAccountsFinished();
}

QCoro::Task<bool> OtherAccountsRefresh::refreshSystemCalendars(QString reason) {
  QPointer<OtherAccountsRefresh> self(this);
  if (!_sync.initialized()) co_return false;
  std::optional<QString> accountId;
  for (const CalendarAccount& a : _engine.get<CalendarAccountManager>().accounts()) {
    if (!calendarKindFacts(a.type).desktopStore) continue;
    for (const auto& c : a.calendars)
      if (c.isEnabled) accountId = a.id;
    if (accountId) break;
  }
  if (!accountId) co_return false;
  if (_systemRefreshRunning) {
    logLine(QStringLiteral("[SystemCalendar] skip refresh(") + reason + QStringLiteral("): already running"));
    co_return false;
  }
  const DateTime now = _sync.now();
  if (_systemRefreshStartedAt && _systemRefreshStartedAt->durationTo(now).count() < qint64(_timings.systemRefreshThrottleMs) * 1000) {
    logLine(QStringLiteral("[SystemCalendar] skip refresh(") + reason + QStringLiteral("): throttled"));
    co_return false;
  }
  _systemRefreshRunning = true;
  _systemRefreshStartedAt = now;
  const qint64 generation = _sync.syncGeneration();
  logLine(QStringLiteral("[SystemCalendar] refresh start: ") + reason);
  QCoro::Task<CalendarRefreshOutcome> refreshing = _engine.get<CalendarAccountRefresh>().listCalendars(
      *accountId, false, [self, generation] { return !self || self->_sync.syncGeneration() != generation; });
  const CalendarRefreshOutcome failed = co_await refreshing;
  if (!self) co_return false;
  _systemRefreshRunning = false;
  if (generation != _sync.syncGeneration()) co_return false;
  if (failed) {
    logLine(QStringLiteral("[SystemCalendar] refresh failed: ") + reason + u' ' + failed->error);
    co_return false;
  }
  logLine(QStringLiteral("[SystemCalendar] refresh complete: ") + reason);
  co_return true;
}

QCoro::Task<> OtherAccountsRefresh::pullOtherAccounts() {
  QPointer<OtherAccountsRefresh> self(this);
  auto* widgets = _engine.find<WidgetManager>();
  if (!widgets) {
    QCoro::Task<> pulling = _pullOtherAccounts(true);
    co_await pulling;
    co_return;
  }
  // The desktop widgets refresh once, after the last account.
  net::Await<bool> batched([self, widgets](std::function<void(bool)> answer) {
    widgets->runBatchedWidgetUpdates([self, answer](std::function<void(const QString&)> finished) {
      if (!self) {
        finished({});
        return answer(true);
      }
      self->_pullOtherAccounts(true).then([finished, answer] {
        finished({});
        answer(true);
      });
    });
  });
  co_await batched;
}

void OtherAccountsRefresh::refreshExternalAccountsOnSchedule() {
  // While the background sync runs, its full syncs pull these accounts.
  if (_sync.initialized() && _runner.backgroundPullActive()) return;
  refreshSystemCalendars(QStringLiteral("timer")).then([](bool) {});
  // Signed out, or the cloud switched off: reading these accounts needs no account of ours.
  _pullOtherAccounts(false).then([] {});
}

QCoro::Task<> OtherAccountsRefresh::_pullOtherAccounts(bool followCloudSync) {
  QPointer<OtherAccountsRefresh> self(this);
  auto& settings = _engine.get<SettingsManager>();
  if (followCloudSync && _sync.skipCloudSync()) {
    logLine(QStringLiteral("pullOtherAccounts skipped: 云同步已禁用"));
    co_return;
  }
  if (_pullingOtherAccounts) {
    net::Await<bool> finished([this](std::function<void(bool)> answer) {
      connect(this, &OtherAccountsRefresh::otherAccountsFinished, this, [answer] { answer(true); },
              Qt::SingleShotConnection);
    });
    co_await finished;
    co_return;
  }
  _pullingOtherAccounts = true;
  const qint64 generation = _sync.syncGeneration();
  const qint64 revision = settings.cloudSyncRevision();
  _sync.notifyChanged();
  // However it ends (an exception that escapes a refresh too), a pull of this
  // generation lets its waiters go and the next one start.
  net::ScopeExit finished([self, generation] {
    if (!self || generation != self->_sync.syncGeneration() || !self->_pullingOtherAccounts) return;
    self->_pullingOtherAccounts = false;
    Q_EMIT self->otherAccountsFinished();
    self->_sync.notifyChanged();
  });
  const std::function<bool()> shouldAbortPull = [self, generation, revision, followCloudSync] {
    if (!self || self->_sync.syncGeneration() != generation) return true;
    return followCloudSync &&
           (self->_sync.skipCloudSync() || self->_engine.get<SettingsManager>().cloudSyncRevision() != revision);
  };
  struct Listed {
    QString id, name;
    CalendarAccountType type;
  };
  QList<Listed> accounts;
  for (const CalendarAccount& a : _engine.get<CalendarAccountManager>().accounts())
    accounts.append({a.id, a.displayName, a.type});
  auto& refresh = _engine.get<CalendarAccountRefresh>();
  bool stopped = false;
  for (const Listed& account : std::as_const(accounts)) {
    if (shouldAbortPull()) {
      stopped = true;
      break;
    }
    if (!otherAccountsPulled(_engine, account.type)) continue;
    QCoro::Task<CalendarRefreshOutcome> refreshing = refresh.listCalendars(account.id, true, shouldAbortPull);
    const CalendarRefreshOutcome failed = co_await refreshing;
    if (!self) co_return;
    if (failed) logLine(QStringLiteral("定时拉取账号失败: ") + account.name + u' ' + failed->error);
  }
  if (!self || generation != _sync.syncGeneration()) co_return;  // invalidated: the waiters went on already
  // The store announced every change the pulls made; the views follow it.
  if (!stopped && !shouldAbortPull()) _runner.bookPullTime(_sync.now());
}

void OtherAccountsRefresh::scheduleExternalAccountEnableRefresh(const QString& accountId, const QString& categoryId) {
  const auto account = _engine.get<CalendarAccountManager>().getAccount(accountId);
  if (!account || !otherAccountsEnableRefreshed(_engine, account->type)) return;
  _externalEnablePendingCategories[accountId].insert(categoryId);
  _startExternalEnableRefreshTimer(accountId);
}

void OtherAccountsRefresh::cancelExternalAccountEnableRefresh(const QString& accountId,
                                                          const std::optional<QString>& categoryId) {
  auto pending = _externalEnablePendingCategories.find(accountId);
  if (pending != _externalEnablePendingCategories.end()) {
    if (categoryId) pending->remove(*categoryId);
    else pending->clear();
    if (!pending->isEmpty()) return;
    _externalEnablePendingCategories.erase(pending);
  }
  if (QTimer* timer = _externalEnableRefreshTimers.take(accountId)) delete timer;
}

void OtherAccountsRefresh::_startExternalEnableRefreshTimer(const QString& accountId) {
  QTimer*& timer = _externalEnableRefreshTimers[accountId];
  if (!timer) {
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, accountId] { _runExternalAccountEnableRefresh(accountId); });
  }
  timer->start(_timings.externalEnableRefreshMs);
}

void OtherAccountsRefresh::_runExternalAccountEnableRefresh(const QString& accountId) {
  if (QTimer* timer = _externalEnableRefreshTimers.take(accountId)) timer->deleteLater();
  const QSet<QString> pending = _externalEnablePendingCategories.take(accountId);
  const auto account = _engine.get<CalendarAccountManager>().getAccount(accountId);
  if (pending.isEmpty() || !account || !otherAccountsEnableRefreshed(_engine, account->type)) return;
  const bool anyEnabled = std::any_of(account->calendars.begin(), account->calendars.end(),
                                      [&](const CalendarCategory& c) { return c.isEnabled && pending.contains(c.id); });
  if (!anyEnabled) {
    logLine(QStringLiteral("[ExternalEnableRefresh] skip account=") + accountId +
            QStringLiteral(": no pending enabled categories"));
    return;
  }
  auto& refresh = _engine.get<CalendarAccountRefresh>();
  if (_runner.pulling() || _pullingOtherAccounts || refresh.isRefreshing(accountId) ||
      _engine.get<AccountSyncActivity>().isAccountSyncing(accountId)) {
    logLine(QStringLiteral("[ExternalEnableRefresh] reschedule account=") + accountId +
            QStringLiteral(": sync already running"));
    _externalEnablePendingCategories[accountId].unite(pending);
    _startExternalEnableRefreshTimer(accountId);
    return;
  }
  logLine(QStringLiteral("[ExternalEnableRefresh] refresh account=") + account->displayName +
          QStringLiteral(" pendingCategories=") + QString::number(pending.size()));
  QPointer<OtherAccountsRefresh> self(this);
  const qint64 generation = _sync.syncGeneration();
  refresh.listCalendars(accountId, true, [self, generation] {
    return !self || !self->_sync.isSyncGenerationActive(generation, true);
  }).then([name = account->displayName](const CalendarRefreshOutcome& failed) {
    if (failed)
      logLine(QStringLiteral("[ExternalEnableRefresh] refresh failed account=") + name + u' ' + failed->error + u'\n');
  });
}
