#include "net/sse_stream.h"

#include <climits>

namespace net {

SseStream::SseStream(HttpClient& client, HttpRequest request, int heartbeatMs, Handlers handlers, QObject* parent)
    : QObject(parent), _handlers(std::move(handlers)) {
  request.setHeader("Accept", "text/event-stream");
  request.setHeader("Cache-Control", "no-cache");
  request.deadlineMs = INT_MAX;  // a stream lives as long as it brings signs of life
  if (request.maxBodyBytes <= 0) request.maxBodyBytes = qint64(1) << 30;
  request.onData = [this](QByteArrayView bytes) { piece(bytes); };
  _heartbeat.setSingleShot(true);
  _heartbeat.setInterval(heartbeatMs);
  connect(&_heartbeat, &QTimer::timeout, this, [this] {
    _timedOut = true;
    if (_call) _call->abort();
  });
  _heartbeat.start();
  _call = client.send(std::move(request), this, [this](HttpResponse end) {
    _call = nullptr;
    _heartbeat.stop();
    if (_timedOut) {
      end.failure = Failure::timeout;
      end.errorText = QStringLiteral("no sign of life within %1 ms").arg(_heartbeat.interval());
    }
    _reader.finish();
    if (_handlers.onEnd) _handlers.onEnd(end, _reader.retryMs());
  });
}

SseStream::~SseStream() {
  if (_call) _call->abort();
}

void SseStream::close() {
  if (_call) _call->abort();
}

void SseStream::piece(QByteArrayView bytes) {
  _heartbeat.start();  // any byte is a sign of life, a comment frame included
  const SseReader::Step step = _reader.feed(bytes);
  for (const SseEvent& event : step.events) {
    if (!_call) return;  // closed by a handler
    if (_handlers.onEvent) _handlers.onEvent(event);
  }
}

}  // namespace net
