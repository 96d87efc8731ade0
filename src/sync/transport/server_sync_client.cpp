#include "sync/transport/server_sync_client.h"

#include "engine/engine.h"
#include "net/backoff.h"
#include "net/coro.h"
#include "net/http_client.h"
#include "net/server_clock.h"
#include "net/secret_mask.h"
#include "net/service_origins.h"
#include "platform/device_identity.h"
#include "engine/preferences_store.h"
#include "settings/settings_manager.h"
#include "sync/error_codes.h"
#include "sync/sync_queue_database.h"
#include "sync/sync_wire.h"
#include "user/user_manager.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"

#include <QPointer>
#include <QUrlQuery>

namespace {

const QString kPausedText = QStringLiteral("此类数据的云同步已暂停");
const QString kFormatErrorText = QStringLiteral("响应格式错误");

ServerPushResult syncPushFailure(int code, const QString& text) {
  ServerPushResult result;
  result.errcode = code;
  result.errmsg = text;
  return result;
}

BatchPullResult syncPullFailure(std::optional<int> code, const QString& text) {
  BatchPullResult result;
  result.errcode = code;
  result.errmsg = text;
  return result;
}

// The reply's `errmsg` as text; none when missing.
std::optional<QString> syncReplyMessage(const Json& reply) {
  const auto it = reply.find("errmsg");
  if (it == reply.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? json::toQ(it->get<std::string>()) : json::dump(*it);
}

// The order in which the pull's query names its types (the cycle cursor comes first).
const QList<ServerDataType> kPullQueryOrder{
    ServerDataType::event,    ServerDataType::todo,           ServerDataType::category,
    ServerDataType::record,   ServerDataType::arrange,        ServerDataType::note,
    ServerDataType::todoList, ServerDataType::todoTag,        ServerDataType::recordCategory,
    ServerDataType::course,   ServerDataType::noteGroup,
};

QString syncTombstoneKey(ServerDataType type) {
  return QStringLiteral("todo_catalog_tombstones_v1_") + QString::number(wireNumber(type));
}

}  // namespace

ServerSyncClient::Config ServerSyncClient::Config::fromBuild() {
  Config config;
  config.origin = net::serviceOrigin(net::Service::sync).origin;
  return config;
}

ServerSyncClient::ServerSyncClient(Engine& engine) : ServerSyncClient(engine, Config::fromBuild()) {}

ServerSyncClient::ServerSyncClient(Engine& engine, Config config) : _engine(engine), _config(std::move(config)) {}

ServerSyncClient::~ServerSyncClient() = default;

QString ServerSyncClient::_url(const QString& path) const { return _config.origin + QStringLiteral("/1.0") + path; }

// ---- session

std::optional<QString> ServerSyncClient::_currentToken() const {
  const auto& user = _engine.get<UserManager>();
  if (!user.isCloudSyncEnabled() || !user.token || user.token->isEmpty()) return std::nullopt;
  return user.token;
}

std::optional<int> ServerSyncClient::_shortCircuitLoginOnly(const std::optional<QString>& authToken) const {
  if ((!authToken || authToken->isEmpty()) && !_currentToken()) return 401;
  return std::nullopt;
}

QString ServerSyncClient::_msg() { return humanReadableError(401); }

ServerSyncClient::Snapshot ServerSyncClient::snapshot(bool withCursor) const {
  const auto& user = _engine.get<UserManager>();
  Snapshot s;
  s.settingsRevision = _engine.get<SettingsManager>().cloudSyncRevision();
  s.sessionGeneration = user.sessionGeneration();
  if (user.currentUser) s.userId = user.currentUser->id;
  s.token = _currentToken();
  s.cursorGeneration = _cursorGeneration;
  s.withCursor = withCursor;
  return s;
}

bool ServerSyncClient::isCurrent(const Snapshot& s, const IsCurrent& callerCheck) const {
  if (callerCheck && !callerCheck()) return false;
  const auto& user = _engine.get<UserManager>();
  const std::optional<qint64> userId = user.currentUser ? std::optional(user.currentUser->id) : std::nullopt;
  // The session's generation, not its token text: a token the service rotates
  // within one session keeps a request current.
  if (s.settingsRevision != _engine.get<SettingsManager>().cloudSyncRevision() ||
      s.sessionGeneration != user.sessionGeneration() || s.userId != userId ||
      s.token.has_value() != _currentToken().has_value())
    return false;
  return !s.withCursor || s.cursorGeneration == _cursorGeneration;
}

void ServerSyncClient::_markExpired() { _engine.get<UserManager>().markSessionExpired(humanReadableError(401)); }

QCoro::Task<QString> ServerSyncClient::deviceId() {
  if (QString known = _engine.get<DeviceIdentity>().knownDeviceUniqueId(); !known.isEmpty()) co_return known;
  net::Await<QString> answer([this](std::function<void(QString)> done) {
    _engine.get<DeviceIdentity>().getDeviceUniqueId([done](const QString& id) { done(id); });
  });
  co_return co_await answer;
}

QCoro::Task<QList<std::pair<QByteArray, QByteArray>>> ServerSyncClient::_headers(const std::optional<QString>& token_) {
  std::optional<QString> token = token_;
  if (!token || token->isEmpty()) token = _currentToken();
  QPointer<ServerSyncClient> self(this);
  net::Await<QString> deviceIdAnswer([this](std::function<void(QString)> answer) {
    _engine.get<DeviceIdentity>().getDeviceUniqueId([answer](const QString& id) { answer(id); });
  });
  const QString deviceId = co_await deviceIdAnswer;
  QList<std::pair<QByteArray, QByteArray>> headers;
  if (!self) co_return headers;
  net::Await<QString> registrationAnswer([this](std::function<void(QString)> answer) {
    _engine.get<DeviceIdentity>().getJPushRegistrationId([answer](const QString& id) { answer(id); });
  });
  const QString registrationId = co_await registrationAnswer;
  if (!self) co_return headers;
  const auto add = [&headers](const char* name, const QByteArray& value) { headers.append({QByteArray(name), value}); };
  add("Content-Type", "application/json");
  if (token && !token->isEmpty()) add("Authorization", "Bearer " + token->toUtf8());
  if (!deviceId.isEmpty()) add("X-Device-Id", deviceId.toUtf8());
  if (!registrationId.isEmpty()) add("X-JPush-Registration-Id", registrationId.toUtf8());
  const QString zone = _engine.get<TimeZoneHelper>().getReliableLocalTimezoneForReminder();
  if (!zone.isEmpty()) add("X-Timezone", zone.toUtf8());
  co_return headers;
}

std::optional<Json> ServerSyncClient::_decodeJsonMap(const QByteArray& text, QString* error) {
  auto value = json::parse(text);
  if (!value || !value->is_object()) {
    if (error) *error = kFormatErrorText;
    return std::nullopt;
  }
  return value;
}

QCoro::Task<net::HttpResponse> ServerSyncClient::_exchange(net::HttpRequest request) {
  QCoro::Task<net::HttpResponse> fetch = _engine.get<net::HttpClient>().fetch(request, this);
  net::HttpResponse response = co_await fetch;
  // The service's clock, against which this device's stamps are weighed.
  if (response.status != 0) _engine.get<net::ServerClock>().observeDateHeader(response.header("Date"));
  co_return response;
}

// ---- outgoing rows

QString ServerSyncClient::_escapeSupplementaryPlaneRunes(const QString& text) {
  bool any = false;
  for (const QChar c : text)
    if (c.isHighSurrogate()) {
      any = true;
      break;
    }
  if (!any) return text;
  QString out;
  out.reserve(text.size() * 3);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += QStringLiteral("\\u") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
      out += QStringLiteral("\\u") + QStringLiteral("%1").arg(text[i + 1].unicode(), 4, 16, QLatin1Char('0'));
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

Json ServerSyncClient::_normalizeOutgoingSyncInfo(const Json& row) {
  Json out = row;
  if (!out.is_object()) return out;
  if (const auto it = out.find("client_id"); it != out.end() && !it->is_null())
    *it = it->is_string() ? *it : Json(it->dump());
  if (const auto it = out.find("data"); it != out.end() && it->is_string() && !it->get<std::string>().empty())
    *it = json::toStd(_escapeSupplementaryPlaneRunes(json::toQ(it->get<std::string>())));
  return out;
}

// ---- cursors

QString ServerSyncClient::_reminderCursorKey(ServerDataType type) const {
  const auto& user = _engine.get<UserManager>();
  const QString account = user.currentUser ? QString::number(user.currentUser->id) : QStringLiteral("null");
  return account + u':' + cursorKey(type);
}

QCoro::Task<std::optional<qint64>> ServerSyncClient::getLastServerTime(ServerDataType type) {
  QPointer<ServerSyncClient> self(this);
  const qint64 generation = _cursorGeneration;
  const QString reminderKey = _reminderCursorKey(type);
  const QString key = cursorKey(type);
  auto& store = _engine.get<SyncQueueDatabase>();
  // A cursor the store already knows costs no trip to its worker: a queue
  // sends hundreds of pushes, each of which reads it.
  std::optional<qint64> stored;
  if (const auto held = store.heldMetaInt(key)) {
    // Known here, on its way into the file with the queue.
    stored = *held;
  } else if (const auto known = store.knownMetaInt(key)) {
    stored = *known;
  } else {
    net::Await<std::pair<std::optional<qint64>, QString>> read([&store, key](auto answer) {
      store.getMetaInt(key, [answer](std::optional<qint64> value, QString error) { answer({value, error}); });
    });
    const auto [value, error] = co_await read;
    if (!self || !error.isEmpty()) co_return std::nullopt;
    stored = value;
  }
  qint64 value = stored.value_or(0);
  if (!stored) {
    // A cursor of an older version, kept in the preferences: moved once.
    const std::optional<qint64> legacy = _engine.preferences().getInt(key);
    if (legacy && *legacy >= 1) {
      net::Await<QString> moved([&store, key, legacy](auto answer) { store.setMetaInt(key, *legacy, answer); });
      const QString moveError = co_await moved;
      if (!self || !moveError.isEmpty()) co_return std::nullopt;
      _engine.preferences().remove(key);
      value = *legacy;
    }
  }
  if (_cursorGeneration == generation && _reminderCursorKey(type) == reminderKey)
    _reminderCursors[reminderKey] = std::max(_reminderCursors.value(reminderKey, 0), value);
  co_return value;
}

QCoro::Task<bool> ServerSyncClient::setLastServerTime(ServerDataType type, qint64 value) {
  QPointer<ServerSyncClient> self(this);
  const qint64 generation = _cursorGeneration;
  const QString reminderKey = _reminderCursorKey(type);
  const QString key = cursorKey(type);
  auto& store = _engine.get<SyncQueueDatabase>();
  net::Await<QString> written([&store, key, value](auto answer) { store.setMetaInt(key, value, answer); });
  const QString error = co_await written;
  if (!self || !error.isEmpty()) co_return false;
  if (_cursorGeneration == generation && _reminderCursorKey(type) == reminderKey) _reminderCursors[reminderKey] = value;
  logLine(QStringLiteral("Set LastServerTime: ") + serverDataTypeName(type) + QStringLiteral(" = ") +
          QString::number(value));
  co_return true;
}

// A push's cursor goes into the file with the queue's next write, which
// follows the pushed item's new server id: a crash in between leaves the old
// cursor, so the server sends the row back before the item can go up twice.
void ServerSyncClient::_holdLastServerTime(ServerDataType type, qint64 value) {
  // The newest cursor seen, for the reminder rows, is this one already.
  _reminderCursors[_reminderCursorKey(type)] = value;
  _engine.get<SyncQueueDatabase>().holdMetaIntForQueueWrite(cursorKey(type), value, [type, value](const QString& error) {
    if (error.isEmpty())
      logLine(QStringLiteral("Set LastServerTime: ") + serverDataTypeName(type) + QStringLiteral(" = ") +
              QString::number(value));
  });
}

QCoro::Task<bool> ServerSyncClient::resetLastServerTimeSilently(ServerDataType type) {
  ++_cursorGeneration;
  _reminderCursors.remove(_reminderCursorKey(type));
  QPointer<ServerSyncClient> self(this);
  auto& store = _engine.get<SyncQueueDatabase>();
  const QString key = cursorKey(type);
  net::Await<QString> written([&store, key](auto answer) { store.setMetaInt(key, 0, answer); });
  const QString error = co_await written;
  co_return self && error.isEmpty();
}

QCoro::Task<bool> ServerSyncClient::clearLastServerTimes() {
  ++_cursorGeneration;
  _reminderCursors.clear();
  for (const ServerDataType type : allServerDataTypes()) _engine.preferences().remove(cursorKey(type));
  QPointer<ServerSyncClient> self(this);
  auto& store = _engine.get<SyncQueueDatabase>();
  net::Await<QString> cleared([&store](auto answer) {
    store.clearAllMeta({SyncQueueDatabase::retainedAccountKey, SyncQueueDatabase::logoutCleanupPendingKey}, answer);
  });
  const QString error = co_await cleared;
  co_return self && error.isEmpty();
}

QCoro::Task<bool> ServerSyncClient::acknowledgeTodoCatalogTombstones(ServerDataType type, const Json& reply_) {
  const Json reply = reply_;
  if (type != ServerDataType::todoList && type != ServerDataType::todoTag) co_return true;
  const auto list = reply.is_object() ? reply.find(json::toStd(listKey(type))) : reply.end();
  if (!reply.is_object() || list == reply.end() || !list->is_array() ||
      syncWireInt(reply, "todo_catalog_tombstones_version") != 1)
    co_return true;
  QPointer<ServerSyncClient> self(this);
  auto& store = _engine.get<SyncQueueDatabase>();
  const QString key = syncTombstoneKey(type);
  net::Await<QString> written([&store, key](auto answer) { store.setMetaInt(key, 1, answer); });
  const QString error = co_await written;
  co_return self && error.isEmpty();
}

// ---- push

QCoro::Task<ServerPushResult> ServerSyncClient::pushSingle(ServerDataType type, const Json& row,
                                                           const PushOptions& options) {
  const QList<Json> rows{row};
  const PushOptions copied = options;
  QCoro::Task<ServerPushResult> push = pushBatch(type, rows, copied);
  co_return co_await push;
}

QCoro::Task<ServerPushResult> ServerSyncClient::pushBatch(ServerDataType type, const QList<Json>& rows_,
                                                          const PushOptions& options_) {
  const QList<Json> rows = rows_;
  const PushOptions options = options_;
  QPointer<ServerSyncClient> self(this);
  if (!_engine.get<SettingsManager>().cloudSyncAllows(wireNumber(type))) {
    ServerPushResult paused;
    paused.errmsg = kPausedText;
    co_return paused;
  }
  if (!isConfigured()) co_return syncPushFailure(errCodeNetworkFailure, notConfiguredText);
  if (_shortCircuitLoginOnly()) co_return syncPushFailure(401, _msg());

  const Snapshot before = snapshot(true);
  const auto stale = [&] { return !self || !isCurrent(before, options.requestIsCurrent); };
  // The cursor, the headers (the device id) and the staged rows of the type
  // are asked for at once: each answers on a later turn of the event loop,
  // and a push needs all three before it sends.
  const QString account = before.userId ? QString::number(*before.userId) : QString();
  std::optional<QCoro::Task<std::optional<qint64>>> cursorRead;
  if (!options.lastServerTimeOverride) cursorRead.emplace(getLastServerTime(type));
  QCoro::Task<QList<std::pair<QByteArray, QByteArray>>> headerTask = _headers(before.token);
  QCoro::Task<QMap<qint64, QString>> captureTask =
      [](SyncQueueDatabase* store, QString account, int wire) -> QCoro::Task<QMap<qint64, QString>> {
    if (account.isEmpty() || store->knownNoPullRows(account, wire)) co_return {};
    net::Await<QMap<qint64, QString>> capture([store, account, wire](auto answer) {
      store->capturePullRows(account, wire, [answer](QMap<qint64, QString> rows, QString) { answer(std::move(rows)); });
    });
    co_return co_await capture;
  }(&_engine.get<SyncQueueDatabase>(), account, wireNumber(type));
  std::optional<qint64> stored = options.lastServerTimeOverride;
  if (cursorRead) stored = co_await *cursorRead;
  const auto headers = co_await headerTask;
  const QMap<qint64, QString> captured = co_await captureTask;
  if (!self) co_return syncPushFailure(errCodeStaleRequest, staleText);
  if (!stored) co_return syncPushFailure(errCodeNetworkFailure, QStringLiteral("本地同步游标无法读取"));
  const qint64 cursor = *stored;

  QUrl url(_url(QStringLiteral("/sync/push")));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("data_type"), QString::number(wireNumber(type)));
  query.addQueryItem(QStringLiteral("last_server_time"), QString::number(cursor));
  query.addQueryItem(QStringLiteral("is_delete"), options.isForceDelete ? QStringLiteral("1") : QStringLiteral("0"));
  url.setQuery(query);
  Json body = Json::object();
  body["data"] = Json::array();
  for (const Json& row : rows) body["data"].push_back(_normalizeOutgoingSyncInfo(row));
  const QByteArray bodyBytes = json::dumpBytes(body);
  logLine(QStringLiteral("Push -> ") + net::maskedUrl(url));
  logLine(QStringLiteral("Push body length: ") + QString::number(bodyBytes.size()) + QStringLiteral(" bytes"));
  if (stale()) co_return syncPushFailure(errCodeStaleRequest, staleText);

  net::HttpRequest request;
  request.method = "POST";
  request.url = url;
  for (const auto& [name, value] : headers) request.setHeader(name, value);
  request.body = bodyBytes;
  request.deadlineMs = _config.deadlineMs;
  request.maxBodyBytes = 16 << 20;
  QCoro::Task<net::HttpResponse> exchange = _exchange(request);
  const net::HttpResponse response = co_await exchange;
  if (stale()) co_return syncPushFailure(errCodeStaleRequest, staleText);

  if (response.failure == net::Failure::timeout) {
    logLine(QStringLiteral("Push timeout after ") + QString::number(_config.deadlineMs / 1000) + u's');
    co_return syncPushFailure(errCodeNetworkFailure, QStringLiteral("同步上传超时(") +
                                                         QString::number(_config.deadlineMs / 1000) +
                                                         QStringLiteral("s)，请检查网络"));
  }
  if (response.failure != net::Failure::none && response.failure != net::Failure::httpStatus) {
    logLine(QStringLiteral("Push exception: ") + net::failureName(response.failure) + u' ' + response.errorText);
    co_return syncPushFailure(errCodeNetworkFailure, humanReadableError(errCodeNetworkFailure));
  }
  if (response.status == 401) {
    // Only a refusal of the session's own token expires it; a token rotated
    // since the request left makes the answer stale instead.
    if (_currentToken() != before.token) co_return syncPushFailure(errCodeStaleRequest, staleText);
    _markExpired();
    co_return syncPushFailure(401, _msg());
  }
  if (response.status != 200) {
    logLine(QStringLiteral("Push failed with status ") + QString::number(response.status) + QStringLiteral(": ") +
            net::maskedText(response.bodyText().left(2000)));
    ServerPushResult failed = syncPushFailure(response.status, QStringLiteral("HTTP ") + QString::number(response.status));
    failed.retryAfter = net::retryAfter(response, DateTime::now(_engine.clock()));
    co_return failed;
  }
  std::optional<Json> reply = _decodeJsonMap(response.body);
  if (!reply) co_return syncPushFailure(errCodeNetworkFailure, kFormatErrorText);
  const std::optional<qint64> code = syncWireInt(*reply, "errcode");
  // A reply without a readable code is a damaged reply, retried, never a refusal.
  if (!code) {
    logLine(QStringLiteral("Push failed: reply without errcode"));
    co_return syncPushFailure(errCodeNetworkFailure, kFormatErrorText);
  }
  if (*code != 0) {
    const std::optional<QString> message = syncReplyMessage(*reply);
    logLine(QStringLiteral("Push failed with errcode ") + QString::number(*code) + QStringLiteral(": ") +
            message.value_or(QString()));
    ServerPushResult refused;
    refused.errcode = int(*code);
    refused.errmsg = message;
    refused.needPull = *code == errCodeNeedPull;
    co_return refused;
  }

  QList<qint64> ids;
  if (!options.isForceDelete) {
    const auto fault = [](const QString& text) {
      ServerPushResult result = syncPushFailure(errCodeDatabaseError, text);
      result.acknowledgementFault = true;
      return result;
    };
    const auto listIt = reply->find("synced_id_list");
    const Json list = listIt != reply->end() && listIt->is_array() ? *listIt : Json::array();
    if (qsizetype(list.size()) != rows.size()) {
      logLine(QStringLiteral("Push ack count mismatch: sent=") + QString::number(rows.size()) + QStringLiteral(" ack=") +
              QString::number(list.size()));
      co_return fault(QStringLiteral("服务端确认数量异常，请重试"));
    }
    for (const Json& entry : list)
      if (const auto id = syncWireInt(entry)) ids.append(*id);
    if (ids.size() != rows.size() || std::any_of(ids.begin(), ids.end(), [](qint64 id) { return id < 1; }))
      co_return fault(QStringLiteral("服务端确认 ID 异常，请重试"));
    bool echoed = QSet<qint64>(ids.begin(), ids.end()).size() == ids.size();
    if (const auto clients = reply->find("client_id_list"); echoed && clients != reply->end()) {
      echoed = clients->is_array() && qsizetype(clients->size()) == rows.size();
      QSet<QString> seen;
      for (qsizetype i = 0; echoed && i < rows.size(); ++i) {
        const Json& entry = (*clients)[size_t(i)];
        const QString text = entry.is_string() ? json::toQ(entry.get<std::string>()) : json::toQ(entry.dump());
        const Json sent = body["data"][size_t(i)].value("client_id", Json());  // as it went out
        const QString sentText = sent.is_string() ? json::toQ(sent.get<std::string>()) : json::toQ(sent.dump());
        echoed = text == sentText && !seen.contains(text);
        seen.insert(text);
      }
    }
    if (!echoed) co_return fault(QStringLiteral("服务端确认标识异常，请重试"));

    if (before.userId && !ids.isEmpty() && !captured.isEmpty()) {
      auto& store = _engine.get<SyncQueueDatabase>();
      const int wire = wireNumber(type);
      net::Await<QString> dropped([&store, account, wire, ids, captured](auto answer) {
        store.acknowledgePullIds(account, wire, ids, captured, answer);
      });
      co_await dropped;
      if (stale()) co_return syncPushFailure(errCodeStaleRequest, staleText);
    }
  }

  const std::optional<qint64> lastServerTime = syncWireInt(*reply, "last_server_time");
  if (lastServerTime && type != ServerDataType::cycle && type != ServerDataType::noteGroup &&
      type != ServerDataType::note)
    _holdLastServerTime(type, *lastServerTime);
  ServerPushResult result;
  result.success = true;
  result.errcode = 0;
  if (!ids.isEmpty()) result.serverId = ids.first();
  result.syncedIds = ids;
  result.lastServerTime = lastServerTime;
  result.raw = std::move(*reply);
  co_return result;
}

// ---- batch pull

QCoro::Task<BatchPullResult> ServerSyncClient::batchPull(const PullRequest& request_) {
  const PullRequest request = request_;
  QPointer<ServerSyncClient> self(this);
  QSet<ServerDataType> need;
  for (const ServerDataType type : request.need)
    if (_engine.get<SettingsManager>().cloudSyncAllows(wireNumber(type))) need.insert(type);
  if (need.isEmpty()) {
    BatchPullResult nothing;
    nothing.success = true;
    co_return nothing;
  }
  if (!isConfigured()) co_return syncPullFailure(errCodeNetworkFailure, notConfiguredText);
  const Snapshot before = snapshot(false);
  const auto stale = [&] { return !self || !isCurrent(before, request.requestIsCurrent); };
  if (need.contains(ServerDataType::cycle) && !before.token)
    co_return syncPullFailure(std::nullopt, QStringLiteral("请先登录并开启账号云同步"));
  if (!before.token) co_return syncPullFailure(401, _msg());

  QUrlQuery query;
  bool fullPull = false;
  if (need.contains(ServerDataType::cycle)) {
    std::optional<qint64> cursor = request.cycleCursor;
    if (!cursor) {
      QCoro::Task<std::optional<qint64>> read = getLastServerTime(ServerDataType::cycle);
      cursor = co_await read;
      if (!self) co_return syncPullFailure(errCodeStaleRequest, staleText);
      if (!cursor) co_return syncPullFailure(errCodeNetworkFailure, QStringLiteral("本地同步游标无法读取"));
    }
    if (*cursor == 0) fullPull = true;
    query.addQueryItem(QStringLiteral("cycle_last_server_time"), QString::number(*cursor));
  }
  auto& store = _engine.get<SyncQueueDatabase>();
  for (const ServerDataType type : kPullQueryOrder) {
    if (!need.contains(type)) continue;
    qint64 cursor = 0;
    if (!request.fullPullTypes.contains(type)) {
      QCoro::Task<std::optional<qint64>> read = getLastServerTime(type);
      const std::optional<qint64> stored = co_await read;
      if (!self) co_return syncPullFailure(errCodeStaleRequest, staleText);
      if (!stored) co_return syncPullFailure(errCodeNetworkFailure, QStringLiteral("本地同步游标无法读取"));
      cursor = *stored;
    }
    if (cursor < 1) fullPull = true;
    query.addQueryItem(cursorReplyKey(type), QString::number(cursor));
    if (type == ServerDataType::todoList || type == ServerDataType::todoTag) {
      bool ask = cursor < 1;
      if (!ask) {
        const QString key = syncTombstoneKey(type);
        net::Await<std::pair<std::optional<qint64>, QString>> flag([&store, key](auto answer) {
          store.getMetaInt(key, [answer](std::optional<qint64> v, QString e) { answer({v, e}); });
        });
        const auto [value, error] = co_await flag;
        if (!self) co_return syncPullFailure(errCodeStaleRequest, staleText);
        if (!error.isEmpty()) co_return syncPullFailure(errCodeNetworkFailure, QStringLiteral("本地同步游标无法读取"));
        ask = value != 1;
      }
      if (ask) query.addQueryItem(QStringLiteral("todo_catalog_tombstones"), QStringLiteral("1"));
    }
  }
  const int deadlineMs = fullPull ? _config.fullPullDeadlineMs : _config.deadlineMs;
  const int seconds = deadlineMs / 1000;
  QUrl url(_url(QStringLiteral("/sync/batch_pull")));
  url.setQuery(query);
  logLine(QStringLiteral("BatchPull -> ") + net::maskedUrl(url));
  logLine(QStringLiteral("BatchPull params: ") + net::maskedText(query.toString()));
  logLine(QStringLiteral("BatchPull timeout: ") + QString::number(seconds) + QStringLiteral("s (hasFullPull=") +
          (fullPull ? QStringLiteral("true") : QStringLiteral("false")) + u')');

  QCoro::Task<QList<std::pair<QByteArray, QByteArray>>> headerTask = _headers(before.token);
  const auto headers = co_await headerTask;
  if (stale()) co_return syncPullFailure(errCodeStaleRequest, staleText);
  net::HttpRequest http;
  http.url = url;
  for (const auto& [name, value] : headers) http.setHeader(name, value);
  http.deadlineMs = deadlineMs;
  http.maxBodyBytes = _config.maxPullBytes;
  http.expectJson = true;  // a long reply is decoded on a worker
  QCoro::Task<net::HttpResponse> exchange = _exchange(http);
  net::HttpResponse response = co_await exchange;
  if (stale()) co_return syncPullFailure(errCodeStaleRequest, staleText);

  if (response.failure == net::Failure::timeout)
    co_return syncPullFailure(errCodeNetworkFailure,
                              QStringLiteral("批量拉取超时(") + QString::number(seconds) + QStringLiteral("s)"));
  if (response.failure != net::Failure::none && response.failure != net::Failure::httpStatus &&
      response.failure != net::Failure::badJson) {
    logLine(QStringLiteral("BatchPull exception: ") + net::failureName(response.failure) + u' ' + response.errorText);
    co_return syncPullFailure(errCodeNetworkFailure, humanReadableError(errCodeNetworkFailure));
  }
  if (response.status == 401) {
    if (_currentToken() != before.token) co_return syncPullFailure(errCodeStaleRequest, staleText);
    _markExpired();
    co_return syncPullFailure(401, _msg());
  }
  if (response.status != 200)
    co_return syncPullFailure(response.status, QStringLiteral("HTTP ") + QString::number(response.status));
  logLine(QStringLiteral("BatchPull resp ok: ") + QString::number(response.body.size()) + QStringLiteral(" chars"));
  if (!response.json || !response.json->is_object()) co_return syncPullFailure(errCodeNetworkFailure, kFormatErrorText);
  Json data = std::move(*response.json);  // a first pull may bring megabytes: moved, never copied
  const std::optional<qint64> code = syncWireInt(data, "errcode");
  if (!code) co_return syncPullFailure(errCodeNetworkFailure, kFormatErrorText);
  if (*code != 0) co_return syncPullFailure(int(*code), syncReplyMessage(data).value_or(QString()));

  BatchPullResult result;
  for (const ServerDataType type : allServerDataTypes()) {
    const std::string list = json::toStd(listKey(type));
    const std::string cursor = json::toStd(cursorReplyKey(type));
    if (!need.contains(type)) {
      data.erase(list);
      data.erase(cursor);
      continue;
    }
    if (type == ServerDataType::noteGroup && !data.contains(list) && !data.contains(cursor) &&
        !data.contains("note_group_schema_version"))
      continue;  // a server without note groups
    const bool listOk = data.contains(list) && (data.at(list).is_array() || data.at(list).is_null());
    const std::optional<qint64> cursorValue = syncWireInt(data, cursor.c_str());
    if (listOk && cursorValue && *cursorValue >= 0) continue;
    result.typeErrors.insert(type, QStringLiteral("云同步响应缺少或包含无效的 ") + listKey(type) + QStringLiteral(" / ") +
                                       cursorReplyKey(type) + QStringLiteral("，原游标已保留"));
    data.erase(list);
    data.erase(cursor);
  }
  result.success = true;
  result.errcode = 0;
  result.data = std::move(data);
  co_return result;
}
