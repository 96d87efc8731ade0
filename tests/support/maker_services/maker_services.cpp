#include "support/maker_services/maker_services.h"

#include "net/secret_mask.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

namespace emu {

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;
// An endless body is topped up while less than this waits in the socket.
constexpr qint64 kEndlessLowWater = 256 * 1024;

QString tlsFile(const char* name) { return QStringLiteral(TEST_DATA_DIR "/tls/") + QLatin1String(name); }

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

QByteArray gzipped(const QByteArray& data) {
  z_stream stream{};
  // 15 window bits + 16: a gzip wrapper rather than zlib's.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = uInt(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(qsizetype(stream.total_out));
  deflateEnd(&stream);
  return result == Z_STREAM_END ? out : QByteArray();
}

std::optional<qsizetype> parseHex(QByteArrayView text) {
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok, 16);
  if (!ok || value < 0 || value > kMaxBodyBytes) return std::nullopt;
  return qsizetype(value);
}

}  // namespace

// What to write for one answer.
struct Plan {
  int status = 200;
  QByteArray head;  // without the final blank line
  QList<Piece> pieces;
  qint64 endlessBytes = 0;  // made after the pieces, as the socket drains
  int endlessChunk = 64 * 1024;
  enum class End { keepAlive, close, hold } end = End::keepAlive;
};

struct ReplyState {
  QPointer<Connection> connection;
  EmuRequest request;
  bool answered = false;
};

// One accepted TLS connection: reads requests one after another and writes
// each answer's plan before reading the next.
class Connection final : public QObject {
 public:
  Connection(MakerServices* owner, QSslSocket* socket, int serial) : QObject(owner), _owner(owner), _socket(socket), _serial(serial) {
    socket->setParent(this);
    connect(socket, &QIODevice::readyRead, this, &Connection::readRequests);
    connect(socket, &QIODevice::bytesWritten, this, &Connection::drained);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &Connection::drained);
    connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(0, this, &Connection::readRequests);
  }

  void answer(Plan plan) {
    const bool headOnly = _current.method == "HEAD";
    if (headOnly) {
      plan.pieces.clear();
      plan.endlessBytes = 0;
    }
    if (_closeAfter && plan.end == Plan::End::keepAlive) plan.end = Plan::End::close;
    if (plan.end == Plan::End::close && !plan.head.isEmpty() && !plan.head.contains("\r\nConnection:"))
      plan.head += "\r\nConnection: close";
    _owner->logAnswer(_current, plan.status);
    _plan = std::move(plan);
    _next = 0;
    if (!_plan.head.isEmpty()) write(_plan.head + "\r\n\r\n");
    writePieces();
  }

 private:
  void write(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    _socket->write(bytes);
    _owner->_peakQueued = std::max(_owner->_peakQueued, queued());
  }

  [[nodiscard]] qint64 queued() const { return _socket->bytesToWrite() + _socket->encryptedBytesToWrite(); }

  void writePieces() {
    while (_next < _plan.pieces.size()) {
      const Piece& piece = _plan.pieces[_next];
      if (piece.delayMs > 0 && !_waited) {
        _waited = true;
        QTimer::singleShot(piece.delayMs, this, &Connection::writePieces);
        return;
      }
      _waited = false;
      write(piece.bytes);
      ++_next;
    }
    _writingEndless = true;
    drained();
  }

  // Tops up an endless body, then ends the answer once everything is handed over.
  void drained() {
    if (!_writingEndless) return;
    while (_plan.endlessBytes > 0 && queued() < kEndlessLowWater) {
      const qint64 n = std::min<qint64>(_plan.endlessBytes, _plan.endlessChunk);
      write(QByteArray(qsizetype(n), 'x'));
      _plan.endlessBytes -= n;
    }
    if (_plan.endlessBytes > 0) return;
    _writingEndless = false;
    switch (_plan.end) {
      case Plan::End::hold: return;
      case Plan::End::close: _socket->disconnectFromHost(); return;
      case Plan::End::keepAlive:
        _busy = false;
        QTimer::singleShot(0, this, &Connection::readRequests);
        return;
    }
  }

  void fail(int status, const char* text) {
    _current = {};
    _current.method = "-";
    _current.connection = _serial;
    _closeAfter = true;
    _busy = true;
    Plan plan;
    plan.status = status;
    const QByteArray body = json::dumpBytes(Json{{"error", text}});
    plan.head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size());
    plan.pieces = {{body, 0}};
    plan.end = Plan::End::close;
    answer(std::move(plan));
  }

  // Reads as many whole requests as have come, one at a time.
  void readRequests() {
    if (_socket->bytesAvailable() > 0) _in.append(_socket->readAll());
    if (_busy) return;
    const qsizetype headEnd = _in.indexOf("\r\n\r\n");
    if (headEnd < 0) {
      if (_in.size() > kMaxHeadBytes) fail(431, "request head too large");
      return;
    }
    if (headEnd > kMaxHeadBytes) return fail(431, "request head too large");
    EmuRequest request;
    request.connection = _serial;
    const QList<QByteArray> lines = _in.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) return fail(400, "not an HTTP/1.x request line");
    request.method = first[0];
    const QUrl target(QString::fromUtf8(first[1]));
    request.path = target.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
    bool chunkedBody = false;
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon <= 0) continue;
      Header header{lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()};
      if (header.name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        length = header.value.toLongLong(&ok);
        if (!ok || length < 0) return fail(400, "bad Content-Length");
        if (length > kMaxBodyBytes) return fail(413, "request body too large");
      } else if (header.name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        chunkedBody = header.value.toLower().contains("chunked");
      }
      request.headers.append(std::move(header));
    }
    qsizetype end = headEnd + 4;
    if (chunkedBody) {
      // size line, data, CRLF … until a zero size line and the (empty) trailer.
      for (;;) {
        const qsizetype lineEnd = _in.indexOf("\r\n", end);
        if (lineEnd < 0) return;
        QByteArrayView sizeText = QByteArrayView(_in).sliced(end, lineEnd - end);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0) sizeText = sizeText.first(semicolon);
        const std::optional<qsizetype> size = parseHex(sizeText);
        if (!size) return fail(400, "bad chunk size");
        if (request.body.size() + *size > kMaxBodyBytes) return fail(413, "request body too large");
        if (*size == 0) {
          const qsizetype trailerEnd = _in.mid(lineEnd, 2) == "\r\n" && _in.mid(lineEnd + 2, 2) == "\r\n"
                                           ? lineEnd + 4
                                           : (_in.indexOf("\r\n\r\n", lineEnd) < 0 ? -1 : _in.indexOf("\r\n\r\n", lineEnd) + 4);
          if (trailerEnd < 0) return;
          end = trailerEnd;
          break;
        }
        if (_in.size() < lineEnd + 2 + *size + 2) return;
        request.body.append(_in.mid(lineEnd + 2, *size));
        end = lineEnd + 2 + *size + 2;
      }
    } else {
      if (_in.size() < end + length) return;
      request.body = _in.mid(end, length);
      end += length;
    }
    _in.remove(0, end);
    _closeAfter = request.header("Connection").toLower().contains("close") || first[2] == "HTTP/1.0";
    _busy = true;
    _current = request;
    _owner->dispatch(this, std::move(request));
  }

  MakerServices* _owner;
  QSslSocket* _socket;
  int _serial;
  QByteArray _in;
  EmuRequest _current;
  bool _busy = false;
  bool _closeAfter = false;
  Plan _plan;
  qsizetype _next = 0;
  bool _waited = false;
  bool _writingEndless = false;
};

// ---- EmuRequest

QByteArray EmuRequest::header(QByteArrayView name) const {
  for (const Header& h : headers)
    if (QByteArrayView(h.name).compare(name, Qt::CaseInsensitive) == 0) return h.value;
  return {};
}

std::optional<Json> EmuRequest::json() const { return json::parse(body); }

QString EmuRequest::queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }

// ---- EmuReply

namespace {

QByteArray headOf(int status, const QByteArray& contentType, const Headers& extra) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status);
  if (!contentType.isEmpty()) head += "\r\nContent-Type: " + contentType;
  for (const Header& h : extra) head += "\r\n" + h.name + ": " + h.value;
  return head;
}

void deliver(const std::shared_ptr<ReplyState>& state, Plan plan) {
  if (state->answered) return;
  state->answered = true;
  if (state->connection) state->connection->answer(std::move(plan));
}

Plan lengthPlan(int status, const QByteArray& body, const QByteArray& contentType, const Headers& extra) {
  Plan plan;
  plan.status = status;
  plan.head = headOf(status, contentType, extra) + "\r\nContent-Length: " + QByteArray::number(body.size());
  if (!body.isEmpty()) plan.pieces = {{body, 0}};
  return plan;
}

}  // namespace

EmuReply::EmuReply() : _state(std::make_shared<ReplyState>()) {}

bool EmuReply::answered() const { return _state->answered; }
const EmuRequest& EmuReply::request() const { return _state->request; }

void EmuReply::send(int status, const QByteArray& body, const QByteArray& contentType, const Headers& extra) {
  deliver(_state, lengthPlan(status, body, contentType, extra));
}

void EmuReply::sendJson(int status, const Json& value, const Headers& extra) {
  send(status, json::dumpBytes(value), "application/json", extra);
}

void EmuReply::chunked(int status, const QList<Piece>& pieces, const QByteArray& contentType) {
  Plan plan;
  plan.status = status;
  plan.head = headOf(status, contentType, {}) + "\r\nTransfer-Encoding: chunked";
  for (const Piece& p : pieces)
    if (!p.bytes.isEmpty())
      plan.pieces.append({QByteArray::number(p.bytes.size(), 16) + "\r\n" + p.bytes + "\r\n", p.delayMs});
  plan.pieces.append({"0\r\n\r\n", 0});
  deliver(_state, std::move(plan));
}

void EmuReply::closeDelimited(int status, const QByteArray& body, const QByteArray& contentType) {
  Plan plan;
  plan.status = status;
  plan.head = headOf(status, contentType, {});
  plan.pieces = {{body, 0}};
  plan.end = Plan::End::close;
  deliver(_state, std::move(plan));
}

void EmuReply::gzip(int status, const QByteArray& body, const QByteArray& contentType) {
  deliver(_state, lengthPlan(status, gzipped(body), contentType, {{"Content-Encoding", "gzip"}}));
}

void EmuReply::partial(int status, const QList<Piece>& pieces, const QByteArray& contentType) {
  qint64 total = 0;
  for (const Piece& p : pieces) total += p.bytes.size();
  Plan plan;
  plan.status = status;
  plan.head = headOf(status, contentType, {}) + "\r\nContent-Length: " + QByteArray::number(total);
  plan.pieces = pieces;
  deliver(_state, std::move(plan));
}

void EmuReply::sse(const QList<Piece>& pieces, bool keepOpen) {
  Plan plan;
  plan.head = headOf(200, "text/event-stream; charset=utf-8", {{"Cache-Control", "no-cache"}});
  plan.pieces = pieces;
  plan.end = keepOpen ? Plan::End::hold : Plan::End::close;
  // Close-delimited: announce it, so that the reader does not wait for a length.
  plan.head += "\r\nConnection: close";
  deliver(_state, std::move(plan));
}

void EmuReply::stall(bool headFirst, qint64 bodyFirst, qint64 bodyBytes) {
  Plan plan;
  plan.end = Plan::End::hold;
  if (headFirst) {
    plan.head = headOf(200, "application/json", {}) + "\r\nContent-Length: " + QByteArray::number(bodyBytes);
    if (bodyFirst > 0) plan.pieces = {{QByteArray(qsizetype(std::min(bodyFirst, bodyBytes)), ' '), 0}};
    deliver(_state, std::move(plan));
    return;
  }
  // Nothing at all: no head; the request is logged with status 0.
  plan.status = 0;
  deliver(_state, std::move(plan));
}

void EmuReply::cut(qint64 afterBytes, const QByteArray& body) {
  Plan plan;
  plan.head = headOf(200, "application/json", {}) + "\r\nContent-Length: " + QByteArray::number(body.size());
  plan.pieces = {{body.left(qsizetype(std::clamp<qint64>(afterBytes, 0, body.size()))), 0}};
  plan.end = Plan::End::close;
  deliver(_state, std::move(plan));
}

void EmuReply::endless(qint64 totalBytes, int chunkBytes, bool announceLength, const QByteArray& contentType) {
  Plan plan;
  plan.head = headOf(200, contentType, {});
  if (announceLength) plan.head += "\r\nContent-Length: " + QByteArray::number(totalBytes);
  else plan.end = Plan::End::close;
  plan.endlessBytes = totalBytes;
  plan.endlessChunk = std::max(1, chunkBytes);
  deliver(_state, std::move(plan));
}

void EmuReply::redirect(int status, const QString& location) {
  send(status, {}, {}, {{"Location", location.toUtf8()}});
}

// ---- MakerServices

MakerServices::MakerServices() : MakerServices(Options{}) {}

MakerServices::MakerServices(Options options) {
  if (options.stateDir.isEmpty()) {
    _tempDir = std::make_unique<QTemporaryDir>();
    _stateDir = _tempDir->path();
  } else {
    _stateDir = QDir(options.stateDir).absolutePath();
    QDir().mkpath(_stateDir);
  }
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  QFile certFile(tlsFile("server.pem"));
  QFile keyFile(tlsFile("server.key"));
  if (certFile.open(QIODevice::ReadOnly)) ssl.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
  if (keyFile.open(QIODevice::ReadOnly)) ssl.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
  ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
  _server.setSslConfiguration(ssl);
  connect(&_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = _server.nextPendingConnection())
      new Connection(this, static_cast<QSslSocket*>(socket), ++_connections);
  });
  _server.listen(QHostAddress::LocalHost, options.port);
}

MakerServices::~MakerServices() = default;

bool MakerServices::isListening() const { return _server.isListening(); }
quint16 MakerServices::port() const { return _server.serverPort(); }
QString MakerServices::origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(port()); }
QString MakerServices::stateDir() const { return _stateDir; }
QString MakerServices::requestLogFile() const { return _stateDir + QStringLiteral("/requests.jsonl"); }
QString MakerServices::caFile() { return tlsFile("ca.pem"); }

void MakerServices::route(const QByteArray& method, const QString& pathPrefix, Handler handler) {
  QString prefix = pathPrefix;
  while (prefix.size() > 1 && prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
  _routes.append({method, prefix, std::move(handler)});
}

QList<EmuRequest> MakerServices::requests() const { return _requests; }
void MakerServices::clearRequests() { _requests.clear(); }
int MakerServices::connectionCount() const { return _connections; }
qint64 MakerServices::peakQueuedBytes() const { return _peakQueued; }

const MakerServices::Handler* MakerServices::handlerFor(const EmuRequest& request) const {
  const Route* best = nullptr;
  const auto matches = [&](const Route& r) {
    if (!r.method.isEmpty() && r.method != request.method) return false;
    if (r.prefix == QLatin1String("/")) return true;
    if (!request.path.startsWith(r.prefix)) return false;
    return request.path.size() == r.prefix.size() || request.path[r.prefix.size()] == QLatin1Char('/') ||
           r.prefix.endsWith(QLatin1Char('/'));
  };
  for (const Route& r : _routes) {
    if (!matches(r)) continue;
    if (!best || r.prefix.size() > best->prefix.size() ||
        (r.prefix.size() == best->prefix.size() && best->method.isEmpty() && !r.method.isEmpty()))
      best = &r;
  }
  return best ? &best->handler : nullptr;
}

void MakerServices::dispatch(Connection* connection, EmuRequest request) {
  _requests.append(request);
  Q_EMIT requestSeen(request);
  EmuReply reply;
  reply._state->connection = connection;
  reply._state->request = request;
  if (const Handler* handler = handlerFor(request)) {
    (*handler)(request, reply);
    // No answer and no copy kept to answer later: a fault of the handler.
    if (!reply.answered() && reply._state.use_count() == 1)
      reply.sendJson(500, Json{{"error", "the handler gave no answer"}, {"path", json::toStd(request.path)}});
  } else {
    reply.sendJson(404, Json{{"error", "not emulated"}, {"path", json::toStd(request.path)}});
  }
}

void MakerServices::logAnswer(const EmuRequest& request, int status) {
  QUrl url;
  url.setPath(request.path);
  if (!request.query.isEmpty()) url.setQuery(request.query);
  const Json line{{"time", json::toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))},
                  {"method", request.method.toStdString()},
                  {"path", json::toStd(net::maskedUrl(url))},
                  {"status", status},
                  {"connection", request.connection}};
  QFile file(requestLogFile());
  if (file.open(QIODevice::Append | QIODevice::WriteOnly)) file.write(json::dumpBytes(line) + '\n');
}

}  // namespace emu
