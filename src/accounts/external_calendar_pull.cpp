#include "accounts/external_calendar_pull.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "accounts/event_transfer_fence.h"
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
  const quint64 startRevision = engine.get<EventTransferFence>().revision(categoryId);
  // The fence is looked up at each test: a pull that its engine's going ends stops
  // at its next test, the fence perhaps gone already.
  return [&engine, categoryId, startRevision, caller = std::move(callerShouldAbort)] {
    if (engine.closing()) return true;
    if (caller && caller()) return true;
    const auto* fence = engine.find<EventTransferFence>();
    return !fence || fence->active(categoryId) || fence->revision(categoryId) != startRevision;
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

std::optional<ExternalCalendarPull::Outcome> ExternalCalendarPull::_skipExternalPull(
    Engine& engine, const QString& label, const CalendarCategory& category, const CalendarAccount& account,
    const CalendarProvider::PullOptions& options) {
  if (!category.isEnabled) {
    logLine(label + QStringLiteral(" 日历已禁用，跳过事件拉取: ") + category.name);
    return Outcome{true, {}};
  }
  if (_shouldAbortExternalEventApply(engine, category, account, options.allowUnregisteredAccount, options.shouldAbort))
    return Outcome{};
  return std::nullopt;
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
  CalendarProvider* provider = engine.get<CalendarProviders>().find(account->type);
  // An Exchange calendar has nothing to pull: up to date, as a local one.
  if (!provider && account->type == CalendarAccountType::exchange) {
    Outcome nothing;
    nothing.upToDate = true;
    co_return nothing;
  }
  if (!provider) {
    logLine(QStringLiteral("[ExternalCalendarSync] no pull for account type ") + calendarAccountTypeName(account->type) +
            QStringLiteral(": ") + category.name);
    co_return Outcome{};
  }
  QCoro::Task<Outcome> pulled = provider->pullCalendar(
      events, category, *account, {options.allowUnregisteredAccount, options.forceRefresh, abortTest});
  co_return co_await pulled;
}
