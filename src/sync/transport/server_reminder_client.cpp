// The server-reminder calls of the sync client.

#include "sync/transport/server_sync_client.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "net/http_client.h"
#include "platform/device_identity.h"
#include "sync/sync_wire.h"
#include "utils/time_zone_helper.h"

#include <QPointer>

QCoro::Task<Json> ServerSyncClient::_buildReminderRequestBody(const Json& rows_) {
  const Json rows = rows_;
  QPointer<ServerSyncClient> self(this);
  net::Await<QString> deviceIdAnswer([this](std::function<void(QString)> answer) {
    _engine.get<DeviceIdentity>().getDeviceUniqueId([answer](const QString& id) { answer(id); });
  });
  const QString deviceId = co_await deviceIdAnswer;
  Json body = Json::object();
  body["reminders"] = rows.is_array() ? rows : Json::array();
  body["local_route_enabled"] = true;
  if (!self) co_return body;
  const QString zone = _engine.get<TimeZoneHelper>().getReliableLocalTimezoneForReminder();
  if (!zone.isEmpty()) body["timezone"] = json::toStd(zone);
  if (!deviceId.isEmpty()) body["device_id"] = json::toStd(deviceId);
  co_return body;
}

QCoro::Task<std::pair<bool, bool>> ServerSyncClient::reportCycleReminders(const Json& payload_, const QString& token_,
                                                                          bool localRouteEnabled,
                                                                          const IsCurrent& current_) {
  const Json payload = payload_;
  const QString token = token_;
  const IsCurrent current = current_;
  QPointer<ServerSyncClient> self(this);
  constexpr std::pair<bool, bool> refused{false, false};
  if (!isConfigured() || !payload.is_object()) co_return refused;
  const Json rows = payload.contains("reminders") ? payload.at("reminders") : Json::array();
  QCoro::Task<Json> built = _buildReminderRequestBody(rows);
  Json body = co_await built;
  if (!self) co_return refused;
  for (auto it = payload.begin(); it != payload.end(); ++it) body[it.key()] = it.value();
  if (!(current && current()) || !body.contains("device_id")) co_return refused;
  body["scope"] = "cycle";
  body["local_route_enabled"] = localRouteEnabled;
  QCoro::Task<QList<std::pair<QByteArray, QByteArray>>> headerTask = _headers(token);
  const auto headers = co_await headerTask;
  if (!self || !current()) co_return refused;
  net::HttpRequest request;
  request.method = "POST";
  request.url = QUrl(_url(QStringLiteral("/reminders/report")));
  for (const auto& [name, value] : headers) request.setHeader(name, value);
  request.body = json::dumpBytes(body);
  request.deadlineMs = _config.deadlineMs;
  QCoro::Task<net::HttpResponse> exchange = _exchange(request);
  const net::HttpResponse response = co_await exchange;
  if (!self || (response.failure != net::Failure::none && response.failure != net::Failure::httpStatus))
    co_return refused;
  const std::optional<Json> reply = _decodeJsonMap(response.body);
  if (!reply) co_return refused;
  const std::optional<qint64> code = syncWireInt(*reply, "errcode");
  const qsizetype sent = rows.is_array() ? qsizetype(rows.size()) : 0;
  const bool accepted = response.status == 200 && code == 0 && reply->value("reminder_scope", Json()) == "cycle" &&
                        syncWireInt(*reply, "inserted") == sent;
  co_return std::pair<bool, bool>{accepted, code == 409};
}
