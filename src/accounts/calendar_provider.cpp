#include "accounts/calendar_provider.h"

#include "accounts/calendar_account_ports.h"
#include "engine/engine.h"
#include "net/coro.h"

void CalendarProviders::add(std::shared_ptr<CalendarProvider> provider) {
  if (!provider) return;
  const CalendarAccountType type = provider->kind();
  _providers[type] = std::move(provider);
}

CalendarProvider* CalendarProviders::find(CalendarAccountType type) const {
  const auto it = _providers.find(type);
  return it == _providers.end() ? nullptr : it->second.get();
}

QCoro::Task<> CalendarProvider::forgetQueuedWork(Engine& engine, QString accountId, QSet<QString> calendarIds,
                                                 std::optional<QString> calendarId, std::function<bool()> gone) {
  const auto queue = [&engine] { return engine.get<CalendarAccountPorts>().syncQueue.get(); };
  CategorySyncQueue* waiting = queue();
  if (!waiting) co_return;
  if (calendarId) calendarIds = {*calendarId};
  if (!calendarIds.isEmpty()) {
    net::Await<bool> cancelled([waiting, accountId, calendarIds](std::function<void(bool)> answer) {
      waiting->cancelCalendarSyncTasks(accountId, calendarIds, [answer] { answer(true); });
    });
    co_await cancelled;
    if (gone()) co_return;
  }
  if (CategorySyncQueue* again = queue()) again->cancelExternalAccountEnableRefresh(accountId, calendarId);
}

QCoro::Task<CalendarProvider::TransferReply> CalendarProvider::sendTransferRequest(TransferRequest) {
  co_return TransferReply::refused(TransferReply::Refusal::state, QStringLiteral("此账号当前不支持安全迁移日程"));
}

QCoro::Task<CalendarProvider::ServerCopy> CalendarProvider::readServerCopy(CalendarEvent,
                                                                           std::shared_ptr<const CalendarAccount>,
                                                                           CalendarCategory) {
  co_return ServerCopy{.error = QStringLiteral("此类日历无法读取服务器版本")};
}

std::shared_ptr<EventTransferProvider> CalendarProvider::transferCalendar(const CalendarAccount&, const CalendarCategory&,
                                                                          std::function<bool()>) {
  return nullptr;
}

bool CalendarProvider::plainServiceReminder(const EventReminder& r) {
  const qint64 micros = r.trigger.offset.count();
  return r.trigger.type == ReminderTriggerType::beforeStart && micros % 60'000'000 == 0 && !r.continuous &&
         !r.repeatCount && !r.repeatInterval && r.description.value_or(QString()).isEmpty();
}
