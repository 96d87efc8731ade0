#include "wiring/event_write_back_install.h"

#include "accounts/caldav/caldav_client.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_calendar_client.h"
#include "accounts/google/google_event_mapper.h"
#include "accounts/outlook/outlook_client.h"
#include "accounts/desktop/system_calendar_manager.h"
#include "engine/engine.h"
#include "accounts/event_write_back.h"

#include <QPointer>

namespace {

// Every writer answers "gone" once its engine's client is destroyed.
const QString kWriteBackGoneText = QStringLiteral("日历客户端已关闭");

class ClientCalDavEventWriter final : public CalDavEventWriter {
 public:
  explicit ClientCalDavEventWriter(Engine& engine) : _engine(engine) {}

  QCoro::Task<Written> requestCreateEvent(QString ics, QString serverUrl, QString href, QString user,
                                          QString password) override {
    QCoro::Task<CalDavWriteResult> putting =
        CalDavClient::requestCreateEvent(_engine, ics, serverUrl, href, user, password);
    const CalDavWriteResult result = co_await putting;
    co_return Written{result.etag, result.error, result.outcome, result.retryAfter};
  }
  QCoro::Task<Written> requestUpdateEvent(QString ics, QString serverUrl, QString remoteId, QString user,
                                          QString password, QString etag) override {
    QCoro::Task<CalDavWriteResult> putting =
        CalDavClient::requestUpdateEvent(_engine, ics, serverUrl, remoteId, user, password, etag);
    const CalDavWriteResult result = co_await putting;
    co_return Written{result.etag, result.error, result.outcome, result.retryAfter};
  }
  QCoro::Task<Deleted> requestDeleteEvent(QString serverUrl, QString remoteId, QString user, QString password,
                                          QString etag) override {
    QCoro::Task<CalDavDeleteResult> deleting =
        CalDavClient::requestDeleteEvent(_engine, serverUrl, remoteId, user, password, etag);
    const CalDavDeleteResult result = co_await deleting;
    if (result.deleted) co_return Deleted{std::nullopt, WriteOutcome::ok};
    co_return Deleted{result.error.value_or(QStringLiteral("CalDAV接口错误: ") + QString::number(result.statusCode)),
                      result.outcome, result.retryAfter};
  }
  QCoro::Task<Resource> requestResource(QString serverUrl, QString remoteId, QString user, QString password) override {
    QCoro::Task<CalDavResource> reading = CalDavClient::requestResource(_engine, serverUrl, remoteId, user, password);
    const CalDavResource r = co_await reading;
    co_return Resource{r.statusCode, r.etag, r.data};
  }
  [[nodiscard]] bool isComponentRemoteId(const QString& remoteId) const override {
    return CalDavClient::isComponentRemoteId(remoteId);
  }
  [[nodiscard]] QString resourceHrefForRemoteId(const QString& remoteId) const override {
    return CalDavClient::resourceHrefForRemoteId(remoteId);
  }
  [[nodiscard]] bool isDingTalkServer(const QString& url) const override {
    return CalDavClient::_isDingTalkUrl(_engine, url);
  }

 private:
  Engine& _engine;
};

class ClientGoogleEventWriter final : public GoogleEventWriter {
 public:
  // The client is a service of the same engine as this port.
  explicit ClientGoogleEventWriter(GoogleCalendarClient& client) : _client(client) {}

  QCoro::Task<Written> insertEvent(QString identity, QString categoryId, CalendarEvent event) override {
    QCoro::Task<GoogleResult<Json>> inserting = _client.insertEvent(identity, categoryId, event);
    const GoogleResult<Json> result = co_await inserting;
    co_return written(result);
  }
  QCoro::Task<Written> updateEvent(QString identity, QString categoryId, CalendarEvent event) override {
    QCoro::Task<GoogleResult<Json>> updating = _client.updateEvent(identity, categoryId, event);
    const GoogleResult<Json> result = co_await updating;
    co_return written(result);
  }
  QCoro::Task<std::optional<QString>> deleteEvent(QString identity, QString categoryId, CalendarEvent event) override {
    QCoro::Task<GoogleResult<bool>> deleting = _client.deleteEvent(identity, categoryId, event);
    const GoogleResult<bool> result = co_await deleting;
    if (result.ok()) co_return std::nullopt;
    co_return result.error->toString();
  }
  [[nodiscard]] QString recurrenceFingerprint(const CalendarEvent& event) const override {
    return GoogleEventMapper::recurrenceFingerprint(event);
  }

 private:
  static Written written(const GoogleResult<Json>& result) {
    if (!result.ok()) return Written{std::nullopt, result.error->toString()};
    return Written{result.value, std::nullopt};
  }
  GoogleCalendarClient& _client;
};

class ClientOutlookEventWriter final : public OutlookEventWriter {
 public:
  explicit ClientOutlookEventWriter(OutlookClient& client) : _client(&client) {}

  QCoro::Task<Written> createEvent(std::shared_ptr<const CalendarAccount> account, QString calendarId,
                                   Json body) override {
    if (!_client) co_return Written{std::nullopt, kWriteBackGoneText};
    QCoro::Task<OutlookWriteResult> creating = _client->createEvent(account, calendarId, body);
    const OutlookWriteResult result = co_await creating;
    co_return Written{result.event, result.error};
  }
  QCoro::Task<Written> updateEvent(std::shared_ptr<const CalendarAccount> account, QString calendarId, QString eventId,
                                   Json body) override {
    if (!_client) co_return Written{std::nullopt, kWriteBackGoneText};
    QCoro::Task<OutlookWriteResult> updating = _client->updateEvent(account, calendarId, eventId, body);
    const OutlookWriteResult result = co_await updating;
    co_return Written{result.event, result.error};
  }
  QCoro::Task<std::optional<QString>> deleteEvent(std::shared_ptr<const CalendarAccount> account,
                                                  QString eventId) override {
    if (!_client) co_return kWriteBackGoneText;
    QCoro::Task<OutlookDeleteResult> deleting = _client->deleteEvent(account, eventId);
    const OutlookDeleteResult result = co_await deleting;
    if (result.deleted) co_return std::nullopt;
    co_return result.error.value_or(QStringLiteral("Outlook接口错误"));
  }

 private:
  QPointer<OutlookClient> _client;
};

class StoreDeviceEventWriter final : public DeviceEventWriter {
 public:
  explicit StoreDeviceEventWriter(SystemCalendarManager& manager) : _manager(&manager) {}

  QCoro::Task<Written> createOrUpdate(QString calendarId, CalendarEvent event) override {
    if (!_manager) co_return Written{false, {}, {kWriteBackGoneText}};
    event.categoryId = calendarId;
    QCoro::Task<SystemCalendarManager::WriteResult> writing = _manager->createOrUpdateDeviceEvent(event);
    const SystemCalendarManager::WriteResult result = co_await writing;
    co_return written(result);
  }
  QCoro::Task<Written> remove(QString calendarId, QString eventId) override {
    if (!_manager) co_return Written{false, {}, {kWriteBackGoneText}};
    QCoro::Task<SystemCalendarManager::WriteResult> removing = _manager->deleteDeviceEvent(calendarId, eventId);
    const SystemCalendarManager::WriteResult result = co_await removing;
    co_return written(result);
  }

 private:
  static Written written(const SystemCalendarManager::WriteResult& result) {
    Written out{result.ok, result.eventId, {}};
    if (!result.ok && !result.error.isEmpty()) out.errors << result.error;
    return out;
  }
  QPointer<SystemCalendarManager> _manager;
};

}  // namespace

void installEventWriteBack(Engine& engine) {
  auto& ports = engine.get<EventWriteBack>();
  ports.caldav = std::make_shared<ClientCalDavEventWriter>(engine);
  if (engine.get<GoogleCalendarAuth>().configured())
    ports.google = std::make_shared<ClientGoogleEventWriter>(engine.get<GoogleCalendarClient>());
  if (engine.get<OutlookClient>().configured())
    ports.outlook = std::make_shared<ClientOutlookEventWriter>(engine.get<OutlookClient>());
  ports.device = std::make_shared<StoreDeviceEventWriter>(engine.get<SystemCalendarManager>());
}
