#include "accounts/calendar_account_refresh.h"

#include "accounts/account_sync_activity.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "accounts/calendar_provider.h"
#include "accounts/external_calendar_pull.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "net/coro.h"
#include "utils/log.h"

#include <QPointer>

CalendarAccountRefresh::CalendarAccountRefresh(Engine& engine) : _engine(engine) {
  _every.setInterval(refreshIntervalMs);
  connect(&_every, &QTimer::timeout, this, &CalendarAccountRefresh::refreshSubscriptions);
}

void CalendarAccountRefresh::start() {
  if (_started) return;
  _started = true;
  QTimer::singleShot(firstRefreshMs, this, [this] {
    refreshSubscriptions();
    _every.start();
  });
}

void CalendarAccountRefresh::refreshSubscriptions() {
  if (scheduledRefresh) return scheduledRefresh();
  const auto& providers = _engine.get<CalendarProviders>();
  for (const CalendarAccount& a : _engine.get<CalendarAccountManager>().accounts())
    if (const CalendarProvider* provider = providers.find(a.type); provider && provider->refreshesOnTimer())
      (void)listCalendars(a.id);
}

QCoro::Task<CalendarRefreshOutcome> CalendarAccountRefresh::listCalendars(QString accountId, bool forceRefresh,
                                                                          std::function<bool()> shouldAbort) {
  const QPointer<CalendarAccountRefresh> self(this);
  if (auto running = _calendarRefreshes.value(accountId)) {
    // One run per account: this request waits for the running one and shares its end.
    net::Await<CalendarRefreshOutcome> ended([running](std::function<void(CalendarRefreshOutcome)> answer) {
      running->waiting.push_back(std::move(answer));
    });
    co_return co_await ended;
  }
  auto run = std::make_shared<Run>();
  _calendarRefreshes.insert(accountId, run);
  std::optional<WidgetUpdateHold> widgets(std::in_place, _engine);  // one widget update, after the run
  QCoro::Task<CalendarRefreshOutcome> work = runAccount(accountId, forceRefresh, std::move(shouldAbort));
  const CalendarRefreshOutcome outcome = co_await work;
  if (!self) co_return outcome;
  widgets.reset();
  // Once here, whoever asked (the timer, the sync engine, a screen) may only drop it.
  if (outcome) logLine(QStringLiteral("[ExternalCalendarSync] refresh failed account=") + accountId + QStringLiteral(": ") + outcome->error);
  if (_calendarRefreshes.value(accountId) == run) _calendarRefreshes.remove(accountId);
  for (auto& answer : std::exchange(run->waiting, {})) answer(outcome);
  Q_EMIT refreshed(accountId);
  co_return outcome;
}

QCoro::Task<CalendarRefreshOutcome> CalendarAccountRefresh::runAccount(QString accountId, bool forceRefresh,
                                                                       std::function<bool()> shouldAbort) {
  const QPointer<CalendarAccountRefresh> self(this);
  auto& registry = _engine.get<CalendarAccountManager>();
  // The registered object: it shows the changes made while the pulls wait.
  const std::shared_ptr<const CalendarAccount> held = registry.getAccount(accountId);
  if (!held) co_return std::nullopt;
  const CalendarAccount& account = *held;
  if (ExternalCalendarPull::_shouldAbortExternalRefreshApply(_engine, account, shouldAbort)) co_return std::nullopt;
  _engine.get<AccountSyncActivity>().setAccountSyncing(accountId, true);
  // Looked up as the run ends: a run the engine's going ends may outlive the activity.
  const net::ScopeExit notSyncing([self, engine = &_engine, accountId] {
    if (!self) return;
    if (auto* activity = engine->find<AccountSyncActivity>()) activity->setAccountSyncing(accountId, false);
  });
  CalendarProvider* provider = _engine.get<CalendarProviders>().find(account.type);
  if (!provider) {
    logLine(QStringLiteral("[ExternalCalendarSync] no listing for account type ") +
            calendarAccountTypeName(account.type) + QStringLiteral(": ") + accountId);
    co_return std::nullopt;
  }
  QCoro::Task<CalendarRefreshOutcome> listing =
      provider->listCalendars(_engine.get<EventManager>(), account, forceRefresh, shouldAbort);
  co_return co_await listing;
}
