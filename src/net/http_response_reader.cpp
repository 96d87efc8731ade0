#include "net/http_response_reader.h"

namespace net {

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxLineBytes = 8 * 1024;

}  // namespace

void HttpResponseReader::fail(Step& step, const QString& error) {
  _state = State::failed;
  _buffer.clear();
  step.error = error;
}

bool HttpResponseReader::readLine(QByteArray& line, qsizetype maxLength, Step& step) {
  const qsizetype end = _buffer.indexOf("\r\n");
  if (end < 0) {
    if (_buffer.size() > maxLength) fail(step, QStringLiteral("a line of the response is too long"));
    return false;
  }
  line = _buffer.left(end);
  _buffer.remove(0, end + 2);
  return true;
}

bool HttpResponseReader::readHead(Step& step) {
  const qsizetype end = _buffer.indexOf("\r\n\r\n");
  if (end < 0) {
    if (_buffer.size() > kMaxHeadBytes) fail(step, QStringLiteral("the response head is too large"));
    return false;
  }
  const QList<QByteArray> lines = _buffer.left(end).split('\n');
  _buffer.remove(0, end + 4);
  const QByteArray statusLine = lines.value(0).trimmed();
  const QList<QByteArray> parts = statusLine.split(' ');
  bool ok = false;
  const int status = parts.value(1).toInt(&ok);
  if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
    fail(step, QStringLiteral("not an HTTP/1.1 response"));
    return false;
  }
  if (status < 200) return true;  // an interim answer (100 Continue): the real head follows
  QList<HttpHeader> headers;
  bool chunked = false;
  std::optional<qint64> length;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const HttpHeader header{line.left(colon).trimmed(), line.mid(colon + 1).trimmed()};
    headers.append(header);
    if (header.name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
      chunked = header.value.toLower().split(',').last().trimmed() == "chunked";
    } else if (header.name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
      const qint64 value = header.value.toLongLong(&ok);
      if (!ok || value < 0 || (length && *length != value)) {
        fail(step, QStringLiteral("a bad Content-Length"));
        return false;
      }
      length = value;
    }
  }
  step.status = status;
  step.headers = headers;
  if (_headRequest || status == 204 || status == 304) {
    _state = State::done;
  } else if (chunked) {
    _state = State::chunkSize;
  } else if (length) {
    _remaining = *length;
    _state = *length == 0 ? State::done : State::length;
  } else {
    _state = State::untilClose;
  }
  return true;
}

HttpResponseReader::Step HttpResponseReader::feed(QByteArrayView bytes) {
  Step step;
  if (_state == State::failed || _state == State::done) return step;
  _buffer.append(bytes);
  for (;;) {
    switch (_state) {
      case State::head:
        if (!readHead(step)) return step;
        if (step.status) break;
        continue;  // after an interim answer
      case State::length:
      case State::chunkData: {
        const qsizetype take = qsizetype(std::min<qint64>(_remaining, _buffer.size()));
        step.body.append(_buffer.constData(), take);
        _buffer.remove(0, take);
        _remaining -= take;
        if (_remaining > 0) return step;
        _state = _state == State::length ? State::done : State::chunkEnd;
        break;
      }
      case State::chunkSize: {
        QByteArray line;
        if (!readLine(line, kMaxLineBytes, step)) return step;
        if (const qsizetype semi = line.indexOf(';'); semi >= 0) line.truncate(semi);  // chunk extensions
        bool ok = false;
        const qint64 size = line.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
          fail(step, QStringLiteral("a bad chunk size"));
          return step;
        }
        _remaining = size;
        _state = size == 0 ? State::trailers : State::chunkData;
        break;
      }
      case State::chunkEnd: {
        if (_buffer.size() < 2) return step;
        if (!_buffer.startsWith("\r\n")) {
          fail(step, QStringLiteral("a chunk without its line end"));
          return step;
        }
        _buffer.remove(0, 2);
        _state = State::chunkSize;
        break;
      }
      case State::trailers: {
        QByteArray line;
        if (!readLine(line, kMaxLineBytes, step)) return step;
        if (line.isEmpty()) _state = State::done;
        break;
      }
      case State::untilClose:
        step.body.append(_buffer);
        _buffer.clear();
        return step;
      case State::done:
        step.done = true;
        _buffer.clear();  // anything after the response is not read
        return step;
      case State::failed: return step;
    }
  }
}

bool HttpResponseReader::closed() const { return _state == State::untilClose || _state == State::done; }

}  // namespace net
