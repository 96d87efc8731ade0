#include "accounts/outlook/outlook_calendar_provider.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/event_write_back.h"
#include "accounts/external_calendar_pull.h"
#include "accounts/outlook/calendar_outlook_pull.h"
#include "accounts/outlook/outlook_client.h"
#include "accounts/outlook/outlook_event_transfer.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "time/time_zone_helper.h"
#include "utils/log.h"

namespace {

bool outlookIsInteger(const QString& text) {
  bool ok = false;
  (void)text.toLongLong(&ok);
  return ok;
}

// An Outlook (Graph) id: not empty and not a number (the app cloud's ids are).
QString outlookEventId(const CalendarEvent& event) {
  const QString uid = event.icsUid();
  if (!uid.isEmpty() && !outlookIsInteger(uid)) return uid;
  const QString remote = event.remoteId;
  if (!remote.isEmpty() && !outlookIsInteger(remote)) return remote;
  return {};
}

}  // namespace

QCoro::Task<CalendarRefreshOutcome> OutlookCalendarProvider::listCalendars(EventManager& events,
                                                                           const CalendarAccount& account, bool,
                                                                           std::function<bool()> shouldAbort) {
  return CalendarOutlookPull::refreshAccount(_engine, events, account, std::move(shouldAbort));
}

QCoro::Task<CalendarProvider::PullOutcome> OutlookCalendarProvider::pullCalendar(EventManager& events,
                                                                                 const CalendarCategory& categoryIn,
                                                                                 const CalendarAccount& accountIn,
                                                                                 PullOptions options) {
  const CalendarCategory category = categoryIn;
  const CalendarAccount account = accountIn;
  if (const auto skipped = ExternalCalendarPull::_skipExternalPull(_engine, QStringLiteral("Outlook"), category, account, options))
    co_return *skipped;
  // The registered object, whose tokens a refresh during the pull renews.
  std::shared_ptr<const CalendarAccount> held = _engine.get<CalendarAccountManager>().getAccount(account.id);
  if (!held) held = std::make_shared<const CalendarAccount>(account);
  QCoro::Task<bool> pulled =
      CalendarOutlookPull::handleOutlookListEvent(_engine, events, category, held, options.shouldAbort);
  const bool upToDate = co_await pulled;
  co_return PullOutcome{upToDate, {}};
}

QCoro::Task<CalendarProvider::WriteResult> OutlookCalendarProvider::write(WriteRequest request) {
  if (!_engine.get<EventWriteBack>().outlook) co_return WriteResult::unrouted();
  QCoro::Task<WriteResult> writing = request.operation == Operation::create
                                         ? _create(request.event, request.account, request.category)
                                     : request.operation == Operation::update
                                         ? _update(request.event, request.account, request.category)
                                         : _delete(request.event, request.account);
  co_return co_await writing;
}

QCoro::Task<CalendarProvider::WriteResult> OutlookCalendarProvider::_create(CalendarEvent& event,
                                                                           std::shared_ptr<const CalendarAccount> account,
                                                                           CalendarCategory category) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<OutlookEventWriter> outlook = _engine.get<EventWriteBack>().outlook;
  if (const std::optional<QString> problem = CalendarEvent::outlookRecurrenceProblem(event))
    co_return WriteResult::failed(WriteOutcome::invalid, *problem);
  const Json body = CalendarEvent::calendarEvent2Outlook(event, _engine.get<TimeZoneHelper>().getLocalTimezone(),
                                                         DateTime::now(_engine.clock()));
  QCoro::Task<OutlookEventWriter::Written> creating =
      outlook->createEvent(account, CalendarAccountManager::remoteCalendarId(category), body);
  const OutlookEventWriter::Written written = co_await creating;
  if (gone()) co_return WriteResult::stopped();
  if (!written.resource) {
    logLine(QStringLiteral("Failed to sync to Outlook: ") + event.title);
    co_return WriteResult::failed(WriteOutcome::retryLater, written.error.value_or(QString()));
  }
  const QString id = writeBackResourceText(*written.resource, "id");
  const QString changeKey = writeBackResourceText(*written.resource, "changeKey");
  logLine(QStringLiteral("[同步到Outlook] 新建事件返回 id: ") + id + QStringLiteral(" changeKey: ") + changeKey);
  if (id.isEmpty()) co_return WriteResult::failed(WriteOutcome::invalid, QStringLiteral("Outlook 未返回日程 ID"));
  event.remoteId = id;
  event.setIcsUid(id);
  event.setEtag(changeKey);
  logLine(QStringLiteral("[同步到Outlook] 本地事件 id: ") + event.id + QStringLiteral(" remoteId: ") + id +
          QStringLiteral(" icsUid: ") + id);
  co_return WriteResult::ok(true);
}

QCoro::Task<CalendarProvider::WriteResult> OutlookCalendarProvider::_update(CalendarEvent& event,
                                                                           std::shared_ptr<const CalendarAccount> account,
                                                                           CalendarCategory category) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<OutlookEventWriter> outlook = _engine.get<EventWriteBack>().outlook;
  const EventPtr stored = _engine.get<EventManager>().getEvent(event.id);
  QString id = outlookEventId(event);
  if (id.isEmpty() && stored) {
    id = outlookEventId(*stored);
    if (!id.isEmpty()) {
      event.remoteId = id;
      event.setIcsUid(id);
      logLine(QStringLiteral("[同步到Outlook] 用 live id 修复快照: ") + event.title + QStringLiteral(" id=") + id);
    }
  }
  if (id.isEmpty()) {
    logLine(QStringLiteral("[同步到Outlook] 无有效 Outlook id，降级为创建: ") + event.title);
    logLine(QStringLiteral("同步创建事件: ") + event.id + u' ' + event.title);
    QCoro::Task<WriteResult> creating = _create(event, account, category);
    co_return co_await creating;
  }
  if (const std::optional<QString> problem = CalendarEvent::outlookRecurrenceProblem(event))
    co_return WriteResult::failed(WriteOutcome::invalid, *problem);
  const Json body = CalendarEvent::calendarEvent2Outlook(event, _engine.get<TimeZoneHelper>().getLocalTimezone(),
                                                         DateTime::now(_engine.clock()));
  QCoro::Task<OutlookEventWriter::Written> updating =
      outlook->updateEvent(account, CalendarAccountManager::remoteCalendarId(category), id, body);
  const OutlookEventWriter::Written written = co_await updating;
  if (gone()) co_return WriteResult::stopped();
  if (!written.resource) {
    logLine(QStringLiteral("Failed to sync to Outlook: ") + event.title);
    co_return WriteResult::failed(WriteOutcome::retryLater, written.error.value_or(QString()));
  }
  const QString newId = writeBackResourceText(*written.resource, "id");
  const QString changeKey = writeBackResourceText(*written.resource, "changeKey");
  logLine(QStringLiteral("[同步到Outlook] 更新事件返回 id: ") + newId + QStringLiteral(" changeKey: ") + changeKey);
  if (!newId.isEmpty()) {
    event.remoteId = newId;
    event.setIcsUid(newId);
  }
  event.setEtag(changeKey);
  co_return WriteResult::ok(true);
}

QCoro::Task<CalendarProvider::WriteResult> OutlookCalendarProvider::_delete(CalendarEvent& event,
                                                                           std::shared_ptr<const CalendarAccount> account) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<OutlookEventWriter> outlook = _engine.get<EventWriteBack>().outlook;
  QCoro::Task<std::optional<QString>> deleting = outlook->deleteEvent(account, event.remoteId);
  const std::optional<QString> error = co_await deleting;
  if (gone()) co_return WriteResult::stopped();
  if (error) {
    logLine(QStringLiteral("同步删除失败: ") + event.id);
    co_return WriteResult::failed(WriteOutcome::retryLater, *error);
  }
  logLine(QStringLiteral("Outlook 删除成功: ") + event.id);
  co_return WriteResult::ok();
}

QCoro::Task<CalendarProvider::TransferReply> OutlookCalendarProvider::sendTransferRequest(TransferRequest request) {
  // The registered object, whose tokens a refresh during the move renews.
  auto registered = _engine.get<CalendarAccountManager>().getAccount(request.account.id);
  const std::shared_ptr<const CalendarAccount> current =
      registered ? registered : std::make_shared<const CalendarAccount>(request.account);
  QCoro::Task<OutlookResult<net::HttpResponse>> sent = _engine.get<OutlookClient>().transferRequest(
      current, request.method, request.url, request.json,
      request.etag.isEmpty() ? std::nullopt : std::optional<QString>(request.etag), request.shouldAbort);
  OutlookResult<net::HttpResponse> answer = co_await sent;
  if (!answer.ok()) co_return TransferReply::refused(TransferReply::Refusal::state, *answer.error);
  co_return TransferReply{*answer.value};
}

std::shared_ptr<EventTransferProvider> OutlookCalendarProvider::transferCalendar(const CalendarAccount& account,
                                                                              const CalendarCategory& category,
                                                                              std::function<bool()> shouldAbort) {
  return std::make_shared<OutlookEventTransfer>(_engine, account, category, std::move(shouldAbort));
}

// Outlook keeps one reminder an event, a notice; a repeat rule of one month at
// most, one day of the month, or one of its first four weeks or its last.
std::optional<QString> OutlookCalendarProvider::refusesTransferredEvent(const CalendarEvent& event) const {
  const qsizetype count = event.reminders ? event.reminders->size() : 0;
  if (count > 1) return QStringLiteral("目标日历不支持当前提醒数量，请调整后重试");
  if (event.reminders)
    for (const EventReminder& r : *event.reminders)
      if (!plainServiceReminder(r) || r.action != ReminderAction::notification)
        return QStringLiteral("目标日历不支持当前自定义提醒，请调整后重试");
  if (!event.recurrence) return std::nullopt;
  const EventRecurrence& rule = *event.recurrence;
  bool fits = !(rule.byMonths() && rule.byMonths()->size() > 1);
  if (rule.monthlyType()) {
    if (const auto* day = std::get_if<MonthlyDay>(&*rule.monthlyType())) fits = fits && day->days.size() <= 1;
    if (const auto* wd = std::get_if<MonthlyWeekday>(&*rule.monthlyType()))
      fits = fits && (wd->weekNumber == -1 || (wd->weekNumber >= 1 && wd->weekNumber <= 4));
  }
  if (!fits) return QStringLiteral("Outlook 无法准确保存当前重复规则，原日程已保留");
  return std::nullopt;
}

QCoro::Task<> OutlookCalendarProvider::forget(const CalendarAccount& account, QSet<QString> calendarIds,
                                              std::optional<QString> calendarId) {
  QCoro::Task<> forgetting = forgetQueuedWork(_engine, account.id, std::move(calendarIds), std::move(calendarId), goneTest());
  co_await forgetting;
}
