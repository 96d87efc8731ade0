// The server-reminder calls of the sync client.

#include "sync/transport/server_sync_client.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "net/http_client.h"
#include "platform/device_identity.h"
#include "settings/settings_manager.h"
#include "sync/sync_queue_database.h"
#include "sync/sync_wire.h"
#include "user/user_manager.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"

#include <QPointer>
#include <QSet>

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
  net::Await<QString> registrationAnswer([this](std::function<void(QString)> answer) {
    _engine.get<DeviceIdentity>().getJPushRegistrationId([answer](const QString& id) { answer(id); });
  });
  const QString registrationId = co_await registrationAnswer;
  if (!self) co_return body;
  const QString zone = _engine.get<TimeZoneHelper>().getReliableLocalTimezoneForReminder();
  if (!zone.isEmpty()) body["timezone"] = json::toStd(zone);
  if (!deviceId.isEmpty()) body["device_id"] = json::toStd(deviceId);
  if (!registrationId.isEmpty()) body["registration_id"] = json::toStd(registrationId);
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

// ---- the reminder writes and cancellations

namespace {

const QString kReminderSettingsChanged = QStringLiteral("同步设置已变更");

QString reminderText(const Json& value) {
  if (value.is_string()) return json::toQ(value.get<std::string>());
  if (value.is_null()) return {};
  return json::toQ(value.dump());
}

// A reply posted to a reminder path; `error` set when it ended on the device.
struct ReminderPost {
  net::HttpResponse response;
  QString error;
};

// Built outside the coroutines: GCC 12 destroys some temporaries of a
// coroutine twice, so they keep none.
net::HttpRequest reminderPostRequest(const QString& url, const QByteArray& body,
                                     const QList<std::pair<QByteArray, QByteArray>>& headers, int deadlineMs) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = QUrl(url);
  for (const auto& [name, value] : headers) request.setHeader(name, value);
  request.body = body;
  request.deadlineMs = deadlineMs;
  return request;
}

QString reminderExchangeProblem(const net::HttpResponse& response) {
  if (response.failure == net::Failure::none || response.failure == net::Failure::httpStatus) return {};
  return response.errorText.isEmpty() ? net::failureName(response.failure) : response.errorText;
}

}  // namespace

bool ServerSyncClient::reminderAllowed(const Json& row) const {
  const QString kind = row.is_object() ? reminderText(row.value("item_type", Json())) : QString();
  const int type = kind == QLatin1String("todo") ? 2 : kind == QLatin1String("course") ? 12 : 1;
  return _engine.get<SettingsManager>().cloudSyncAllows(type);
}

Json ServerSyncClient::reminderSourceFields(const QString& remoteId, ServerDataType type) const {
  bool ok = false;
  const qint64 id = remoteId.toLongLong(&ok);
  if (!ok || id < 1) return Json::object();
  return Json{{"source_id", id}, {"source_cursor", reminderCursor(type)}};
}

bool ServerSyncClient::reminderRowsAccepted(const Json& reply, const QList<Json>& rows, bool replacement,
                                            bool routeFlag) {
  if (!reply.is_object()) return false;
  const qint64 sent = rows.size();
  if (replacement)
    return syncWireInt(reply, "inserted") == sent && (!routeFlag || syncWireInt(reply, "route_inserted") == sent);
  const auto data = reply.find("data");
  if (data == reply.end() || !data->is_array() || qint64(data->size()) != sent) return false;
  QSet<QString> answered;
  for (const Json& entry : *data) {
    if (!entry.is_object() || entry.value("status", Json()) != "ok" || entry.value("route_status", Json()) == "error")
      return false;
    answered.insert(reminderText(entry.value("client_id", Json())) + u'@' +
                    reminderText(entry.value("trigger_time", Json())));
  }
  QSet<QString> wanted;
  for (const Json& row : rows)
    wanted.insert(reminderText(row.value("client_id", Json())) + u'@' + reminderText(row.value("trigger_time", Json())));
  return answered == wanted;
}

ServerSyncClient::ReminderResult ServerSyncClient::parseReminderCancellationResponse(int status, const QByteArray& body) {
  if (status < 200 || status > 299) return {false, status};
  const std::optional<Json> reply = _decodeJsonMap(body);
  if (!reply) return {false, -1};
  const auto code = reply->find("errcode");
  if (code == reply->end()) return {true, 0};
  const std::optional<qint64> value = syncWireInt(*code);
  if (!value) return {false, -1};
  if (*value == 0) return {true, 0};
  return {false, int(*value)};
}

QCoro::Task<std::pair<std::optional<QList<Json>>, QString>> ServerSyncClient::_appliedReminderRows(
    const QList<Json>& rows_) {
  const QList<Json> rows = rows_;
  using Answer = std::pair<std::optional<QList<Json>>, QString>;
  QPointer<ServerSyncClient> self(this);
  const auto& user = _engine.get<UserManager>();
  if (!user.currentUser) co_return Answer{std::nullopt, QStringLiteral("提醒同步账号不可用")};
  const qint64 accountId = user.currentUser->id;
  const QString account = QString::number(accountId);
  const auto withSource = [](const Json& row) { return syncWireInt(row, "source_id").value_or(0) >= 1; };
  QMap<int, QSet<QString>> retained;  // wire number 1 or 2 → identities
  for (const Json& row : rows) {
    if (!withSource(row)) continue;
    const QString kind = reminderText(row.value("item_type", Json()));
    if (kind != QLatin1String("event") && kind != QLatin1String("todo")) continue;
    const int type = kind == QLatin1String("todo") ? 2 : 1;
    if (retained.contains(type)) continue;
    auto& store = _engine.get<SyncQueueDatabase>();
    net::Await<QSet<QString>> read([&store, account, type](auto answer) {
      store.retainedPullIdentities(account, type, [answer](QSet<QString> ids, QString) { answer(std::move(ids)); });
    });
    QSet<QString> ids = co_await read;
    if (!self) co_return Answer{std::nullopt, QStringLiteral("提醒同步账号已变化")};
    retained.insert(type, std::move(ids));
  }
  const auto& now = _engine.get<UserManager>();
  if (!now.currentUser || now.currentUser->id != accountId)
    co_return Answer{std::nullopt, QStringLiteral("提醒同步账号已变化")};
  QList<Json> kept;
  for (const Json& row : rows) {
    if (!withSource(row)) {
      kept.append(row);
      continue;
    }
    const int type = reminderText(row.value("item_type", Json())) == QLatin1String("todo") ? 2 : 1;
    const QSet<QString> ids = retained.value(type);
    const bool allNumbers = std::all_of(ids.begin(), ids.end(), [](const QString& id) {
      bool ok = false;
      return id.toLongLong(&ok) >= 1 && ok;
    });
    if (syncWireInt(row, "source_cursor").value_or(0) >= 1 &&
        !ids.contains(QString::number(*syncWireInt(row, "source_id"))) && allNumbers)
      kept.append(row);
  }
  co_return Answer{kept, QString()};
}

QCoro::Task<net::HttpResponse> ServerSyncClient::_postReminder(const QString& path_, const QByteArray& body_,
                                                              const std::optional<QString>& token_,
                                                              std::optional<qint64> syncPolicyRevision,
                                                              QString* error) {
  const QString path = path_;
  const QByteArray body = body_;
  const std::optional<QString> token = token_;
  QPointer<ServerSyncClient> self(this);
  const auto revisionMoved = [this, syncPolicyRevision] {
    return syncPolicyRevision && *syncPolicyRevision != _engine.get<SettingsManager>().cloudSyncRevision();
  };
  if (revisionMoved()) {
    *error = kReminderSettingsChanged;
    co_return net::HttpResponse{};
  }
  QCoro::Task<QList<std::pair<QByteArray, QByteArray>>> headerTask = _headers(token);
  const auto headers = co_await headerTask;
  if (!self) co_return net::HttpResponse{};
  const net::HttpRequest request = reminderPostRequest(_url(path), body, headers, _config.deadlineMs);
  QCoro::Task<net::HttpResponse> exchange = _exchange(request);
  net::HttpResponse response = co_await exchange;
  if (!self) co_return response;
  if (revisionMoved()) *error = kReminderSettingsChanged;
  else *error = reminderExchangeProblem(response);
  co_return response;
}

ServerSyncClient::ReminderResult ServerSyncClient::_parseReminderWriteResponse(const net::HttpResponse& response,
                                                                               const QList<Json>& rows,
                                                                               bool replacement, bool routeFlag) {
  const std::optional<Json> reply = _decodeJsonMap(response.body);
  const std::optional<qint64> code = reply ? syncWireInt(*reply, "errcode") : std::nullopt;
  if (response.status == 401) {
    _markExpired();
    return {false, 401};
  }
  if (response.status == 200 && code == 0)
    return reminderRowsAccepted(*reply, rows, replacement, routeFlag) ? ReminderResult{true, 0}
                                                                      : ReminderResult{false, -100};
  const int failed = code && *code != 0 ? int(*code) : response.status == 200 ? -100 : response.status;
  if (failed == 409 && pullHook) pullHook();
  return {false, failed};
}

QCoro::Task<ServerSyncClient::ReminderResult> ServerSyncClient::_writeReminders(const QString& path_,
                                                                               const QList<Json>& rows_,
                                                                               const std::optional<QString>& token_,
                                                                               bool replacement, bool filterKinds) {
  const QString path = path_;
  QList<Json> rows = rows_;
  const std::optional<QString> token = token_;
  QPointer<ServerSyncClient> self(this);
  if (!_engine.get<SettingsManager>().enableCloudSync()) co_return ReminderResult{false, std::nullopt};
  const qint64 revision = _engine.get<SettingsManager>().cloudSyncRevision();
  if (filterKinds) rows.removeIf([this](const Json& row) { return !reminderAllowed(row); });
  if (_shortCircuitLoginOnly(token)) co_return ReminderResult{false, 401};
  if (!isConfigured()) co_return ReminderResult{false, -1};
  QCoro::Task<std::pair<std::optional<QList<Json>>, QString>> applying = _appliedReminderRows(rows);
  const auto [applied, problem] = co_await applying;
  if (!self || !applied) co_return ReminderResult{false, -1};
  const bool withheld = applied->size() < rows.size();
  if (applied->isEmpty() && !replacement) co_return withheld ? ReminderResult{false, std::nullopt} : ReminderResult{true, 0};
  Json list = Json::array();
  for (const Json& row : *applied) list.push_back(row);
  QCoro::Task<Json> built = _buildReminderRequestBody(list);
  const Json body = co_await built;
  if (!self) co_return ReminderResult{false, -1};
  const bool routeFlag = body.value("local_route_enabled", false) == true && body.contains("device_id");
  QString error;
  QCoro::Task<net::HttpResponse> posting = _postReminder(path, json::dumpBytes(body), token, revision, &error);
  const net::HttpResponse response = co_await posting;
  if (!self || !error.isEmpty()) co_return ReminderResult{false, -1};
  // The account changed during the call: the answer is read, but no session expires.
  if (token && !token->isEmpty() && _currentToken() != token) {
    const ReminderResult parsed = parseReminderCancellationResponse(response.status, response.body);
    const std::optional<Json> reply = _decodeJsonMap(response.body);
    if (parsed.ok && !withheld && reply && reminderRowsAccepted(*reply, *applied, replacement, routeFlag))
      co_return parsed;
    co_return ReminderResult{false, -100};
  }
  ReminderResult result = _parseReminderWriteResponse(response, *applied, replacement, routeFlag);
  if (withheld) result.ok = false;
  co_return result;
}

QCoro::Task<ServerSyncClient::ReminderResult> ServerSyncClient::reportReminders(const QList<Json>& rows,
                                                                               const std::optional<QString>& token) {
  const QList<Json> copied = rows;
  const std::optional<QString> tokenCopy = token;
  QCoro::Task<ReminderResult> write =
      _writeReminders(QStringLiteral("/reminders/report"), copied, tokenCopy, false, true);
  co_return co_await write;
}

QCoro::Task<ServerSyncClient::ReminderResult> ServerSyncClient::replaceAllReminders(const QList<Json>& rows,
                                                                                   const std::optional<QString>& token) {
  const QList<Json> copied = rows;
  const std::optional<QString> tokenCopy = token;
  auto& settings = _engine.get<SettingsManager>();
  if (!settings.enableCloudSync()) co_return ReminderResult{false, std::nullopt};
  // The service's set holds rows of a kind this device no longer reports: never replaced then.
  if (!settings.cloudSyncAllows(1) || !settings.cloudSyncAllows(2) || !settings.cloudSyncAllows(12)) {
    QCoro::Task<ReminderResult> report = reportReminders(copied, tokenCopy);
    co_return co_await report;
  }
  QCoro::Task<ReminderResult> write =
      _writeReminders(QStringLiteral("/reminders/replace_all"), copied, tokenCopy, true, false);
  co_return co_await write;
}

QCoro::Task<ServerSyncClient::ReminderResult> ServerSyncClient::_cancelReminders(const QString& path_,
                                                                                const Json& body_,
                                                                                const std::optional<QString>& token_,
                                                                                const QString& logLabel_) {
  const QString path = path_;
  const Json body = body_;
  const std::optional<QString> token = token_;
  const QString logLabel = logLabel_;
  QPointer<ServerSyncClient> self(this);
  if (!isConfigured()) co_return ReminderResult{false, -1};
  QString error;
  QCoro::Task<net::HttpResponse> posting = _postReminder(path, json::dumpBytes(body), token, std::nullopt, &error);
  const net::HttpResponse response = co_await posting;
  if (!self || !error.isEmpty()) co_return ReminderResult{false, -1};
  if (response.status != 200) co_return ReminderResult{false, response.status};
  logLine(logLabel + QString::fromUtf8(response.body));
  co_return parseReminderCancellationResponse(200, response.body);
}

QCoro::Task<ServerSyncClient::ReminderResult> ServerSyncClient::cancelBatchReminders(const std::optional<QString>& token,
                                                                                    const QStringList& clientIds) {
  const std::optional<QString> tokenCopy = token;
  if (_shortCircuitLoginOnly(tokenCopy)) co_return ReminderResult{false, 401};
  Json ids = Json::array();
  for (const QString& id : clientIds)
    if (!id.trimmed().isEmpty()) ids.push_back(json::toStd(id));
  if (ids.empty()) co_return ReminderResult{true, 0};
  QCoro::Task<ReminderResult> cancel = _cancelReminders(QStringLiteral("/reminders/cancel_batch"),
                                                        Json{{"client_ids", ids}}, tokenCopy,
                                                        QStringLiteral("Reminder cancel_batch resp: "));
  co_return co_await cancel;
}

QCoro::Task<ServerSyncClient::ReminderResult> ServerSyncClient::cancelAllReminders(const std::optional<QString>& token) {
  const std::optional<QString> tokenCopy = token;
  if (_shortCircuitLoginOnly(tokenCopy)) co_return ReminderResult{false, 401};
  QCoro::Task<ReminderResult> cancel = _cancelReminders(QStringLiteral("/reminders/cancel_all"), Json::object(),
                                                        tokenCopy, QStringLiteral("Reminders cancel_all resp: "));
  co_return co_await cancel;
}
