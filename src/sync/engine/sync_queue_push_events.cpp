// The write-back of events to the calendars of other accounts, through the
// account's client. What the remote side assigns (ids, entity tags) is stored
// into the event as it stands in the store now, so an edit made while the
// request was out is kept.
#include "sync/engine/sync_queue_manager.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/ics_parser.h"
#include "accounts/event_transfer_fence.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/push/event_push_store.h"
#include "sync/push/event_write_back.h"
#include "sync/push/legacy_records.h"
#include "sync/push/reminder_fire_times.h"
#include "sync/transport/server_sync_client.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"

#include <QPointer>

namespace {

const QString kEventPushDingTalkDomain = QStringLiteral("dingtalk.com");
const QString kEventPushLegacyGooglePrefix = QStringLiteral("/caldav/");
const QString kEventPushGoogleMigrationText = QStringLiteral("旧版 Google 日程标识尚未迁移，请先刷新该日历再重试");

QString eventPushText(const Json& resource, const char* key) {
  const Json value = resource.is_object() ? resource.value(key, Json()) : Json();
  if (value.is_string()) return json::toQ(value.get<std::string>());
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  return {};
}

bool eventPushIsInteger(const QString& text) {
  bool ok = false;
  (void)text.toLongLong(&ok);
  return ok;
}

// An Outlook (Graph) id: not empty and not a number (the app cloud's ids are).
QString eventPushOutlookId(const CalendarEvent& event) {
  const QString uid = event.icsUid();
  if (!uid.isEmpty() && !eventPushIsInteger(uid)) return uid;
  const QString remote = event.remoteId;
  if (!remote.isEmpty() && !eventPushIsInteger(remote)) return remote;
  return {};
}

bool eventPushUsableGoogleId(const QString& id) { return !id.isEmpty() && !id.startsWith(kEventPushLegacyGooglePrefix); }

QString eventPushGoogleIdentity(const CalendarAccount& account) {
  if (account.email && !account.email->isEmpty()) return *account.email;
  return account.username.value_or(QString());
}

// The UID of the first event of an iCalendar text; empty when there is none.
QString eventPushIcsUid(const QString& ics) {
  try {
    const QList<CalendarEvent> events = IcsParser::parse(ics);
    if (events.isEmpty()) return {};
    return events.first().icsUid().isEmpty() ? events.first().id : events.first().icsUid();
  } catch (const IcsParseException&) {
    return {};
  }
}

SyncOutcome eventPushFailure(const std::optional<QString>& error) {
  return SyncOutcome::failure(error.value_or(QString()));
}

}  // namespace

std::optional<QString> SyncQueueManager::_caldavOrganizer(const CalendarAccount& account) const {
  const QString server = account.url && !account.url->isEmpty() ? *account.url : account.serverUrl.value_or(QString());
  const auto& writer = _engine.get<EventWriteBack>().caldav;
  const bool dingTalk = writer ? writer->isDingTalkServer(server) : server.contains(kEventPushDingTalkDomain);
  if (!dingTalk || !account.email || account.email->isEmpty()) return std::nullopt;
  return account.email;
}

QString SyncQueueManager::_caldavEventIcs(const CalendarEvent& event, const CalendarAccount& account) const {
  return event.calendarEvent2Ics(_caldavOrganizer(account));
}

QCoro::Task<SyncOutcome> SyncQueueManager::writeBackEvent(SyncOperationType operation, CalendarEvent& event,
                                                          std::shared_ptr<const CalendarAccount> account,
                                                          CalendarCategory category) {
  switch (operation) {
    case SyncOperationType::create: return _syncCreateEvent(event, std::move(account), std::move(category));
    case SyncOperationType::update: return _syncUpdateEvent(event, std::move(account), std::move(category));
    case SyncOperationType::remove: break;
  }
  return _syncDeleteEvent(event, std::move(account), std::move(category));
}

QCoro::Task<SyncOutcome> SyncQueueManager::_syncCreateEvent(CalendarEvent& event,
                                                            std::shared_ptr<const CalendarAccount> account,
                                                            CalendarCategory category) {
  QPointer<SyncQueueManager> self(this);
  logLine(QStringLiteral("同步创建事件: ") + event.id + u' ' + event.title);
  const auto& ports = _engine.get<EventWriteBack>();
  switch (account->type) {
    // The app's own calendars are pushed by the calendar's processor.
    case CalendarAccountType::local: break;
    case CalendarAccountType::system: {
      QCoro::Task<SyncOutcome> writing = _createOrUpdateDeviceEvent(category, event);
      co_return co_await writing;
    }
    case CalendarAccountType::google: {
      if (!ports.google) break;
      const std::shared_ptr<GoogleEventWriter> google = ports.google;
      QCoro::Task<GoogleEventWriter::Written> inserting =
          google->insertEvent(eventPushGoogleIdentity(*account), category.id, event);
      const GoogleEventWriter::Written written = co_await inserting;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
      if (written.error) co_return eventPushFailure(written.error);
      const Json resource = written.resource.value_or(Json::object());
      const QString id = eventPushText(resource, "id");
      if (id.isEmpty()) co_return SyncOutcome::failure(QStringLiteral("Google 未返回日程 ID"));
      event.remoteId = id;
      const QString uid = eventPushText(resource, "iCalUID");
      event.setIcsUid(uid.isEmpty() ? id : uid);
      event.setEtag(eventPushText(resource, "etag"));
      event.setGoogleSyncedRecurrenceFingerprint(google->recurrenceFingerprint(event));
      QCoro::Task<> storing = eventPushStoreIdentity(_engine, event);
      co_await storing;
      co_return SyncOutcome::success();
    }
    case CalendarAccountType::caldav: {
      if (!ports.caldav) break;
      QCoro::Task<SyncOutcome> writing = _writeCalDavEvent(event, account, category, true);
      co_return co_await writing;
    }
    case CalendarAccountType::outlook: {
      if (!ports.outlook) break;
      const std::shared_ptr<OutlookEventWriter> outlook = ports.outlook;
      if (const std::optional<QString> problem = CalendarEvent::outlookRecurrenceProblem(event))
        co_return SyncOutcome::failure(*problem);
      const Json body = CalendarEvent::calendarEvent2Outlook(event, _engine.get<TimeZoneHelper>().getLocalTimezone(),
                                                             _now());
      QCoro::Task<OutlookEventWriter::Written> creating =
          outlook->createEvent(account, CalendarAccountManager::remoteCalendarId(category), body);
      const OutlookEventWriter::Written written = co_await creating;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
      if (!written.resource) {
        logLine(QStringLiteral("Failed to sync to Outlook: ") + event.title);
        co_return eventPushFailure(written.error);
      }
      const QString id = eventPushText(*written.resource, "id");
      const QString changeKey = eventPushText(*written.resource, "changeKey");
      logLine(QStringLiteral("[同步到Outlook] 新建事件返回 id: ") + id + QStringLiteral(" changeKey: ") + changeKey);
      if (id.isEmpty()) co_return SyncOutcome::failure(QStringLiteral("Outlook 未返回日程 ID"));
      event.remoteId = id;
      event.setIcsUid(id);
      event.setEtag(changeKey);
      QCoro::Task<> storing = eventPushStoreIdentity(_engine, event);
      co_await storing;
      logLine(QStringLiteral("[同步到Outlook] 本地事件 id: ") + event.id + QStringLiteral(" remoteId: ") + id +
              QStringLiteral(" icsUid: ") + id);
      co_return SyncOutcome::success();
    }
    case CalendarAccountType::exchange:
    case CalendarAccountType::subscription: break;
  }
  // No route reaches such a calendar: retrying would fail the same way for ever.
  logLine(QStringLiteral("[Queue] skip event write-back without a route: ") + calendarAccountTypeName(account->type) +
          u' ' + event.id);
  co_return SyncOutcome::success();
}

QCoro::Task<SyncOutcome> SyncQueueManager::_syncUpdateEvent(CalendarEvent& event,
                                                            std::shared_ptr<const CalendarAccount> account,
                                                            CalendarCategory category) {
  QPointer<SyncQueueManager> self(this);
  logLine(QStringLiteral("同步更新事件: ") + event.id + u' ' + event.title);
  const auto& ports = _engine.get<EventWriteBack>();
  const EventPtr stored = _engine.get<EventManager>().getEvent(event.id);
  switch (account->type) {
    case CalendarAccountType::local: break;
    case CalendarAccountType::system: {
      QCoro::Task<SyncOutcome> writing = _createOrUpdateDeviceEvent(category, event);
      co_return co_await writing;
    }
    case CalendarAccountType::google: {
      if (!ports.google) break;
      const std::shared_ptr<GoogleEventWriter> google = ports.google;
      if (!event.googleSyncedRecurrenceFingerprint() && stored)
        event.setGoogleSyncedRecurrenceFingerprint(stored->googleSyncedRecurrenceFingerprint());
      if (!eventPushUsableGoogleId(event.remoteId)) {
        if (!stored || !eventPushUsableGoogleId(stored->remoteId)) {
          if (!event.remoteId.isEmpty()) co_return SyncOutcome::failure(kEventPushGoogleMigrationText);
          QCoro::Task<SyncOutcome> creating = _syncCreateEvent(event, account, category);
          co_return co_await creating;
        }
        event.remoteId = QString(stored->remoteId);
        event.setEtag(stored->etag());
      }
      QCoro::Task<GoogleEventWriter::Written> updating =
          google->updateEvent(eventPushGoogleIdentity(*account), category.id, event);
      const GoogleEventWriter::Written written = co_await updating;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
      if (written.error) co_return eventPushFailure(written.error);
      const Json resource = written.resource.value_or(Json::object());
      if (const QString id = eventPushText(resource, "id"); !id.isEmpty()) event.remoteId = id;
      if (const QString uid = eventPushText(resource, "iCalUID"); !uid.isEmpty()) event.setIcsUid(uid);
      if (const QString tag = eventPushText(resource, "etag"); !tag.isEmpty()) event.setEtag(tag);
      event.setGoogleSyncedRecurrenceFingerprint(google->recurrenceFingerprint(event));
      QCoro::Task<> storing = eventPushStoreIdentity(_engine, event);
      co_await storing;
      co_return SyncOutcome::success();
    }
    case CalendarAccountType::caldav: {
      if (!ports.caldav) break;
      QCoro::Task<SyncOutcome> writing = _writeCalDavEvent(event, account, category, false);
      co_return co_await writing;
    }
    case CalendarAccountType::outlook: {
      if (!ports.outlook) break;
      const std::shared_ptr<OutlookEventWriter> outlook = ports.outlook;
      QString id = eventPushOutlookId(event);
      if (id.isEmpty() && stored) {
        id = eventPushOutlookId(*stored);
        if (!id.isEmpty()) {
          event.remoteId = id;
          event.setIcsUid(id);
          logLine(QStringLiteral("[同步到Outlook] 用 live id 修复快照: ") + event.title + QStringLiteral(" id=") + id);
        }
      }
      if (id.isEmpty()) {
        logLine(QStringLiteral("[同步到Outlook] 无有效 Outlook id，降级为创建: ") + event.title);
        QCoro::Task<SyncOutcome> creating = _syncCreateEvent(event, account, category);
        co_return co_await creating;
      }
      if (const std::optional<QString> problem = CalendarEvent::outlookRecurrenceProblem(event))
        co_return SyncOutcome::failure(*problem);
      const Json body = CalendarEvent::calendarEvent2Outlook(event, _engine.get<TimeZoneHelper>().getLocalTimezone(),
                                                             _now());
      QCoro::Task<OutlookEventWriter::Written> updating =
          outlook->updateEvent(account, CalendarAccountManager::remoteCalendarId(category), id, body);
      const OutlookEventWriter::Written written = co_await updating;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
      if (!written.resource) {
        logLine(QStringLiteral("Failed to sync to Outlook: ") + event.title);
        co_return eventPushFailure(written.error);
      }
      const QString newId = eventPushText(*written.resource, "id");
      const QString changeKey = eventPushText(*written.resource, "changeKey");
      logLine(QStringLiteral("[同步到Outlook] 更新事件返回 id: ") + newId + QStringLiteral(" changeKey: ") + changeKey);
      if (!newId.isEmpty()) {
        event.remoteId = newId;
        event.setIcsUid(newId);
      }
      event.setEtag(changeKey);
      QCoro::Task<> storing = eventPushStoreIdentity(_engine, event);
      co_await storing;
      co_return SyncOutcome::success();
    }
    case CalendarAccountType::exchange:
    case CalendarAccountType::subscription: break;
  }
  logLine(QStringLiteral("[Queue] skip event write-back without a route: ") + calendarAccountTypeName(account->type) +
          u' ' + event.id);
  co_return SyncOutcome::success();
}

// A create or update of a CalDAV resource. One path rule for both, so an
// update without remote id writes the resource a create would have.
QCoro::Task<SyncOutcome> SyncQueueManager::_writeCalDavEvent(CalendarEvent& event,
                                                             std::shared_ptr<const CalendarAccount> account,
                                                             CalendarCategory category, bool create) {
  QPointer<SyncQueueManager> self(this);
  const std::shared_ptr<CalDavEventWriter> caldav = _engine.get<EventWriteBack>().caldav;
  if (caldav->isComponentRemoteId(event.remoteId))
    co_return SyncOutcome::failure(QStringLiteral("暂不支持直接修改 CalDAV 循环例外资源，请在原日历服务中编辑该事件"));
  const QString server = account->url.value_or(QString());
  const std::optional<QString> path = caldavResourcePath(
      server, CalendarAccountManager::remoteCalendarId(category), event.remoteId, event.id, caldav->isDingTalkServer(server));
  if (!path) co_return SyncOutcome::failure(QStringLiteral("CalDAV 日程地址不在该账户的服务器上"));
  QCoro::Task<AccountCredentials> reading = _engine.get<CalendarAccountManager>().credentials(account->id);
  const AccountCredentials credentials = co_await reading;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  const QString ics = _caldavEventIcs(event, *account);
  const QString user = account->username.value_or(QString());
  const QString password = credentials.password.value_or(QString());
  QCoro::Task<CalDavEventWriter::Written> putting =
      create ? caldav->requestCreateEvent(ics, server, *path, user, password)
             : caldav->requestUpdateEvent(ics, server, *path, user, password, event.etag());
  CalDavEventWriter::Written written = co_await putting;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  if (written.error && written.outcome == WriteOutcome::conflict) {
    // What the server holds instead decides: the app's own create (its answer
    // was lost) is taken over; anything else is a conflict the user settles.
    QCoro::Task<CalDavEventWriter::Resource> reading = caldav->requestResource(server, *path, user, password);
    const CalDavEventWriter::Resource theirs = co_await reading;
    if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
    // Unread, or gone again meanwhile: tried again later as it stands.
    if (theirs.statusCode == 0 || theirs.statusCode == 404 || theirs.statusCode == 410)
      co_return eventPushFailure(written.error);
    if (create && theirs.statusCode == 200 && eventPushIcsUid(theirs.data) == eventPushIcsUid(ics)) {
      logLine(QStringLiteral("[CalDAV] 服务器已有本次创建的日程，沿用: ") + event.id + QStringLiteral(" etag: ") + theirs.etag);
      // The server may hold an older text of it: this version goes over it, under its tag.
      QCoro::Task<CalDavEventWriter::Written> replacing =
          caldav->requestUpdateEvent(ics, server, *path, user, password, theirs.etag);
      written = co_await replacing;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
    }
    if (written.error && written.outcome == WriteOutcome::conflict) {
      logLine(QStringLiteral("[CalDAV] 写回冲突，本地与服务器版本均保留，等待用户处理: ") + event.id +
              QStringLiteral(" server etag: ") + (theirs.etag.isEmpty() ? QStringLiteral("(none)") : theirs.etag));
      co_return SyncOutcome::conflicted(*written.error);
    }
  }
  if (written.error) {
    logLine((create ? QStringLiteral("Failed to create CalDAV event: ") : QStringLiteral("Failed to update CalDAV event: ")) +
            event.title + QStringLiteral(" outcome: ") + writeOutcomeName(written.outcome));
    co_return eventPushFailure(written.error);
  }
  if (event.remoteId.isEmpty()) event.remoteId = *path;
  if (!written.etag.isEmpty()) event.setEtag(written.etag);
  QCoro::Task<> storing = eventPushStoreIdentity(_engine, event);
  co_await storing;
  logLine((create ? QStringLiteral("CalDAV 创建成功: ") : QStringLiteral("CalDAV 更新成功: ")) + event.id +
          QStringLiteral(" etag: ") + (written.etag.isEmpty() ? QStringLiteral("(none)") : written.etag));
  co_return SyncOutcome::success();
}

QCoro::Task<SyncOutcome> SyncQueueManager::_syncDeleteEvent(CalendarEvent event,
                                                            std::shared_ptr<const CalendarAccount> account,
                                                            CalendarCategory category) {
  QPointer<SyncQueueManager> self(this);
  logLine(QStringLiteral("同步删除事件: ") + event.id + u' ' + event.title);
  const auto& ports = _engine.get<EventWriteBack>();
  const auto failed = [&event](const std::optional<QString>& error) {
    logLine(QStringLiteral("同步删除失败: ") + event.id);
    return eventPushFailure(error);
  };
  switch (account->type) {
    case CalendarAccountType::local: break;
    case CalendarAccountType::google: {
      if (!ports.google) break;
      if (event.remoteId.startsWith(kEventPushLegacyGooglePrefix)) co_return failed(kEventPushGoogleMigrationText);
      const std::shared_ptr<GoogleEventWriter> google = ports.google;
      QCoro::Task<std::optional<QString>> deleting =
          google->deleteEvent(eventPushGoogleIdentity(*account), category.id, event);
      const std::optional<QString> error = co_await deleting;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
      if (error) co_return failed(error);
      co_return SyncOutcome::success();
    }
    case CalendarAccountType::caldav: {
      if (!ports.caldav) break;
      const std::shared_ptr<CalDavEventWriter> caldav = ports.caldav;
      if (caldav->isComponentRemoteId(event.remoteId))
        co_return failed(QStringLiteral("暂不支持直接删除 CalDAV 循环例外资源，请在原日历服务中删除该事件"));
      const QString server = account->url.value_or(QString());
      if (!caldavResourcePath(server, {}, event.remoteId, event.id, false))
        co_return failed(QStringLiteral("CalDAV 日程地址不在该账户的服务器上"));
      QCoro::Task<AccountCredentials> reading = _engine.get<CalendarAccountManager>().credentials(account->id);
      const AccountCredentials credentials = co_await reading;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
      const QString user = account->username.value_or(QString());
      const QString password = credentials.password.value_or(QString());
      QCoro::Task<CalDavEventWriter::Deleted> deleting =
          caldav->requestDeleteEvent(server, event.remoteId, user, password, event.etag());
      const CalDavEventWriter::Deleted deleted = co_await deleting;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
      if (deleted.error && deleted.outcome == WriteOutcome::conflict) {
        // Changed on the server since the last pull: its version stays there, the entry waits.
        logLine(QStringLiteral("[CalDAV] 删除冲突，服务器版本保留，等待用户处理: ") + event.id);
        co_return SyncOutcome::conflicted(*deleted.error);
      }
      if (deleted.error) co_return failed(deleted.error);
      // The calendar's stored tag stays: a tag read now would also cover other
      // clients' changes made since the last pull, which would then never be pulled.
      logLine(QStringLiteral("CalDAV 删除成功: ") + event.id);
      co_return SyncOutcome::success();
    }
    case CalendarAccountType::outlook: {
      if (!ports.outlook) break;
      const std::shared_ptr<OutlookEventWriter> outlook = ports.outlook;
      QCoro::Task<std::optional<QString>> deleting = outlook->deleteEvent(account, event.remoteId);
      const std::optional<QString> error = co_await deleting;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
      if (error) co_return failed(error);
      logLine(QStringLiteral("Outlook 删除成功: ") + event.id);
      co_return SyncOutcome::success();
    }
    case CalendarAccountType::system: {
      if (!ports.device) break;
      const std::shared_ptr<DeviceEventWriter> device = ports.device;
      QCoro::Task<DeviceEventWriter::Written> removing = device->remove(category.id, event.remoteId);
      const DeviceEventWriter::Written written = co_await removing;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
      if (written.ok) {
        logLine(QStringLiteral("系统日历删除成功: ") + event.id);
        co_return SyncOutcome::success();
      }
      logLine(QStringLiteral("系统日历删除失败: ") + event.id);
      const QString errors = written.errors.join(u';');
      co_return failed(errors.isEmpty() ? QStringLiteral("未知错误") : errors);
    }
    case CalendarAccountType::exchange:
    case CalendarAccountType::subscription: break;
  }
  logLine(QStringLiteral("[Queue] skip event write-back without a route: ") + calendarAccountTypeName(account->type) +
          u' ' + event.id);
  co_return SyncOutcome::success();
}

QCoro::Task<SyncOutcome> SyncQueueManager::_createOrUpdateDeviceEvent(CalendarCategory category, CalendarEvent& event) {
  QPointer<SyncQueueManager> self(this);
  const std::shared_ptr<DeviceEventWriter> device = _engine.get<EventWriteBack>().device;
  if (!device) {
    logLine(QStringLiteral("[Queue] skip event write-back without a route: system ") + event.id);
    co_return SyncOutcome::success();
  }
  const CalendarEvent record = deviceEventOf(_engine, category.id, event);
  const auto text = [](const OptionalDateTime& value) {
    return value ? value->toIso8601() : QStringLiteral("null");
  };
  logLine(QStringLiteral("deviceEvent 日志："));
  logLine(QStringLiteral("  calendarId: ") + category.id);
  logLine(QStringLiteral("  start: ") + text(record.start) + QStringLiteral(" startTimezone: ") +
          record.startTimezone.value_or(QString()));
  logLine(QStringLiteral("  end: ") + text(record.end) + QStringLiteral(" endTimezone: ") +
          record.endTimezone.value_or(QString()));
  logLine(QStringLiteral("  allDay: ") + (record.allDay ? QStringLiteral("true") : QStringLiteral("false")) +
          QStringLiteral(" remoteId: ") + QString(record.remoteId));
  logLine(QStringLiteral("  rule: ") +
          eventRecurrenceToDeviceRule(record.recurrence ? std::optional<EventRecurrence>(*record.recurrence)
                                                        : std::nullopt)
              .value_or(QStringLiteral("none")));
  if (!record.start || !record.end) logLine(QStringLiteral("  start 或 end 为空"));
  else logLine(QStringLiteral("  start < end: ") + (record.start->isBefore(*record.end) ? QStringLiteral("true") : QStringLiteral("false")));
  QCoro::Task<DeviceEventWriter::Written> writing = device->createOrUpdate(category.id, record);
  const DeviceEventWriter::Written written = co_await writing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  if (written.ok && !written.eventId.isEmpty()) {
    event.remoteId = written.eventId;
    QCoro::Task<> storing = eventPushStoreIdentity(_engine, event);
    co_await storing;
    logLine(QStringLiteral("系统日历创建成功: ") + event.id + QStringLiteral(" remoteId: ") + written.eventId);
    co_return SyncOutcome::success();
  }
  logLine(QStringLiteral("系统日历创建失败: ") + event.title);
  for (const QString& error : written.errors) logLine(QStringLiteral("系统日历错误: ") + error);
  if (written.errors.isEmpty()) co_return SyncOutcome::failure(QString());
  co_return SyncOutcome::failure(written.errors.join(u';'));
}
