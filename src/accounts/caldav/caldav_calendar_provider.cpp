#include "accounts/caldav/caldav_calendar_provider.h"

#include "accounts/caldav/caldav_client.h"
#include "accounts/caldav/caldav_event_pull.h"
#include "accounts/caldav/caldav_event_transfer.h"
#include "accounts/caldav/caldav_series_resource.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/event_write_back.h"
#include "accounts/external_calendar_pull.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/series_changes.h"
#include "engine/engine.h"
#include "ics/ics_parser.h"
#include "utils/log.h"

namespace {

const QString kCalDavDingTalkDomain = QStringLiteral("dingtalk.com");

// The UID of the first event of an iCalendar text; empty when there is none.
QString caldavIcsUid(const QString& ics) {
  try {
    const QList<CalendarEvent> events = IcsParser::parse(ics);
    if (events.isEmpty()) return {};
    return events.first().icsUid().isEmpty() ? events.first().id : events.first().icsUid();
  } catch (const IcsParseException&) {
    return {};
  }
}

}  // namespace

QCoro::Task<CalendarRefreshOutcome> CalDavCalendarProvider::listCalendars(EventManager& events,
                                                                          const CalendarAccount& account,
                                                                          bool forceRefresh,
                                                                          std::function<bool()> shouldAbort) {
  return CalDavClient::listAccountCalendars(_engine, events, account, forceRefresh, std::move(shouldAbort));
}

QCoro::Task<CalendarProvider::PullOutcome> CalDavCalendarProvider::pullCalendar(EventManager& events,
                                                                                const CalendarCategory& categoryIn,
                                                                                const CalendarAccount& accountIn,
                                                                                PullOptions options) {
  const CalendarCategory category = categoryIn;
  const CalendarAccount account = accountIn;
  if (const auto skipped = ExternalCalendarPull::_skipExternalPull(_engine, QStringLiteral("CalDAV"), category, account, options))
    co_return *skipped;
  std::optional<QString> token;
  QString failure;
  QCoro::Task<bool> pulled = CalDavEventPull::handleCaldavListEvent(_engine, events, category, account,
                                                                    options.allowUnregisteredAccount,
                                                                    options.forceRefresh, options.shouldAbort, &token,
                                                                    &failure);
  const bool upToDate = co_await pulled;
  co_return PullOutcome{upToDate, upToDate ? QString() : failure, upToDate ? token : std::nullopt};
}

QCoro::Task<CalendarProvider::WriteResult> CalDavCalendarProvider::write(WriteRequest request) {
  if (!_engine.get<EventWriteBack>().caldav) co_return WriteResult::unrouted();
  if (request.operation == Operation::remove) {
    QCoro::Task<WriteResult> deleting = _delete(request.event, request.account, request.category);
    co_return co_await deleting;
  }
  if (request.operation == Operation::create) {
    QCoro::Task<WriteResult> creating = _create(request.event, request.account, request.category);
    co_return co_await creating;
  }
  QCoro::Task<WriteResult> updating = _update(request.event, request.account, request.category, false);
  co_return co_await updating;
}

QString CalDavCalendarProvider::_ics(const CalendarEvent& event, const CalendarAccount& account) const {
  const QString server = account.url && !account.url->isEmpty() ? *account.url : account.serverUrl.value_or(QString());
  const auto& writer = _engine.get<EventWriteBack>().caldav;
  const bool dingTalk = writer ? writer->isDingTalkServer(server) : server.contains(kCalDavDingTalkDomain);
  const bool organizer = dingTalk && account.email && !account.email->isEmpty();
  return event.calendarEvent2Ics(organizer ? account.email : std::nullopt);
}

QCoro::Task<CalendarProvider::WriteResult> CalDavCalendarProvider::_create(CalendarEvent& event,
                                                                          std::shared_ptr<const CalendarAccount> account,
                                                                          CalendarCategory category) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<CalDavEventWriter> caldav = _engine.get<EventWriteBack>().caldav;
  if (caldav->isComponentRemoteId(event.remoteId)) {
    QCoro::Task<WriteResult> writing = _update(event, account, category, false);
    co_return co_await writing;
  }
  const QString server = account->url.value_or(QString());
  const std::optional<QString> path = caldavResourcePath(
      server, CalendarAccountManager::remoteCalendarId(category), event.remoteId, event.id, caldav->isDingTalkServer(server));
  if (!path) co_return WriteResult::failed(WriteOutcome::invalid, QStringLiteral("CalDAV 日程地址不在该账户的服务器上"));
  QCoro::Task<AccountCredentials> reading = _engine.get<CalendarAccountManager>().credentials(account->id);
  const AccountCredentials credentials = co_await reading;
  if (gone()) co_return WriteResult::stopped();
  const QString ics = _ics(event, *account);
  const QString user = account->username.value_or(QString());
  const QString password = credentials.password.value_or(QString());
  QCoro::Task<CalDavEventWriter::Written> putting = caldav->requestCreateEvent(ics, server, *path, user, password);
  CalDavEventWriter::Written written = co_await putting;
  if (gone()) co_return WriteResult::stopped();
  if (written.error && written.outcome == WriteOutcome::conflict) {
    // What the server holds instead decides: the app's own create (its answer
    // was lost) is taken over; anything else is a conflict the user settles.
    QCoro::Task<CalDavEventWriter::Resource> fetching = caldav->requestResource(server, *path, user, password);
    const CalDavEventWriter::Resource theirs = co_await fetching;
    if (gone()) co_return WriteResult::stopped();
    // Unread, or gone again meanwhile: tried again later as it stands.
    if (theirs.statusCode == 0 || theirs.statusCode == 404 || theirs.statusCode == 410)
      co_return WriteResult::failed(WriteOutcome::retryLater, *written.error);
    if (theirs.statusCode == 200 && caldavIcsUid(theirs.data) == caldavIcsUid(ics)) {
      logLine(QStringLiteral("[CalDAV] 服务器已有本次创建的日程，沿用: ") + event.id + QStringLiteral(" etag: ") + theirs.etag);
      // The server may hold an older text of it: this version goes over it, under its tag.
      event.remoteId = *path;
      event.setEtag(theirs.etag);
      QCoro::Task<WriteResult> updating = _update(event, account, category, false);
      co_return co_await updating;
    }
    logLine(QStringLiteral("[CalDAV] 写回冲突，本地与服务器版本均保留，等待用户处理: ") + event.id +
            QStringLiteral(" server etag: ") + (theirs.etag.isEmpty() ? QStringLiteral("(none)") : theirs.etag));
    co_return WriteResult::failed(WriteOutcome::conflict, conflictText());
  }
  if (written.error) {
    logLine(QStringLiteral("Failed to create CalDAV event: ") + event.title + QStringLiteral(" outcome: ") +
            writeOutcomeName(written.outcome));
    WriteResult failed = WriteResult::failed(
        written.outcome == WriteOutcome::ok ? WriteOutcome::retryLater : written.outcome, *written.error);
    failed.retryAfter = written.retryAfter;
    co_return failed;
  }
  if (event.remoteId.isEmpty()) event.remoteId = *path;
  event.setEtag(written.etag);
  logLine(QStringLiteral("CalDAV 创建成功: ") + event.id + QStringLiteral(" etag: ") +
          (written.etag.isEmpty() ? QStringLiteral("(none)") : written.etag));
  co_return WriteResult::ok(true);
}

std::optional<QString> CalDavCalendarProvider::seriesExceptionRemoteId(const CalendarEvent& series,
                                                                      const QString& recurrenceId) const {
  const std::shared_ptr<CalDavEventWriter>& caldav = _engine.get<EventWriteBack>().caldav;
  if (!caldav || series.remoteId.isEmpty() || series.icsUid().trimmed().isEmpty() || recurrenceId.isEmpty())
    return std::nullopt;
  return CalDavClient::componentRemoteId(caldav->resourceHrefForRemoteId(series.remoteId), series.icsUid().trimmed(),
                                         recurrenceId);
}

QString CalDavCalendarProvider::_seriesIcs(const CalendarEvent& series, const CalendarAccount& account,
                                           const QString& resource, const QString& href) const {
  CalendarEvent written = series;
  QList<DateTime> taken;
  try {
    for (const CalendarEvent& e : IcsParser::parse(resource, series.categoryId, href))
      if (!e.recurrenceId().trimmed().isEmpty() && e.icsUid() == series.icsUid() && e.recurrenceIdDate())
        taken << *e.recurrenceIdDate();
  } catch (const IcsParseException&) {
  }
  if (written.exDates) {
    // A day left out here may be held as the day alone: the server's EXDATE
    // names the occurrence's start.
    QList<DateTime> kept;
    for (const DateTime& d : *written.exDates)
      if (std::none_of(taken.cbegin(), taken.cend(), [&d](const DateTime& t) { return t.isSameDate(d); }))
        kept << SeriesChanges::occurrenceOn(series, d);
    written.exDates = kept.isEmpty() ? std::nullopt : std::optional<QList<DateTime>>(kept);
  }
  return _ics(written, account);
}

QCoro::Task<CalendarProvider::WriteResult> CalDavCalendarProvider::_update(CalendarEvent& event,
                                                                          std::shared_ptr<const CalendarAccount> account,
                                                                          CalendarCategory category, bool remove) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<CalDavEventWriter> caldav = _engine.get<EventWriteBack>().caldav;
  const QString server = account->url.value_or(QString());
  const std::optional<CalDavClient::ComponentKey> named = CalDavClient::componentKey(event.remoteId);
  if (caldav->isComponentRemoteId(event.remoteId) && !named)
    co_return WriteResult::failed(WriteOutcome::invalid,
                                  QStringLiteral("暂不支持直接修改 CalDAV 循环例外资源，请在原日历服务中编辑该事件"));
  const std::optional<QString> path =
      named ? caldavResourcePath(server, {}, caldav->resourceHrefForRemoteId(event.remoteId), event.id, false)
            : caldavResourcePath(server, CalendarAccountManager::remoteCalendarId(category), event.remoteId, event.id,
                                 caldav->isDingTalkServer(server));
  // The UID the event goes out with (the writer's).
  const QString uid = event.icsUid().trimmed().isEmpty() ? event.id : event.icsUid().trimmed();
  const CalDavClient::ComponentKey key = named.value_or(CalDavClient::ComponentKey{uid, {}});
  if (!path || key.uid.isEmpty())
    co_return WriteResult::failed(WriteOutcome::invalid, QStringLiteral("CalDAV 日程地址不在该账户的服务器上"));
  const QString href = *path;
  QCoro::Task<AccountCredentials> reading = _engine.get<CalendarAccountManager>().credentials(account->id);
  const AccountCredentials credentials = co_await reading;
  if (gone()) co_return WriteResult::stopped();
  const QString user = account->username.value_or(QString());
  const QString password = credentials.password.value_or(QString());
  // The version this copy came from: the tag of the last pull of it or of the last write.
  const QString base = event.etag();
  QCoro::Task<CalDavEventWriter::Resource> fetching = caldav->requestResource(server, href, user, password);
  const CalDavEventWriter::Resource theirs = co_await fetching;
  if (gone()) co_return WriteResult::stopped();
  const bool exception = !key.recurrenceId.isEmpty();
  if (theirs.statusCode == 404 || theirs.statusCode == 410) {
    if (remove) co_return WriteResult::ok();  // gone already
    // The series is gone from the server: an exception of it has nothing to go into.
    if (exception)
      co_return WriteResult::failed(WriteOutcome::invalid, QStringLiteral("该循环日程已不在服务器上，无法单独保存其中一次"));
    // Deleted there since this copy was read: the user chooses.
    if (!base.isEmpty()) {
      logLine(QStringLiteral("[CalDAV] 服务器上的日程已被删除，等待用户处理: ") + event.id);
      co_return WriteResult::failed(WriteOutcome::conflict, conflictText());
    }
    // Never written there: this is its create.
    QCoro::Task<WriteResult> creating = _create(event, account, category);
    co_return co_await creating;
  }
  if (theirs.statusCode != 200)
    co_return WriteResult::failed(WriteOutcome::retryLater,
                                  theirs.statusCode == 0
                                      ? QStringLiteral("无法连接日历服务器，请稍后重试")
                                      : QStringLiteral("日历服务器未返回该日程（HTTP %1），请稍后重试").arg(theirs.statusCode));
  // A new exception only adds its component: another client's change of the
  // resource meanwhile stays as it is, unless it made that exception itself.
  const bool adding = exception && !remove && !CalDavSeriesResource::holds(theirs.data, key.uid, key.recurrenceId);
  std::optional<QString> text;
  if (!remove) {
    const QString mine = key.recurrenceId.isEmpty() ? _seriesIcs(event, *account, theirs.data, href) : _ics(event, *account);
    text = CalDavSeriesResource::withChange(theirs.data, {key.uid, key.recurrenceId, mine});
  } else if ((text = CalDavSeriesResource::withChange(theirs.data, {key.uid, key.recurrenceId, std::nullopt}))) {
    // The series leaves the exception's day out, as it does here.
    EventPtr series = _engine.get<EventManager>().getEventByRemoteIdInCategory(
        CalDavClient::componentRemoteId(href, key.uid, QString()), event.categoryId);
    if (!series) series = _engine.get<EventManager>().getEventByRemoteIdInCategory(href, event.categoryId);
    if (!series) text.reset();
    else text = CalDavSeriesResource::withChange(*text, {key.uid, {}, _seriesIcs(*series, *account, *text, href)});
  }
  if (!text)
    co_return WriteResult::failed(WriteOutcome::invalid,
                                  QStringLiteral("服务器上的日程无法读取，请在原日历服务中编辑该事件"));
  if (*text == theirs.data) {
    // The server says what this version says (its earlier write landed, its answer lost): nothing to write.
    logLine(QStringLiteral("[CalDAV] 服务器已有本次更新的内容，沿用: ") + event.id + QStringLiteral(" etag: ") + theirs.etag);
    if (remove) co_return WriteResult::ok();
    event.setEtag(theirs.etag);
    co_return WriteResult::ok(true);
  }
  if (!base.isEmpty() && theirs.etag != base && !adding) {
    // Changed there since this copy came from it: written over, it would be lost.
    logLine(QStringLiteral("[CalDAV] 写回冲突，本地与服务器版本均保留，等待用户处理: ") + event.id +
            QStringLiteral(" etag: ") + base + QStringLiteral(" server etag: ") +
            (theirs.etag.isEmpty() ? QStringLiteral("(none)") : theirs.etag));
    co_return WriteResult::failed(WriteOutcome::conflict, conflictText());
  }
  QCoro::Task<CalDavEventWriter::Written> putting =
      caldav->requestUpdateEvent(*text, server, href, user, password, theirs.etag);
  const CalDavEventWriter::Written written = co_await putting;
  if (gone()) co_return WriteResult::stopped();
  if (written.error && written.outcome == WriteOutcome::conflict) {
    // Another write landed between the read and this one.
    logLine(QStringLiteral("[CalDAV] 写回冲突，本地与服务器版本均保留，等待用户处理: ") + event.id);
    co_return WriteResult::failed(WriteOutcome::conflict, conflictText());
  }
  if (written.error) {
    logLine(QStringLiteral("Failed to update CalDAV event: ") + event.title + QStringLiteral(" outcome: ") +
            writeOutcomeName(written.outcome));
    WriteResult failed = WriteResult::failed(
        written.outcome == WriteOutcome::ok ? WriteOutcome::retryLater : written.outcome, *written.error);
    failed.retryAfter = written.retryAfter;
    co_return failed;
  }
  logLine(QStringLiteral("CalDAV 更新成功: ") + event.id + QStringLiteral(" etag: ") +
          (written.etag.isEmpty() ? QStringLiteral("(none)") : written.etag));
  _takeResourceTag(event, href, theirs.etag, written.etag);
  if (remove) co_return WriteResult::ok();
  if (event.remoteId.isEmpty()) event.remoteId = href;
  event.setEtag(written.etag);
  co_return WriteResult::ok(true);
}

void CalDavCalendarProvider::_takeResourceTag(const CalendarEvent& written, const QString& href, const QString& from,
                                              const QString& to) {
  if (from == to) return;
  // The other events of the resource read at the version just written over
  // are of the new one now; one read earlier (a change of its own kept
  // through a pull) stays at its own, so its write still finds out.
  auto& events = _engine.get<EventManager>();
  for (const EventPtr& e : events.getEventsByCategoryId(written.categoryId)) {
    if (e->id == written.id || e->etag() != from || CalDavClient::resourceHrefForRemoteId(e->remoteId) != href) continue;
    auto copy = std::make_shared<CalendarEvent>(*e);
    copy->setEtag(to);
    events.updateEvent(copy, {.refreshNotifications = false, .syncToServer = false, .touchTimestamps = false,
                              .syncStateOnly = true});
  }
}

QString CalDavCalendarProvider::conflictText() {
  return QStringLiteral("冲突：这个日程在日历服务器上已被其他设备或客户端修改，请选择保留哪个版本");
}

QCoro::Task<CalendarProvider::WriteResult> CalDavCalendarProvider::_delete(CalendarEvent& event,
                                                                          std::shared_ptr<const CalendarAccount> account,
                                                                          CalendarCategory category) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<CalDavEventWriter> caldav = _engine.get<EventWriteBack>().caldav;
  const auto failed = [&event](WriteOutcome outcome, const QString& error) {
    logLine(QStringLiteral("同步删除失败: ") + event.id);
    return WriteResult::failed(outcome, error);
  };
  // An exception goes out of its series' resource; a series goes with its
  // whole resource, exceptions and all.
  if (const auto key = CalDavClient::componentKey(event.remoteId); key && !key->recurrenceId.isEmpty()) {
    QCoro::Task<WriteResult> writing = _update(event, account, category, true);
    co_return co_await writing;
  }
  const QString server = account->url.value_or(QString());
  if (!caldavResourcePath(server, {}, event.remoteId, event.id, false))
    co_return failed(WriteOutcome::invalid, QStringLiteral("CalDAV 日程地址不在该账户的服务器上"));
  QCoro::Task<AccountCredentials> reading = _engine.get<CalendarAccountManager>().credentials(account->id);
  const AccountCredentials credentials = co_await reading;
  if (gone()) co_return WriteResult::stopped();
  const QString user = account->username.value_or(QString());
  const QString password = credentials.password.value_or(QString());
  QCoro::Task<CalDavEventWriter::Deleted> deleting =
      caldav->requestDeleteEvent(server, event.remoteId, user, password, event.etag());
  const CalDavEventWriter::Deleted deleted = co_await deleting;
  if (gone()) co_return WriteResult::stopped();
  if (deleted.error && deleted.outcome == WriteOutcome::conflict) {
    // Changed on the server since the last pull: its version stays there, the entry waits.
    logLine(QStringLiteral("[CalDAV] 删除冲突，服务器版本保留，等待用户处理: ") + event.id);
    co_return WriteResult::failed(WriteOutcome::conflict, conflictText());
  }
  if (deleted.error) {
    WriteResult refused =
        failed(deleted.outcome == WriteOutcome::ok ? WriteOutcome::retryLater : deleted.outcome, *deleted.error);
    refused.retryAfter = deleted.retryAfter;
    co_return refused;
  }
  // The calendar's stored tag stays: a tag read now would also cover other
  // clients' changes made since the last pull, which would then never be pulled.
  logLine(QStringLiteral("CalDAV 删除成功: ") + event.id);
  co_return WriteResult::ok();
}

QCoro::Task<CalendarProvider::ServerCopy> CalDavCalendarProvider::readServerCopy(
    CalendarEvent event, std::shared_ptr<const CalendarAccount> account, CalendarCategory category) {
  const std::function<bool()> gone = goneTest();
  const std::shared_ptr<CalDavEventWriter> caldav = _engine.get<EventWriteBack>().caldav;
  const auto unreadable = [](QString why) { return ServerCopy{.error = std::move(why)}; };
  if (!caldav) co_return unreadable(QStringLiteral("CalDAV 客户端不可用"));
  const QString server = account->url.value_or(QString());
  const std::optional<QString> path = caldavResourcePath(
      server, CalendarAccountManager::remoteCalendarId(category), event.remoteId, event.id, caldav->isDingTalkServer(server));
  if (!path) co_return unreadable(QStringLiteral("CalDAV 日程地址不在该账户的服务器上"));
  QCoro::Task<AccountCredentials> reading = _engine.get<CalendarAccountManager>().credentials(account->id);
  const AccountCredentials credentials = co_await reading;
  if (gone()) co_return unreadable(QString());
  QCoro::Task<CalDavEventWriter::Resource> fetching =
      caldav->requestResource(server, *path, account->username.value_or(QString()), credentials.password.value_or(QString()));
  const CalDavEventWriter::Resource theirs = co_await fetching;
  if (gone()) co_return unreadable(QString());
  if (theirs.statusCode == 404 || theirs.statusCode == 410) co_return ServerCopy{.state = ServerCopy::State::gone};
  if (theirs.statusCode != 200)
    co_return unreadable(theirs.statusCode == 0
                             ? QStringLiteral("无法连接日历服务器，请稍后重试")
                             : QStringLiteral("日历服务器未返回该日程（HTTP %1），请稍后重试").arg(theirs.statusCode));
  QList<CalendarEvent> parsed;
  try {
    parsed = IcsParser::parse(theirs.data, category.id, *path);
  } catch (const IcsParseException&) {
  }
  // The event's own component: for an exception, the one of its occurrence;
  // else the main one, the series (or the single event), not an exception of it.
  const std::optional<CalDavClient::ComponentKey> key = CalDavClient::componentKey(event.remoteId);
  const QString occurrence = key ? key->recurrenceId : QString();
  const auto main = std::find_if(parsed.cbegin(), parsed.cend(), [&](const CalendarEvent& e) {
    if (occurrence.isEmpty()) return e.recurrenceId().trimmed().isEmpty();
    return e.icsUid().trimmed() == key->uid && e.recurrenceId().trimmed() == occurrence;
  });
  if (main == parsed.cend() && !occurrence.isEmpty()) co_return ServerCopy{.state = ServerCopy::State::gone};
  if (main == parsed.cend()) co_return unreadable(QStringLiteral("服务器上的日程无法读取"));
  ServerCopy copy{.state = ServerCopy::State::read, .etag = theirs.etag};
  copy.event = CalDavEventPull::withServerContent(&event, *main, category, event.remoteId.isEmpty() ? *path : QString(event.remoteId), theirs.etag);
  copy.partial = parsed.size() > 1;
  co_return copy;
}

QCoro::Task<CalendarProvider::TransferReply> CalDavCalendarProvider::sendTransferRequest(TransferRequest request) {
  if (!request.davSession)
    co_return TransferReply::refused(TransferReply::Refusal::state, QStringLiteral("此账号当前不支持安全迁移日程"));
  QList<net::HttpHeader> headers;
  if (!request.etag.isEmpty()) headers.append({"If-Match", request.etag.toUtf8()});
  for (const net::HttpHeader& h : request.headers) headers.append(h);
  QCoro::Task<net::HttpResponse> sent = CalDavClient::transferRequest(request.method, request.url, request.body, headers,
                                                                      *request.davSession, request.shouldAbort);
  // Taken out of the wait first: a wait inside a braced list is not safe on every compiler.
  net::HttpResponse response = co_await sent;
  co_return TransferReply{std::move(response)};
}

std::shared_ptr<EventTransferProvider> CalDavCalendarProvider::transferCalendar(const CalendarAccount& account,
                                                                             const CalendarCategory& category,
                                                                             std::function<bool()> shouldAbort) {
  return std::make_shared<CalDavEventTransfer>(_engine, account, category, std::move(shouldAbort));
}

QCoro::Task<> CalDavCalendarProvider::forget(const CalendarAccount& account, QSet<QString> calendarIds,
                                             std::optional<QString> calendarId) {
  QCoro::Task<> forgetting = forgetQueuedWork(_engine, account.id, std::move(calendarIds), std::move(calendarId), goneTest());
  co_await forgetting;
}
