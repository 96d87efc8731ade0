#pragma once

#include "net/http_client.h"
#include "net/sse_reader.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace net {

// One server-sent-event stream over the engine's HTTP client: its events as they
// arrive, then one end. A stream that brings not a byte (an event or a comment)
// for `heartbeatMs` is taken for dead and ends with Failure::timeout, so a
// connection a proxy left half-open never holds the caller forever.
class SseStream final : public QObject {
  Q_OBJECT

 public:
  struct Handlers {
    std::function<void(const SseEvent& event)> onEvent;
    // Once, after the last event: the answer that ended the stream (ok() when the
    // server closed it in order) and the reconnection delay the server asked for.
    std::function<void(const HttpResponse& end, std::optional<int> retryMs)> onEnd;
  };

  // Starts at once; `request` gets "Accept: text/event-stream", no deadline of its
  // own and no body cap beyond `maxBytes` over the stream's life.
  SseStream(HttpClient& client, HttpRequest request, int heartbeatMs, Handlers handlers, QObject* parent = nullptr);
  ~SseStream() override;

  // Ends the stream now (Failure::cancelled); nothing more is told but the end.
  void close();
  [[nodiscard]] bool isOpen() const { return _call != nullptr; }

 private:
  void piece(QByteArrayView bytes);

  SseReader _reader;
  Handlers _handlers;
  QTimer _heartbeat;
  QPointer<HttpCall> _call;
  bool _timedOut = false;
};

}  // namespace net
