#pragma once

#include "net/http_client.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QTimer>

#include <optional>

class Engine;

// One event of the sync service's realtime channel: "connected" once after
// connecting, "sync_notify" with the wire number of a data type that changed
// on another device.
struct SseSyncEvent {
  QString action;
  std::optional<int> dataType;
  [[nodiscard]] QString toString() const;
  bool operator==(const SseSyncEvent&) const = default;
};

// One frame of the stream (the text between two blank lines) as an event:
// its "data:" lines joined by line breaks and read as a JSON object. None for
// a comment, a frame without data, or data that is no JSON object.
[[nodiscard]] std::optional<SseSyncEvent> parseSseFrame(const QString& frame);

// The realtime channel of the sync service: one server-sent-events stream,
// GET "/1.0/user/sse/connect?device_id=…", kept open while the session may sync
// and cloud sync is on with a module selected. It publishes the stream's
// events (`event`), takes the stream for dead after a heartbeat time without a
// healthy frame (a comment, or an event other than "connected"), and
// reconnects with back-off: 1, 3, 5, 10, 30, then 60 s; after HTTP 429 it waits
// for the server's Retry-After (60 s to 1 h; 600 s without one), three times in
// a row at most, then waits for the next `startIfEligible`. The heartbeat is
// measured on the engine's clock, so a test's manual clock decides when it ends. A 401 expires the
// session and leaves the client stopped. The sync engine starts and stops it.
class SseSyncClient final : public QObject {
  Q_OBJECT

 public:
  struct Timings {
    int secondMs = 1000;  // how long a second of the delays below lasts (tests shorten it)
    int connectTimeoutSeconds = 15;  // to the head of the answer
    int heartbeatSeconds = 65;
    QList<int> reconnectSeconds{1, 3, 5, 10, 30, 60};
    int tooManyConnectionsSeconds = 600;  // after a 429 without Retry-After
    int tooManyConnectionsLimit = 3;
  };

  explicit SseSyncClient(Engine& engine);
  ~SseSyncClient() override;

  void setTimings(Timings timings) { _timings = std::move(timings); }
  [[nodiscard]] const Timings& timings() const { return _timings; }

  // Stops the client when it may not run; else connects unless connected or connecting.
  void startIfEligible();
  // Closes everything and resets the counters.
  void stop();

  [[nodiscard]] bool isConnected() const { return _connected; }
  [[nodiscard]] bool isConnecting() const { return _connecting; }
  [[nodiscard]] bool reconnectPending() const { return _reconnectTimer.isActive(); }

  // The "retry-after" header as whole seconds, within 60 to 3600; none when absent or unreadable.
  [[nodiscard]] static std::optional<int> _retryAfterDelay(const QByteArray& header);

 Q_SIGNALS:
  void event(const SseSyncEvent& event);
  // A reconnect was scheduled, after this many seconds.
  void reconnectScheduled(int seconds);

 private:
  [[nodiscard]] bool _shouldConnect() const;
  void _connect();
  void _onHead(int status);
  void _onData(QByteArrayView bytes);
  void _onEnd(const net::HttpResponse& end);
  void _handleMessage(const QString& frame);
  void _markHealthy();
  void _armHeartbeat();
  [[nodiscard]] int _heartbeatMs() const { return _timings.heartbeatSeconds * _timings.secondMs; }
  void _onDisconnected();
  void _scheduleReconnect();
  void _scheduleReconnectAfter(int seconds);
  void _scheduleTooManyConnectionsReconnect(const net::HttpResponse& response);
  void _closeCall();

  Engine& _engine;
  Timings _timings;
  QPointer<net::HttpCall> _client;
  QTimer _reconnectTimer;
  QTimer _heartbeatTimer;
  QTimer _connectTimer;
  qint64 _heartbeatDueMicros = 0;  // on the engine's clock
  bool _connecting = false;
  bool _connected = false;
  bool _healthy = false;
  int _reconnectAttempts = 0;
  int _tooManyConnectionsAttempts = 0;
  QString _sentToken;  // the token the current stream was opened with
  QString _buffer;
  QStringDecoder _utf8{QStringDecoder::Utf8};
  quint64 _attempt = 0;  // tells a stale answer of an earlier connection
};

Q_DECLARE_METATYPE(SseSyncEvent)
