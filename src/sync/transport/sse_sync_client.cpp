#include "sync/transport/sse_sync_client.h"

#include "engine/engine.h"
#include "net/secret_mask.h"
#include "platform/device_identity.h"
#include "settings/settings_manager.h"
#include "sync/sync_wire.h"
#include "sync/transport/server_sync_client.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QUrl>

#include <climits>

QString SseSyncEvent::toString() const {
  return QStringLiteral("SseSyncEvent(action=") + action + QStringLiteral(", dataType=") +
         (dataType ? QString::number(*dataType) : QStringLiteral("null")) + u')';
}

std::optional<SseSyncEvent> parseSseFrame(const QString& frameText) {
  const QString trimmed = frameText.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(u':')) return std::nullopt;
  QString frame = frameText;
  frame.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList data;
  bool any = false;
  for (QString line : frame.split(u'\n')) {
    while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    if (line.startsWith(QLatin1String("data: "))) {
      data << line.mid(6);
      any = true;
    } else if (line.startsWith(QLatin1String("data:"))) {
      data << line.mid(5);
      any = true;
    }
  }
  if (!any) return std::nullopt;
  const auto value = json::parse(data.join(u'\n'));
  if (!value || !value->is_object()) return std::nullopt;
  SseSyncEvent event;
  const Json& action = value->value("action", Json());
  event.action = action.is_string() ? json::toQ(action.get<std::string>()) : action.is_null() ? QString()
                                                                                                : json::toQ(action.dump());
  if (const auto type = syncWireInt(*value, "data_type")) event.dataType = int(*type);
  return event;
}

SseSyncClient::SseSyncClient(Engine& engine) : _engine(engine) {
  qRegisterMetaType<SseSyncEvent>();
  _reconnectTimer.setSingleShot(true);
  _heartbeatTimer.setSingleShot(true);
  _connectTimer.setSingleShot(true);
  connect(&_reconnectTimer, &QTimer::timeout, this, [this] {
    if (_shouldConnect()) _connect();
  });
  connect(&_heartbeatTimer, &QTimer::timeout, this, [this] {
    // The heartbeat runs on the engine's clock: the timer only wakes the check.
    const qint64 leftMs = (_heartbeatDueMicros - _engine.clock().nowMicros()) / 1000;
    if (leftMs > 0) return _heartbeatTimer.start(int(qMin<qint64>(leftMs, _heartbeatMs())));
    logLine(QStringLiteral("[SSE] Heartbeat timeout (") +
            (_healthy ? QStringLiteral("healthy") : QStringLiteral("no_heartbeat")) + QStringLiteral("), reconnecting"));
    _closeCall();
    _onDisconnected();
  });
  connect(&_connectTimer, &QTimer::timeout, this, [this] {
    logLine(QStringLiteral("[SSE] Connect error: no answer within ") + QString::number(_timings.connectTimeoutSeconds) +
            u's');
    _closeCall();
    _connecting = false;
    _scheduleReconnect();
  });
}

SseSyncClient::~SseSyncClient() { _closeCall(); }

bool SseSyncClient::_shouldConnect() const {
  const auto& settings = _engine.get<SettingsManager>();
  const auto& user = _engine.get<UserManager>();
  return settings.enableCloudSync() && settings.hasCloudSyncSelection() && !user.isDemoSession && user.token &&
         !user.token->isEmpty() && user.currentUser && !user.isSessionExpired &&
         _engine.get<ServerSyncClient>().isConfigured();
}

void SseSyncClient::startIfEligible() {
  if (!_shouldConnect()) return stop();
  if (_connected || _connecting) return;
  // The service asked for a wait (429): a start meanwhile (a session refresh)
  // keeps it instead of connecting at once.
  if (_tooManyConnectionsAttempts > 0 && _reconnectTimer.isActive()) return;
  _connect();
}

void SseSyncClient::stop() {
  _reconnectTimer.stop();
  _heartbeatTimer.stop();
  _connectTimer.stop();
  _closeCall();
  _connected = false;
  _connecting = false;
  _healthy = false;
  _reconnectAttempts = 0;
  _tooManyConnectionsAttempts = 0;
}

void SseSyncClient::_closeCall() {
  ++_attempt;  // what the old call still says is stale
  if (_client) _client->abort();
  _client = nullptr;
}

void SseSyncClient::_connect() {
  if (_connecting || _connected) return;
  _connecting = true;
  const auto& user = _engine.get<UserManager>();
  if (!user.token || user.token->isEmpty()) {
    _connecting = false;
    return;
  }
  const QString token = *user.token;
  const quint64 attempt = ++_attempt;
  QPointer<SseSyncClient> self(this);
  _engine.get<DeviceIdentity>().getDeviceUniqueId([self, attempt, token](const QString& deviceId) {
    if (!self || self->_attempt != attempt || !self->_connecting) return;
    QUrl url(self->_engine.get<ServerSyncClient>().config().origin + QStringLiteral("/1.0/user/sse/connect?device_id=") +
             QString::fromUtf8(QUrl::toPercentEncoding(deviceId)));
    logLine(QStringLiteral("[SSE] Connecting to ") + net::maskedUrl(url));
    if (self->_client) self->_client->abort();
    net::HttpRequest request;
    request.url = url;
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader("X-Device-Id", deviceId.toUtf8());
    request.setHeader("Accept", "text/event-stream");
    request.setHeader("Cache-Control", "no-cache");
    request.deadlineMs = INT_MAX;  // no deadline on the stream itself; the heartbeat watches it
    request.maxBodyBytes = qint64(1) << 40;
    request.onHead = [self, attempt](int status, const QList<net::HttpHeader>&) {
      if (self && self->_attempt == attempt) self->_onHead(status);
    };
    request.onData = [self, attempt](QByteArrayView bytes) {
      if (self && self->_attempt == attempt) self->_onData(bytes);
    };
    self->_sentToken = token;
    self->_buffer.clear();
    self->_utf8 = QStringDecoder(QStringDecoder::Utf8);
    self->_connectTimer.start(self->_timings.connectTimeoutSeconds * self->_timings.secondMs);
    self->_client = self->_engine.get<net::HttpClient>().send(std::move(request), self, [self, attempt](net::HttpResponse end) {
      if (self && self->_attempt == attempt) {
        self->_client = nullptr;
        self->_onEnd(end);
      }
    });
  });
}

void SseSyncClient::_onHead(int status) {
  _connectTimer.stop();
  if (status != 200) return;  // told with the end of the answer
  _connected = true;
  _connecting = false;
  _healthy = false;
  _armHeartbeat();
  logLine(QStringLiteral("[SSE] Connected successfully"));
}

void SseSyncClient::_onData(QByteArrayView bytes) {
  const QString text = _utf8.decode(bytes);
  if (_utf8.hasError()) {
    // A stream that is not UTF-8 is not the service's: dropped, never read on.
    logLine(QStringLiteral("[SSE] Stream error: invalid UTF-8"));
    _closeCall();
    _onDisconnected();
    return;
  }
  _buffer += text;
  _buffer.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (qsizetype end = _buffer.indexOf(QStringLiteral("\n\n")); end >= 0; end = _buffer.indexOf(QStringLiteral("\n\n"))) {
    const QString frame = _buffer.left(end);
    _buffer.remove(0, end + 2);
    const quint64 attempt = _attempt;
    _handleMessage(frame);
    if (_attempt != attempt) return;  // a listener stopped the client
  }
}

void SseSyncClient::_handleMessage(const QString& frame) {
  if (frame.trimmed().startsWith(u':')) return _markHealthy();
  const std::optional<SseSyncEvent> parsed = parseSseFrame(frame);
  if (!parsed) {
    if (!frame.trimmed().isEmpty())
      logLine(QStringLiteral("[SSE] Failed to parse frame: ") + frame + QStringLiteral(" (not a JSON object)"));
    return;
  }
  logLine(QStringLiteral("[SSE] Event: ") + parsed->toString());
  if (parsed->action != QLatin1String("connected")) _markHealthy();
  Q_EMIT event(*parsed);
}

void SseSyncClient::_markHealthy() {
  _healthy = true;
  _reconnectAttempts = 0;
  _tooManyConnectionsAttempts = 0;
  _armHeartbeat();
}

void SseSyncClient::_armHeartbeat() {
  _heartbeatDueMicros = _engine.clock().nowMicros() + qint64(_heartbeatMs()) * 1000;
  _heartbeatTimer.start(_heartbeatMs());
}

void SseSyncClient::_onEnd(const net::HttpResponse& end) {
  _connectTimer.stop();
  if (end.failure == net::Failure::cancelled) return;
  if (end.status == 401) {
    // Only a refusal of the session's own token expires it.
    auto& user = _engine.get<UserManager>();
    if (user.token && *user.token == _sentToken) user.markSessionExpired();
    logLine(QStringLiteral("[SSE] Unauthorized (401), stopping"));
    _connecting = false;
    _connected = false;
    _heartbeatTimer.stop();
    return;
  }
  if (end.status == 429) {
    _connecting = false;
    return _scheduleTooManyConnectionsReconnect(end);
  }
  if (_connected) {
    if (end.ok()) logLine(QStringLiteral("[SSE] Stream done"));
    else logLine(QStringLiteral("[SSE] Stream error: ") + end.errorText);
    return _onDisconnected();
  }
  if (end.status != 0 && end.status != 200) logLine(QStringLiteral("[SSE] Unexpected status ") + QString::number(end.status));
  else logLine(QStringLiteral("[SSE] Connect error: ") + end.errorText);
  _connecting = false;
  _scheduleReconnect();
}

void SseSyncClient::_onDisconnected() {
  _connected = false;
  _connecting = false;
  _heartbeatTimer.stop();
  if (_shouldConnect()) _scheduleReconnect();
}

void SseSyncClient::_scheduleReconnect() {
  if (_reconnectTimer.isActive()) return;
  const QList<int>& table = _timings.reconnectSeconds;
  const int seconds = table.isEmpty() ? 60 : table.value(std::min<qsizetype>(_reconnectAttempts, table.size() - 1));
  ++_reconnectAttempts;
  _scheduleReconnectAfter(seconds);
}

void SseSyncClient::_scheduleReconnectAfter(int seconds) {
  if (_reconnectTimer.isActive()) return;
  logLine(QStringLiteral("[SSE] Reconnect in ") + QString::number(seconds) + QStringLiteral("s (attempt ") +
          QString::number(_reconnectAttempts) + u')');
  _reconnectTimer.start(seconds * _timings.secondMs);
  Q_EMIT reconnectScheduled(seconds);
}

void SseSyncClient::_scheduleTooManyConnectionsReconnect(const net::HttpResponse& response) {
  const int limit = _timings.tooManyConnectionsLimit;
  if (_tooManyConnectionsAttempts >= limit) {
    logLine(QStringLiteral("[SSE] Too many connections (429), stop retrying"));
    return;
  }
  ++_tooManyConnectionsAttempts;
  const int seconds = _retryAfterDelay(response.header("retry-after")).value_or(_timings.tooManyConnectionsSeconds);
  logLine(QStringLiteral("[SSE] Too many connections (429), retry in ") + QString::number(seconds) +
          QStringLiteral("s (attempt ") + QString::number(_tooManyConnectionsAttempts) + u'/' + QString::number(limit) +
          u')');
  _scheduleReconnectAfter(seconds);
}

std::optional<int> SseSyncClient::_retryAfterDelay(const QByteArray& header) {
  bool ok = false;
  const qint64 seconds = header.trimmed().toLongLong(&ok);
  if (!ok || seconds <= 0) return std::nullopt;
  return int(std::clamp<qint64>(seconds, 60, 3600));
}
