#include "accounts/google/google_calendar_provider.h"

#include "accounts/event_write_back.h"
#include "accounts/external_calendar_pull.h"
#include "accounts/google/calendar_google_pull.h"
#include "accounts/google/google_calendar_client.h"
#include "accounts/google/google_event_transfer.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "utils/log.h"

namespace {

const QString kGoogleLegacyPrefix = QStringLiteral("/caldav/");
const QString kGoogleMigrationText = QStringLiteral("旧版 Google 日程标识尚未迁移，请先刷新该日历再重试");

bool googleUsableId(const QString& id) { return !id.isEmpty() && !id.startsWith(kGoogleLegacyPrefix); }

QString googleIdentity(const CalendarAccount& account) {
  if (account.email && !account.email->isEmpty()) return *account.email;
  return account.username.value_or(QString());
}

}  // namespace

QCoro::Task<CalendarRefreshOutcome> GoogleCalendarProvider::listCalendars(EventManager& events,
                                                                          const CalendarAccount& account,
                                                                          bool forceRefresh,
                                                                          std::function<bool()> shouldAbort) {
  return CalendarGooglePull::refreshAccount(_engine, events, account, forceRefresh, std::move(shouldAbort));
}

QCoro::Task<CalendarProvider::PullOutcome> GoogleCalendarProvider::pullCalendar(EventManager& events,
                                                                                const CalendarCategory& categoryIn,
                                                                                const CalendarAccount& accountIn,
                                                                                PullOptions options) {
  const CalendarCategory category = categoryIn;
  const CalendarAccount account = accountIn;
  if (const auto skipped = ExternalCalendarPull::_skipExternalPull(_engine, QStringLiteral("Google"), category, account, options))
    co_return *skipped;
  QCoro::Task<bool> pulled = CalendarGooglePull::handleGoogleListEvent(_engine, events, category, account,
                                                                       options.allowUnregisteredAccount,
                                                                       options.forceRefresh, options.shouldAbort);
  const bool upToDate = co_await pulled;
  co_return PullOutcome{upToDate, {}};
}

QCoro::Task<CalendarProvider::WriteResult> GoogleCalendarProvider::write(WriteRequest request) {
  if (!_engine.get<EventWriteBack>().google) co_return WriteResult::unrouted();
  QCoro::Task<WriteResult> writing = request.operation == Operation::create
                                         ? _insert(request.event, request.account, request.category)
                                     : request.operation == Operation::update
                                         ? _update(request.event, request.account, request.category)
                                         : _delete(request.event, request.account, request.category);
  co_return co_await writing;
}

QCoro::Task<CalendarProvider::WriteResult> GoogleCalendarProvider::_insert(CalendarEvent& event,
                                                                          std::shared_ptr<const CalendarAccount> account,
                                                                          CalendarCategory category) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<GoogleEventWriter> google = _engine.get<EventWriteBack>().google;
  QCoro::Task<GoogleEventWriter::Written> inserting = google->insertEvent(googleIdentity(*account), category.id, event);
  const GoogleEventWriter::Written written = co_await inserting;
  if (gone()) co_return WriteResult::stopped();
  if (written.error) co_return WriteResult::failed(WriteOutcome::retryLater, *written.error);
  const Json resource = written.resource.value_or(Json::object());
  const QString id = writeBackResourceText(resource, "id");
  if (id.isEmpty()) co_return WriteResult::failed(WriteOutcome::invalid, QStringLiteral("Google 未返回日程 ID"));
  event.remoteId = id;
  const QString uid = writeBackResourceText(resource, "iCalUID");
  event.setIcsUid(uid.isEmpty() ? id : uid);
  event.setEtag(writeBackResourceText(resource, "etag"));
  event.setGoogleSyncedRecurrenceFingerprint(google->recurrenceFingerprint(event));
  co_return WriteResult::ok(true);
}

QCoro::Task<CalendarProvider::WriteResult> GoogleCalendarProvider::_update(CalendarEvent& event,
                                                                          std::shared_ptr<const CalendarAccount> account,
                                                                          CalendarCategory category) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<GoogleEventWriter> google = _engine.get<EventWriteBack>().google;
  const EventPtr stored = _engine.get<EventManager>().getEvent(event.id);
  if (!event.googleSyncedRecurrenceFingerprint() && stored)
    event.setGoogleSyncedRecurrenceFingerprint(stored->googleSyncedRecurrenceFingerprint());
  if (!googleUsableId(event.remoteId)) {
    if (!stored || !googleUsableId(stored->remoteId)) {
      if (!event.remoteId.isEmpty()) co_return WriteResult::failed(WriteOutcome::invalid, kGoogleMigrationText);
      logLine(QStringLiteral("同步创建事件: ") + event.id + u' ' + event.title);
      QCoro::Task<WriteResult> creating = _insert(event, account, category);
      co_return co_await creating;
    }
    event.remoteId = QString(stored->remoteId);
    event.setEtag(stored->etag());
  }
  QCoro::Task<GoogleEventWriter::Written> updating = google->updateEvent(googleIdentity(*account), category.id, event);
  const GoogleEventWriter::Written written = co_await updating;
  if (gone()) co_return WriteResult::stopped();
  if (written.error) co_return WriteResult::failed(WriteOutcome::retryLater, *written.error);
  const Json resource = written.resource.value_or(Json::object());
  if (const QString id = writeBackResourceText(resource, "id"); !id.isEmpty()) event.remoteId = id;
  if (const QString uid = writeBackResourceText(resource, "iCalUID"); !uid.isEmpty()) event.setIcsUid(uid);
  if (const QString tag = writeBackResourceText(resource, "etag"); !tag.isEmpty()) event.setEtag(tag);
  event.setGoogleSyncedRecurrenceFingerprint(google->recurrenceFingerprint(event));
  co_return WriteResult::ok(true);
}

QCoro::Task<CalendarProvider::WriteResult> GoogleCalendarProvider::_delete(CalendarEvent& event,
                                                                          std::shared_ptr<const CalendarAccount> account,
                                                                          CalendarCategory category) {
  const std::function<bool()> gone = goneTest();
  const auto failed = [&event](WriteOutcome outcome, const QString& error) {
    logLine(QStringLiteral("同步删除失败: ") + event.id);
    return WriteResult::failed(outcome, error);
  };
  if (event.remoteId.startsWith(kGoogleLegacyPrefix)) co_return failed(WriteOutcome::invalid, kGoogleMigrationText);
  const std::shared_ptr<GoogleEventWriter> google = _engine.get<EventWriteBack>().google;
  QCoro::Task<std::optional<QString>> deleting = google->deleteEvent(googleIdentity(*account), category.id, event);
  const std::optional<QString> error = co_await deleting;
  if (gone()) co_return WriteResult::stopped();
  if (error) co_return failed(WriteOutcome::retryLater, *error);
  co_return WriteResult::ok();
}

QCoro::Task<CalendarProvider::TransferReply> GoogleCalendarProvider::sendTransferRequest(TransferRequest request) {
  const CalendarAccount& account = request.account;
  const QString key = !account.email.value_or(QString()).isEmpty() ? *account.email : account.username.value_or(QString());
  QCoro::Task<GoogleResult<net::HttpResponse>> sent = _engine.get<GoogleCalendarClient>().transferRequest(
      key, request.method, request.url, request.json,
      request.etag.isEmpty() ? std::nullopt : std::optional<QString>(request.etag), request.shouldAbort);
  GoogleResult<net::HttpResponse> answer = co_await sent;
  if (!answer.ok()) {
    const GoogleError& e = *answer.error;
    using Refusal = TransferReply::Refusal;
    const Refusal why = e.kind == GoogleError::Kind::format    ? Refusal::format
                        : e.kind == GoogleError::Kind::timeout ? Refusal::timeout
                        : e.kind == GoogleError::Kind::network ? Refusal::socket
                                                               : Refusal::state;
    co_return TransferReply::refused(why, e.toString());
  }
  co_return TransferReply{*answer.value};
}

std::shared_ptr<EventTransferProvider> GoogleCalendarProvider::transferCalendar(const CalendarAccount& account,
                                                                             const CalendarCategory& category,
                                                                             std::function<bool()> shouldAbort) {
  return std::make_shared<GoogleEventTransfer>(_engine, account, category, std::move(shouldAbort));
}

// Google keeps at most five reminders an event, each a notice or a mail at most four weeks ahead.
std::optional<QString> GoogleCalendarProvider::refusesTransferredEvent(const CalendarEvent& event) const {
  if (!event.reminders) return std::nullopt;
  if (event.reminders->size() > 5) return QStringLiteral("目标日历不支持当前提醒数量，请调整后重试");
  for (const EventReminder& r : *event.reminders)
    if (!plainServiceReminder(r) || (r.action != ReminderAction::notification && r.action != ReminderAction::email) ||
        r.trigger.offset.count() / 60'000'000 > 40320)
      return QStringLiteral("目标日历不支持当前自定义提醒，请调整后重试");
  return std::nullopt;
}

QCoro::Task<> GoogleCalendarProvider::forget(const CalendarAccount& account, QSet<QString> calendarIds,
                                             std::optional<QString> calendarId) {
  QCoro::Task<> forgetting = forgetQueuedWork(_engine, account.id, std::move(calendarIds), std::move(calendarId), goneTest());
  co_await forgetting;
}
