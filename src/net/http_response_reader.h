#pragma once

#include "net/http_client.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace net {

// Reads an HTTP/1.1 response as its bytes arrive: the status line and headers
// (interim 1xx answers skipped), then the body by its framing: chunked, a
// Content-Length, or until the connection closes. It knows whether the body
// ended where its framing says, so a connection cut between two chunks is a cut,
// not an end.
class HttpResponseReader final {
 public:
  explicit HttpResponseReader(bool headRequest = false) : _headRequest(headRequest) {}

  struct Step {
    std::optional<int> status;   // the head came in this step
    QList<HttpHeader> headers;   // with it
    QByteArray body;             // body bytes of this step, unframed
    bool done = false;           // the body ended where its framing says
    QString error;               // not an HTTP response; nothing more is read
  };

  [[nodiscard]] Step feed(QByteArrayView bytes);
  // The connection closed: true when that ends the response (a body without
  // framing), false when the head or the framed body was cut short.
  [[nodiscard]] bool closed() const;
  [[nodiscard]] bool headRead() const { return _state != State::head; }

 private:
  enum class State { head, length, chunkSize, chunkData, chunkEnd, trailers, untilClose, done, failed };
  bool readHead(Step& step);
  bool readLine(QByteArray& line, qsizetype maxLength, Step& step);
  void fail(Step& step, const QString& error);

  bool _headRequest;
  State _state = State::head;
  QByteArray _buffer;      // bytes not yet read
  qint64 _remaining = 0;   // of the body (length) or of the current chunk
};

}  // namespace net
