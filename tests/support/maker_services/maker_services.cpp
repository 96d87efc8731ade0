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

// True when `path` is `prefix` or lies below it.
bool pathUnder(const QString& prefix, const QString& path) {
  if (prefix.isEmpty() || prefix == QLatin1String("/")) return true;
  if (!path.startsWith(prefix)) return false;
  return path.size() == prefix.size() || path[prefix.size()] == QLatin1Char('/') || prefix.endsWith(QLatin1Char('/'));
}

QString normalPrefix(QString prefix) {
  while (prefix.size() > 1 && prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
  return prefix;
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
  qint64 cutAfter = -1;  // a scripted cut: close after this many body bytes
  bool closeAfter = false;
};

// One accepted TLS connection: reads requests one after another and writes
// each answer's plan before reading the next.
class Connection final : public QObject {
 public:
  Connection(MakerServices* owner, QSslSocket* socket, int serial) : QObject(owner), _owner(owner), _socket(socket), _serial(serial) {
    socket->setParent(this);
    ++owner->_open;
    connect(socket, &QIODevice::readyRead, this, &Connection::readRequests);
    connect(socket, &QIODevice::bytesWritten, this, &Connection::drained);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &Connection::drained);
    connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(0, this, &Connection::readRequests);
  }

  ~Connection() override {
    if (_alive) --_alive->_open;  // (not while the emulator itself goes)
  }

  // More of an answer that holds its connection open; false once it has gone.
  bool writeOpen(const QByteArray& bytes) {
    if (_plan.end != Plan::End::hold) return false;
    if (_writingEndless || _next < _plan.pieces.size()) {
      _plan.pieces.append({bytes, 0});  // after the pieces still to come
      return true;
    }
    write(bytes);
    return true;
  }
  void closeOpen() { _socket->disconnectFromHost(); }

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
    request.target = first[1];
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
  QPointer<MakerServices> _alive{_owner};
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

// Keeps the head and the first `after` body bytes of a plan, then closes.
void cutPlan(Plan& plan, qint64 after) {
  QList<Piece> kept;
  for (const Piece& p : plan.pieces) {
    if (after <= 0) break;
    kept.append({p.bytes.left(qsizetype(std::min<qint64>(after, p.bytes.size()))), p.delayMs});
    after -= kept.last().bytes.size();
  }
  plan.pieces = kept;
  plan.endlessBytes = std::max<qint64>(0, std::min(plan.endlessBytes, after));
  plan.end = Plan::End::close;
}

void deliver(const std::shared_ptr<ReplyState>& state, Plan plan) {
  if (state->answered) return;
  state->answered = true;
  if (state->cutAfter >= 0) cutPlan(plan, state->cutAfter);
  if (state->closeAfter && plan.end == Plan::End::keepAlive) plan.end = Plan::End::close;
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

void EmuReply::closeAfterwards() { _state->closeAfter = true; }

bool EmuReply::write(const QByteArray& bytes) {
  return _state->connection && _state->connection->writeOpen(bytes);
}

void EmuReply::closeOpen() {
  if (_state->connection) _state->connection->closeOpen();
}

bool EmuReply::isOpen() const { return !_state->connection.isNull(); }

bool EmuReply::answered() const { return _state->answered; }
const EmuRequest& EmuReply::request() const { return _state->request; }

void EmuReply::send(int status, const QByteArray& body, const QByteArray& contentType, const Headers& extra) {
  deliver(_state, lengthPlan(status, body, contentType, extra));
}

void EmuReply::sendJson(int status, const Json& value, const Headers& extra) {
  send(status, json::dumpBytes(value), "application/json", extra);
}

void EmuReply::chunked(int status, const QList<Piece>& pieces, const QByteArray& contentType, Ending ending) {
  Plan plan;
  plan.status = status;
  plan.head = headOf(status, contentType, {}) + "\r\nTransfer-Encoding: chunked";
  for (const Piece& p : pieces)  // (an empty piece is only a pause: an empty chunk would end the body)
    plan.pieces.append(
        {p.bytes.isEmpty() ? QByteArray() : QByteArray::number(p.bytes.size(), 16) + "\r\n" + p.bytes + "\r\n", p.delayMs});
  switch (ending) {
    case Ending::complete: plan.pieces.append({"0\r\n\r\n", 0}); break;
    case Ending::cut: plan.end = Plan::End::close; break;
    case Ending::silence: plan.end = Plan::End::hold; break;
  }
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
  _routes.append({method, normalPrefix(pathPrefix), std::move(handler)});
}

QList<EmuRequest> MakerServices::requests() const { return _requests; }
void MakerServices::clearRequests() { _requests.clear(); }
int MakerServices::connectionCount() const { return _connections; }
int MakerServices::openConnections() const { return _open; }
qint64 MakerServices::peakQueuedBytes() const { return _peakQueued; }

const MakerServices::Handler* MakerServices::handlerFor(const EmuRequest& request) const {
  const Route* best = nullptr;
  const auto matches = [&](const Route& r) {
    return (r.method.isEmpty() || r.method == request.method) && pathUnder(r.prefix, request.path);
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
  EmuReply reply;
  reply._state->connection = connection;
  reply._state->request = request;
  if (pathUnder(QStringLiteral("/_emu"), request.path)) return control(request, reply);
  _requests.append(request);
  Q_EMIT requestSeen(request);
  const std::optional<Fault> fault = takeFault(request);
  if (!fault) return answer(request, reply);
  reply._state->cutAfter = fault->cutAfter;
  const auto run = [this, request, fault](EmuReply reply) {
    const Json body{{"errcode", fault->errcode.value_or(fault->status)}, {"errmsg", json::toStd(fault->errmsg)}, {"data", Json::object()}};
    emu::Headers extra;
    if (!fault->retryAfter.isEmpty()) extra.append({"Retry-After", fault->retryAfter});
    if (fault->status > 0) reply.sendJson(fault->status, body, extra);
    else if (fault->errcode) reply.sendJson(200, body);
    else answer(request, reply);
  };
  if (fault->delayMs > 0) QTimer::singleShot(fault->delayMs, connection, [run, reply] { run(reply); });
  else run(reply);
}

void MakerServices::answer(const EmuRequest& request, EmuReply& reply) {
  const Handler* handler = handlerFor(request);
  if (!handler) return reply.sendJson(404, Json{{"error", "not emulated"}, {"path", json::toStd(request.path)}});
  const long holders = reply._state.use_count();
  (*handler)(request, reply);
  // No answer and no copy kept to answer later: a fault of the handler.
  if (!reply.answered() && reply._state.use_count() <= holders)
    reply.sendJson(500, Json{{"error", "the handler gave no answer"}, {"path", json::toStd(request.path)}});
}

std::optional<Fault> MakerServices::takeFault(const EmuRequest& request) {
  for (qsizetype i = 0; i < _faults.size(); ++i) {
    Fault& f = _faults[i];
    if ((!f.method.isEmpty() && f.method != request.method) || !pathUnder(f.path, request.path)) continue;
    const Fault taken = f;
    if (f.count > 0 && --f.count == 0) _faults.removeAt(i);
    return taken;
  }
  return std::nullopt;
}

void MakerServices::addFault(Fault fault) {
  fault.path = normalPrefix(fault.path);
  _faults.append(std::move(fault));
}

void MakerServices::clearFaults() { _faults.clear(); }

void MakerServices::addFamily(const QString& family, std::function<Json()> state, std::function<void()> reset) {
  _families.append({family, std::move(state), std::move(reset)});
}

Json MakerServices::state(const QString& family) const {
  for (const Family& f : _families)
    if (f.name == family) return f.state ? f.state() : Json::object();
  return Json();
}

void MakerServices::reset() {
  _faults.clear();
  _requests.clear();
  for (const Family& f : _families)
    if (f.reset) f.reset();
}

void MakerServices::control(const EmuRequest& request, EmuReply& reply) {
  const QString path = request.path.mid(5);  // after "/_emu"
  if (path == QLatin1String("/faults")) {
    if (request.method == "GET") {
      Json list = Json::array();
      for (const Fault& f : _faults) list.push_back(f.toJson());
      return reply.sendJson(200, Json{{"faults", list}});
    }
    if (request.method == "DELETE") {
      clearFaults();
      return reply.sendJson(200, Json{{"faults", 0}});
    }
    if (request.method == "POST") {
      QString error;
      const std::optional<Json> body = request.json();
      std::optional<Fault> fault = body ? Fault::fromJson(*body, &error) : std::nullopt;
      if (!fault) return reply.sendJson(400, Json{{"error", json::toStd(body ? error : QStringLiteral("not JSON"))}});
      addFault(std::move(*fault));
      return reply.sendJson(200, Json{{"faults", _faults.size()}});
    }
  } else if (path.startsWith(QLatin1String("/state/")) && request.method == "GET") {
    const Json value = state(path.mid(7));
    if (value.is_null()) return reply.sendJson(404, Json{{"error", "no such family"}, {"family", json::toStd(path.mid(7))}});
    return reply.sendJson(200, value);
  } else if (path == QLatin1String("/reset") && request.method == "POST") {
    reset();
    return reply.sendJson(200, Json::object());
  }
  for (const auto& [controlPath, handler] : _controls)
    if (pathUnder(controlPath, path)) return handler(request, reply);
  reply.sendJson(404, Json{{"error", "no such control"}, {"path", json::toStd(request.path)}});
}

void MakerServices::addControl(const QString& path, Handler handler) { _controls.append({path, std::move(handler)}); }

void MakerServices::addLogDetail(const QString& pathPrefix, std::function<Json(const EmuRequest&)> detail) {
  _logDetails.append({normalPrefix(pathPrefix), std::move(detail)});
}

namespace {

// A Retry-After value as sent: seconds as a number, or a text as it is.
QByteArray faultRetryAfterText(const Json& value) {
  if (value.is_number_integer()) return QByteArray::number(value.get<qint64>());
  return value.is_string() ? QByteArray::fromStdString(value.get<std::string>()) : QByteArray();
}

}  // namespace

std::optional<Fault> Fault::fromJson(const Json& value, QString* error) {
  if (!value.is_object()) {
    *error = QStringLiteral("a fault is an object");
    return std::nullopt;
  }
  Fault f;
  f.path = json::getString(value, "path");
  if (!f.path.startsWith(QLatin1Char('/'))) {
    *error = QStringLiteral("\"path\" must start with /");
    return std::nullopt;
  }
  f.method = json::getString(value, "method").toUtf8();
  f.status = int(json::optInt(value, "status").value_or(0));
  f.errcode = json::optInt(value, "errcode");
  f.errmsg = json::getString(value, "errmsg", f.errmsg);
  f.delayMs = int(json::optInt(value, "delayMs").value_or(0));
  f.cutAfter = json::optInt(value, "cutAfter").value_or(-1);
  f.count = int(json::optInt(value, "count").value_or(0));
  if (value.contains("retryAfter")) f.retryAfter = faultRetryAfterText(value.at("retryAfter"));
  if ((f.status != 0 && (f.status < 100 || f.status > 599)) || f.delayMs < 0 || f.count < 0) {
    *error = QStringLiteral("a status is 100-599; a delay and a count are not negative");
    return std::nullopt;
  }
  return f;
}

Json Fault::toJson() const {
  Json out{{"path", json::toStd(path)}, {"method", method.toStdString()}, {"status", status},
           {"errmsg", json::toStd(errmsg)}, {"delayMs", delayMs}, {"cutAfter", cutAfter}, {"count", count},
           {"retryAfter", retryAfter.toStdString()}};
  out["errcode"] = errcode ? Json(*errcode) : Json();
  return out;
}

void MakerServices::logAnswer(const EmuRequest& request, int status) {
  QUrl url;
  url.setPath(request.path);
  if (!request.query.isEmpty()) url.setQuery(request.query);
  Json line{{"time", json::toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))},
            {"method", request.method.toStdString()},
            {"path", json::toStd(net::maskedUrl(url))},
            {"status", status},
            {"connection", request.connection}};
  for (const auto& [prefix, detail] : _logDetails)
    if (pathUnder(prefix, request.path)) {
      const Json more = detail(request);
      for (const auto& [key, value] : more.items()) line[key] = value;
    }
  // Opened once and written unbuffered: each line is in the file before its
  // answer leaves, without an open and a close per request.
  if (!_log.isOpen()) {
    _log.setFileName(requestLogFile());
    if (!_log.open(QIODevice::Append | QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
  }
  _log.write(json::dumpBytes(line) + '\n');
}

// ---- ServiceFamily

QList<EmuRequest> ServiceFamily::requestsUnder(const QStringList& prefixes) const {
  QList<EmuRequest> out;
  for (const EmuRequest& r : _services->requests())
    if (std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return pathUnder(p, r.path); })) out.append(r);
  return out;
}

void ServiceFamily::sendLater(EmuReply& reply, int delayMs, int status, const QByteArray& body,
                              const QByteArray& contentType) const {
  if (delayMs <= 0) return reply.send(status, body, contentType);
  QTimer::singleShot(delayMs, _services, [reply, status, body, contentType]() mutable { reply.send(status, body, contentType); });
}

void answerNotEmulated(const QString& family, const EmuRequest& request, EmuReply& reply) {
  reply.sendJson(404, Json{{"error", "not emulated"}, {"family", json::toStd(family)}, {"path", json::toStd(request.path)}});
}

void installNotEmulated(MakerServices& services, const QString& family, const QStringList& prefixes) {
  for (const QString& prefix : prefixes)
    services.route({}, prefix, [family](const EmuRequest& request, EmuReply& reply) { answerNotEmulated(family, request, reply); });
}

}  // namespace emu
