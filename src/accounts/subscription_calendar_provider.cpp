#include "accounts/subscription_calendar_provider.h"

#include "accounts/account_sync_activity.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_subscription_pull.h"
#include "accounts/external_calendar_pull.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "net/coro.h"

#include <QPointer>

QCoro::Task<CalendarRefreshOutcome> SubscriptionCalendarProvider::listCalendars(EventManager& eventsIn,
                                                                                const CalendarAccount& accountIn, bool,
                                                                                std::function<bool()> shouldAbort) {
  const std::function<bool()> gone = goneTest();
  auto& registry = _engine.get<CalendarAccountManager>();
  // The registered object: it shows the changes made while the pulls wait.
  std::shared_ptr<const CalendarAccount> held = registry.getAccount(accountIn.id);
  if (!held) held = std::make_shared<const CalendarAccount>(accountIn);
  const CalendarAccount& account = *held;
  const QString accountId = account.id;
  auto& activity = _engine.get<AccountSyncActivity>();
  QList<std::shared_ptr<const CalendarCategory>> enabled;
  for (qsizetype i = 0; i < account.calendars.size(); ++i)
    if (account.calendars[i].isEnabled) enabled << account.calendars.shared(i);
  QPointer<EventManager> events(&eventsIn);
  QStringList failed;  // "<calendar name> <why>", one per feed that could not be read or applied
  for (const auto& calendar : std::as_const(enabled)) {
    if (gone() || !events) co_return std::nullopt;
    const CalendarCategory& c = *calendar;
    if (!registry.stillRegistered(held) ||
        ExternalCalendarPull::_shouldAbortExternalRefreshApply(_engine, account, shouldAbort, false, c.id))
      co_return std::nullopt;
    activity.setCategorySyncing(accountId, c.id, true);
    ExternalCalendarPull::Options options;
    options.account = account;
    options.shouldAbort = shouldAbort;
    QCoro::Task<ExternalCalendarPull::Outcome> pulled = ExternalCalendarPull::pullEvents(_engine, *events, c, options);
    const ExternalCalendarPull::Outcome outcome = co_await pulled;
    if (gone()) co_return std::nullopt;
    activity.setCategorySyncing(accountId, c.id, false);
    // A feed that fails keeps its calendar's events as they were and the others
    // still refresh; the run as a whole then counts as failed.
    if (!outcome.upToDate && !outcome.error.isEmpty()) failed << c.name + QLatin1Char(' ') + outcome.error;
  }
  // The views follow the store's change signal; nothing more to ask of them here.
  if (failed.isEmpty()) co_return std::nullopt;
  co_return CalendarRefreshFailure{QStringLiteral("订阅日历同步失败: ") + failed.join(QStringLiteral("; ")), {}};
}

QCoro::Task<CalendarProvider::PullOutcome> SubscriptionCalendarProvider::pullCalendar(EventManager& events,
                                                                                      const CalendarCategory& categoryIn,
                                                                                      const CalendarAccount& accountIn,
                                                                                      PullOptions options) {
  const CalendarCategory category = categoryIn;
  const CalendarAccount account = accountIn;
  if (const auto skipped = ExternalCalendarPull::_skipExternalPull(_engine, QStringLiteral("订阅"), category, account, options))
    co_return *skipped;
  CalendarSubscriptionPull::Options pull;
  pull.account = account;
  pull.shouldAbort = options.shouldAbort;
  QPointer<EventManager> store(&events);
  Engine& engine = _engine;
  net::Await<CalendarSubscriptionPull::Result> pulled(
      [&engine, store, category, pull](std::function<void(CalendarSubscriptionPull::Result)> answer) {
        if (!store) return answer({});
        CalendarSubscriptionPull::handleSubscriptionListEvent(engine, *store, category, pull, store.data(), answer);
      });
  const CalendarSubscriptionPull::Result result = co_await pulled;
  co_return PullOutcome{result.ok, result.ok ? QString() : result.error};
}

QCoro::Task<CalendarProvider::WriteResult> SubscriptionCalendarProvider::write(WriteRequest) {
  // A feed takes no writes: a change queued by an older version is finished.
  co_return WriteResult::unrouted();
}

QCoro::Task<> SubscriptionCalendarProvider::forget(const CalendarAccount& account, QSet<QString> calendarIds,
                                                   std::optional<QString> calendarId) {
  QCoro::Task<> forgetting = forgetQueuedWork(_engine, account.id, std::move(calendarIds), std::move(calendarId), goneTest());
  co_await forgetting;
}
