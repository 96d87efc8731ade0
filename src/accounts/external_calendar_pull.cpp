#include "accounts/external_calendar_pull.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_subscription_pull.h"
#include "calendar/event/event_manager.h"
#include "accounts/event_transfer_fence.h"
#include "accounts/external_calendar_kinds.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"

#include <QPointer>

QCoro::Task<QString> ExternalCalendarPull::applyPulledChanges(QPointer<EventManager> events,
                                                             const QStringList& deletedIdsIn,
                                                             const QList<EventPtr>& creationsIn,
                                                             const QList<EventPtr>& updatesIn) {
  const QStringList deletedIds = deletedIdsIn;
  const QList<EventPtr> creations = creationsIn, updates = updatesIn;
  if (deletedIds.isEmpty() && creations.isEmpty() && updates.isEmpty()) co_return QString();
  net::Await<QString> applied([events, deletedIds, creations, updates](std::function<void(QString)> answer) {
    if (!events) return answer(QStringLiteral("event store gone"));
    events->applyExternalCalendarChanges(deletedIds, creations, updates, [answer](const QString& e) { answer(e); });
  });
  // The server's reminder set follows the store's announcement of the change.
  co_return co_await applied;
}

std::function<bool()> ExternalCalendarPull::pullAbortTest(Engine& engine, const QString& categoryId,
                                                          std::function<bool()> callerShouldAbort) {
  auto& fence = engine.get<EventTransferFence>();
  const quint64 startRevision = fence.revision(categoryId);
  return [&fence, categoryId, startRevision, caller = std::move(callerShouldAbort)] {
    if (caller && caller()) return true;
    return fence.active(categoryId) || fence.revision(categoryId) != startRevision;
  };
}

bool ExternalCalendarPull::_shouldAbortExternalEventApply(Engine& engine, const CalendarCategory& category,
                                                          const CalendarAccount& account,
                                                          bool allowUnregisteredAccount,
                                                          const std::function<bool()>& shouldAbort) {
  if (shouldAbort && shouldAbort()) return true;  // the caller asked: nothing printed
  const auto& registry = engine.get<CalendarAccountManager>();
  const bool skip = registry.isAccountDeleting(account.id) ||
                    (!allowUnregisteredAccount && registry.shouldAbortExternalCategoryApply(account.id, category.id));
  if (skip)
    logLine(QStringLiteral("[ExternalCalendarSync] skip event apply account=") + account.id + QStringLiteral(" category=") +
            category.id + QStringLiteral(": category removed or account deleting"));
  return skip;
}

bool ExternalCalendarPull::_shouldAbortExternalRefreshApply(Engine& engine, const CalendarAccount& account,
                                                            const std::function<bool()>& shouldAbort,
                                                            bool allowUnregisteredAccount,
                                                            const std::optional<QString>& categoryId) {
  if (shouldAbort && shouldAbort()) return true;
  const auto& registry = engine.get<CalendarAccountManager>();
  if (registry.isAccountDeleting(account.id) || (!allowUnregisteredAccount && !registry.containsAccount(account.id))) {
    logLine(QStringLiteral("[ExternalCalendarSync] skip apply account=") + account.id +
            QStringLiteral(": account removed or deleting"));
    return true;
  }
  if (!categoryId || allowUnregisteredAccount) return false;
  if (!registry.shouldAbortExternalCategoryApply(account.id, *categoryId)) return false;
  logLine(QStringLiteral("[ExternalCalendarSync] skip apply account=") + account.id + QStringLiteral(" category=") +
          *categoryId + QStringLiteral(": category removed or account deleting"));
  return true;
}

QCoro::Task<bool> ExternalCalendarPull::listEvents(Engine& engine, EventManager& events,
                                                   const CalendarCategory& categoryIn, Options optionsIn) {
  QCoro::Task<Outcome> pulling = pullEvents(engine, events, categoryIn, std::move(optionsIn));
  co_return (co_await pulling).upToDate;
}

QCoro::Task<ExternalCalendarPull::Outcome> ExternalCalendarPull::pullEvents(Engine& engine, EventManager& events,
                                                                           const CalendarCategory& categoryIn,
                                                                           Options optionsIn) {
  // Copied before the first wait: the caller's values may go meanwhile.
  const CalendarCategory category = categoryIn;
  const Options options = std::move(optionsIn);
  const std::function<bool()> abortTest = pullAbortTest(engine, category.id, options.shouldAbort);
  if (abortTest()) co_return Outcome{};
  std::optional<CalendarAccount> account = options.account;
  if (!account)
    if (const auto registered = engine.get<CalendarAccountManager>().getAccount(category.accountId))
      account = *registered;
  if (!account) {
    logLine(QStringLiteral("未找到账户: ") + category.accountId);
    co_return Outcome{};
  }
  QString label;
  switch (account->type) {
    case CalendarAccountType::caldav: label = QStringLiteral("CalDAV"); break;
    case CalendarAccountType::google: label = QStringLiteral("Google"); break;
    case CalendarAccountType::outlook: label = QStringLiteral("Outlook"); break;
    case CalendarAccountType::subscription: label = QStringLiteral("订阅"); break;
    default: break;
  }
  if (!label.isEmpty()) {
    if (!category.isEnabled) {
      logLine(label + QStringLiteral(" 日历已禁用，跳过事件拉取: ") + category.name);
      co_return Outcome{true, {}};
    }
    if (_shouldAbortExternalEventApply(engine, category, *account, options.allowUnregisteredAccount, abortTest))
      co_return Outcome{};
  }
  switch (account->type) {
    case CalendarAccountType::subscription: {
      CalendarSubscriptionPull::Options pull;
      pull.account = *account;
      pull.shouldAbort = abortTest;
      QPointer<EventManager> store(&events);
      net::Await<CalendarSubscriptionPull::Result> pulled(
          [&engine, store, category, pull](std::function<void(CalendarSubscriptionPull::Result)> answer) {
            if (!store) return answer({});
            CalendarSubscriptionPull::handleSubscriptionListEvent(engine, *store, category, pull, store.data(), answer);
          });
      const CalendarSubscriptionPull::Result result = co_await pulled;
      co_return Outcome{result.ok, result.ok ? QString() : result.error};
    }
    case CalendarAccountType::local:
    case CalendarAccountType::exchange: co_return Outcome{true, {}};
    case CalendarAccountType::caldav:
    case CalendarAccountType::google:
    case CalendarAccountType::outlook:
    case CalendarAccountType::system:
      if (const ExternalCalendarKinds::Kind* kind = engine.get<ExternalCalendarKinds>().kind(account->type);
          kind && kind->listEvents) {
        QCoro::Task<bool> pulled = kind->listEvents(events, category, *account, options.allowUnregisteredAccount,
                                                    options.forceRefresh, abortTest);
        co_return Outcome{co_await pulled, {}};
      }
      // No client of this kind in this engine.
      logLine(QStringLiteral("[ExternalCalendarSync] no pull for account type ") + calendarAccountTypeName(account->type) +
              QStringLiteral(": ") + category.name);
      co_return Outcome{};
  }
  co_return Outcome{};
}
