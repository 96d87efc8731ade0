// The write-back of events to the calendars of other accounts, through the
// provider of the account's kind. What the remote side assigns (ids, entity
// tags) is stored into the event as it stands in the store now, so an edit made
// while the request was out is kept.
#include "accounts/sync/calendar_write_back.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_provider.h"
#include "accounts/calendar_write_holds.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/push/event_push_store.h"
#include "sync/transport/server_sync_client.h"
#include "utils/log.h"

#include <QPointer>

QCoro::Task<SyncOutcome> writeBackEvent(Engine& engine, SyncOperationType operation, CalendarEvent& event,
                                        std::shared_ptr<const CalendarAccount> account, CalendarCategory category) {
  QPointer<SyncQueueManager> self(&engine.get<SyncQueueManager>());
  const QString what = operation == SyncOperationType::create   ? QStringLiteral("同步创建事件: ")
                       : operation == SyncOperationType::update ? QStringLiteral("同步更新事件: ")
                                                                : QStringLiteral("同步删除事件: ");
  logLine(what + event.id + u' ' + event.title);
  const auto unrouted = [&event, &account] {
    // No route reaches such a calendar: retrying would fail the same way for ever.
    logLine(QStringLiteral("[Queue] skip event write-back without a route: ") + calendarAccountTypeName(account->type) +
            u' ' + event.id);
    return SyncOutcome::success();
  };
  CalendarProvider* provider = engine.get<CalendarProviders>().find(account->type);
  if (!provider) co_return unrouted();
  const CalendarProvider::Operation change = operation == SyncOperationType::create   ? CalendarProvider::Operation::create
                                             : operation == SyncOperationType::update ? CalendarProvider::Operation::update
                                                                                      : CalendarProvider::Operation::remove;
  QCoro::Task<CalendarProvider::WriteResult> writing = provider->write({change, event, account, category});
  const CalendarProvider::WriteResult written = co_await writing;
  if (!self || written.stale) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  if (!written.routed) co_return unrouted();
  switch (written.outcome) {
    case WriteOutcome::ok: {
      if (written.assigned) {
        QCoro::Task<> storing = eventPushStoreIdentity(engine, event);
        co_await storing;
      }
      co_return SyncOutcome::success();
    }
    case WriteOutcome::conflict: co_return SyncOutcome::conflicted(written.error);
    case WriteOutcome::auth:
      // The account's other writes wait for a new password or the user's retry.
      engine.get<CalendarWriteHolds>().hold(account->id);
      break;
    // The same write would be refused again: it waits for the user.
    case WriteOutcome::invalid: co_return SyncOutcome::refusedAsSuch(written.error);
    case WriteOutcome::retryLater:
    case WriteOutcome::gone: break;
  }
  SyncOutcome failed = SyncOutcome::failure(written.error);
  failed.retryAfter = written.retryAfter;
  co_return failed;
}
