#include "automation/calendar_server_worker.h"

#include "engine/automation_methods.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char* kServerTag = "[CalendarServer] ";
// Requests nest a few levels; anything deeper is no request of ours.
constexpr int kMaxRequestDepth = 64;
// Bytes read from one client before the other clients' turn.
constexpr qsizetype kReadSliceBytes = 1024 * 1024;

QString socketErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The method as it may stand in the log: a client's text, so escaped (a line
// break must not forge a line) and cut short.
QString requestMethodText(const Json& method) {
  QString text = method.is_string() ? QString::fromStdString(method.get<std::string>()) : QString::fromStdString(method.dump());
  if (text.size() > 80) text = text.left(80) + QStringLiteral("…");
  return logEscaped(text);
}

}  // namespace

struct CalendarServerWorker::Decoded {
  Json method;
  Json params;
  QString error;  // empty: method and params hold the request
  qsizetype bytes = 0;
};

struct CalendarServerWorker::Connection {
  enum class State { reading, decoding, awaitingReply, writing };
  quint64 id = 0;
  int fd = -1;
  State state = State::reading;
  QByteArray in;
  QByteArray out;
  qsizetype written = 0;
  std::unique_ptr<QSocketNotifier> readable;
  std::unique_ptr<QSocketNotifier> writable;
  std::unique_ptr<QTimer> deadline;
  // Gone with the connection: a decode that ends later is dropped.
  std::unique_ptr<QFutureWatcher<Decoded>> decoding;
};

CalendarServerWorker::CalendarServerWorker(Options options, Forward forward, Started started)
    : _options(std::move(options)), _forward(std::move(forward)), _started(std::move(started)) {}

CalendarServerWorker::~CalendarServerWorker() { stop(); }

void CalendarServerWorker::start() {
  logLine(QStringLiteral("Calendar Server (IPC) Will start"));
  const QString error = listen();
  if (!error.isEmpty()) {
    logLine(QString::fromLatin1(kServerTag) + QStringLiteral("无法启动: ") + error);
    if (_listenFd >= 0) ::close(_listenFd);
    _listenFd = -1;
    if (_started) _started(error);
    return;
  }
  _listenNotifier = new QSocketNotifier(_listenFd, QSocketNotifier::Read, this);
  connect(_listenNotifier, &QSocketNotifier::activated, this, [this] { acceptPending(); });
  logLine(QStringLiteral("Calendar Server (IPC) listening on ") + _options.socketPath);
  logLine(QStringLiteral("Calendar Server 启动成功，等待本地请求 ..."));
  if (_started) _started({});
}

QString CalendarServerWorker::listen() {
  const QByteArray path = QFile::encodeName(_options.socketPath);
  // Bound and listening under a name of its own first, then renamed into place: a
  // client that finds the socket's file can connect (bind makes the file, listen
  // makes it answer).
  const QByteArray staging = path + ".new";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || size_t(staging.size()) >= sizeof(address.sun_path))
    return QStringLiteral("socket path is empty or too long: ") + _options.socketPath;
  std::memcpy(address.sun_path, staging.constData(), size_t(staging.size()));

  // The folder must be ours alone: whoever can write in it could put their own
  // socket in our place.
  const QByteArray folder = QFile::encodeName(QFileInfo(_options.socketPath).absolutePath());
  if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
    return QStringLiteral("cannot create the socket folder %1: %2").arg(QFile::decodeName(folder), socketErrorText(errno));
  struct stat info{};
  if (::lstat(folder.constData(), &info) != 0)
    return QStringLiteral("cannot read the socket folder %1: %2").arg(QFile::decodeName(folder), socketErrorText(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    return QStringLiteral("the socket folder %1 is not a folder of this user closed to others (mode 0700)")
        .arg(QFile::decodeName(folder));

  if (::lstat(path.constData(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return QStringLiteral("a folder stands at the socket path ") + _options.socketPath;
    if (::unlink(path.constData()) != 0)
      return QStringLiteral("cannot remove the old socket file: ") + socketErrorText(errno);
  }

  ::unlink(staging.constData());  // a start that ended between its bind and its rename
  _listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (_listenFd < 0) return QStringLiteral("socket: ") + socketErrorText(errno);
  if (::bind(_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    return QStringLiteral("bind %1: %2").arg(QFile::decodeName(staging), socketErrorText(errno));
  QString error;
  if (::chmod(staging.constData(), 0600) != 0)
    error = QStringLiteral("chmod: ") + socketErrorText(errno);
  else if (::listen(_listenFd, SOMAXCONN) != 0)
    error = QStringLiteral("listen: ") + socketErrorText(errno);
  else if (::rename(staging.constData(), path.constData()) != 0)
    error = QStringLiteral("rename to %1: %2").arg(_options.socketPath, socketErrorText(errno));
  if (!error.isEmpty()) ::unlink(staging.constData());
  return error;
}

void CalendarServerWorker::acceptPending() {
  while (_listenFd >= 0) {
    if (int(_connections.size()) >= _options.maxConnections && !evictOldestStalled()) {
      // Every slot waits for the app: the rest wait in the backlog until one closes.
      _listenNotifier->setEnabled(false);
      return;
    }
    const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) logLine(QString::fromLatin1(kServerTag) + "accept: " + socketErrorText(errno));
      return;
    }
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
      logLine(QString::fromLatin1(kServerTag) + QStringLiteral("拒绝其他用户的连接: uid=%1 pid=%2").arg(peer.uid).arg(peer.pid));
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->id = _nextId++;
    c->fd = fd;
    const quint64 id = c->id;
    c->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(c->readable.get(), &QSocketNotifier::activated, this, [this, id] { readFrom(id); });
    c->deadline = std::make_unique<QTimer>();
    c->deadline->setSingleShot(true);
    connect(c->deadline.get(), &QTimer::timeout, this, [this, id] { timedOut(id); });
    c->deadline->start(_options.readTimeoutMs);
    logLine(QStringLiteral("Calendar Server: 有客户端连接: #%1 pid=%2").arg(id).arg(peer.pid));
    logLine(QString::fromLatin1(kServerTag) + QStringLiteral("开始读取客户端数据..."));
    _connections.emplace(id, std::move(c));
    readFrom(id);  // the request may already be there
  }
}

void CalendarServerWorker::readFrom(quint64 id) {
  auto it = _connections.find(id);
  if (it == _connections.end() || it->second->state != Connection::State::reading) return;
  Connection& c = *it->second;
  char buffer[65536];
  // A slice at a time: the notifier fires again while more waits.
  for (qsizetype slice = 0; slice < kReadSliceBytes;) {
    const ssize_t n = ::recv(c.fd, buffer, sizeof(buffer), 0);
    if (n > 0) {
      c.in.append(buffer, qsizetype(n));
      slice += qsizetype(n);
      if (c.in.size() > _options.maxRequestBytes) {
        fail(c, QStringLiteral("request larger than %1 bytes").arg(_options.maxRequestBytes));
        return;
      }
      continue;
    }
    if (n == 0) {
      requestComplete(c);
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    logLine(QString::fromLatin1(kServerTag) + QStringLiteral("读取失败: ") + socketErrorText(errno));
    close(id);
    return;
  }
}

void CalendarServerWorker::requestComplete(Connection& c) {
  c.deadline->stop();
  c.readable->setEnabled(false);
  if (c.in.size() <= _options.inlineDecodeBytes) {
    const QByteArray text = std::exchange(c.in, QByteArray());
    return decoded(c, decode(text, _options.maxRequestBytes));
  }
  if (!_options.decodePool && !_ownDecodePool) {
    _ownDecodePool = std::make_unique<QThreadPool>();
    _ownDecodePool->setMaxThreadCount(2);
  }
  QThreadPool* pool = _options.decodePool ? _options.decodePool : _ownDecodePool.get();
  c.state = Connection::State::decoding;
  c.decoding = std::make_unique<QFutureWatcher<Decoded>>();
  const quint64 id = c.id;
  connect(c.decoding.get(), &QFutureWatcher<Decoded>::finished, this, [this, id] {
    auto it = _connections.find(id);
    if (it == _connections.end() || !it->second->decoding) return;
    Connection& waiting = *it->second;
    Decoded request = waiting.decoding->result();
    waiting.decoding.release()->deleteLater();  // the sender of this slot
    decoded(waiting, std::move(request));
  });
  c.decoding->setFuture(QtConcurrent::run(pool, &CalendarServerWorker::decode, std::exchange(c.in, QByteArray()),
                                          _options.maxRequestBytes));
}

// On any thread: plain values in, plain values out.
CalendarServerWorker::Decoded CalendarServerWorker::decode(const QByteArray& text, qsizetype maxBytes) {
  Decoded out;
  out.bytes = text.size();
  if (text.trimmed().isEmpty()) {
    out.error = QStringLiteral("empty request");
    return out;
  }
  QString error;
  std::optional<Json> parsed = json::parse(text, &error, json::ParseLimits{.maxDepth = kMaxRequestDepth, .maxBytes = maxBytes});
  if (!parsed) {
    out.error = QStringLiteral("invalid JSON: ") + error;
    return out;
  }
  if (!parsed->is_object()) {
    out.error = QStringLiteral("request is not a JSON object");
    return out;
  }
  Json& request = *parsed;
  out.method = request.contains("method") ? std::move(request["method"]) : Json();
  out.params = request.contains("params") ? std::move(request["params"]) : Json();
  if (out.params.is_null()) out.params = Json::object();
  return out;
}

void CalendarServerWorker::decoded(Connection& c, Decoded request) {
  if (!request.error.isEmpty()) return fail(c, request.error);
  // Note and record texts are private: the method and the size only.
  logLine(QString::fromLatin1(kServerTag) +
          QStringLiteral("method=%1, %2 字节").arg(requestMethodText(request.method)).arg(request.bytes));
  c.state = Connection::State::awaitingReply;
  if (_forward) _forward(c.id, std::move(request.method), std::move(request.params));
}

void CalendarServerWorker::timedOut(quint64 id) {
  auto it = _connections.find(id);
  if (it == _connections.end()) return;
  if (it->second->state == Connection::State::writing) {
    logLine(QString::fromLatin1(kServerTag) + QStringLiteral("客户端 #%1 未读取响应，连接已断开").arg(id));
    close(id);
    return;
  }
  if (it->second->state != Connection::State::reading) return;
  it->second->readable->setEnabled(false);
  fail(*it->second, QStringLiteral("timed out after %1 ms reading the request").arg(_options.readTimeoutMs));
}

bool CalendarServerWorker::evictOldestStalled() {
  // Ids grow with each connection: the first match is the oldest.
  for (auto& [id, c] : _connections) {
    if (c->state == Connection::State::awaitingReply || c->state == Connection::State::decoding) continue;
    logLine(QString::fromLatin1(kServerTag) + QStringLiteral("连接数已满，断开最早的空闲客户端 #%1").arg(id));
    close(id);
    return true;
  }
  return false;
}

void CalendarServerWorker::fail(Connection& c, const QString& error) {
  logLine(QString::fromLatin1(kServerTag) + QStringLiteral("处理客户端异常: ") + error);
  c.deadline->stop();
  if (c.readable) c.readable->setEnabled(false);
  send(c, json::dumpBytes(Automation::failure(error)));
}

void CalendarServerWorker::postReply(quint64 connection, Json reply) {
  QMetaObject::invokeMethod(
      this, [this, connection, reply = std::move(reply)] { deliver(connection, reply); }, Qt::QueuedConnection);
}

void CalendarServerWorker::deliver(quint64 id, const Json& reply) {
  auto it = _connections.find(id);
  if (it == _connections.end() || it->second->state != Connection::State::awaitingReply) return;
  const bool failed = reply.is_object() && reply.contains("success") && reply["success"] == false;
  QByteArray bytes = json::dumpBytes(reply);
  logLine(QString::fromLatin1(kServerTag) + QStringLiteral("已发送响应: %1 字节%2")
                                          .arg(bytes.size())
                                          .arg(failed ? QStringLiteral("，失败") : QString()));
  send(*it->second, std::move(bytes));
}

void CalendarServerWorker::send(Connection& c, QByteArray bytes) {
  c.state = Connection::State::writing;
  c.out = std::move(bytes);
  c.written = 0;
  c.deadline->start(_options.writeTimeoutMs);
  flush(c.id);
}

void CalendarServerWorker::flush(quint64 id) {
  auto it = _connections.find(id);
  if (it == _connections.end()) return;
  Connection& c = *it->second;
  while (c.written < c.out.size()) {
    const ssize_t n = ::send(c.fd, c.out.constData() + c.written, size_t(c.out.size() - c.written), MSG_NOSIGNAL);
    if (n >= 0) {
      c.written += n;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!c.writable) {
        c.writable = std::make_unique<QSocketNotifier>(c.fd, QSocketNotifier::Write);
        connect(c.writable.get(), &QSocketNotifier::activated, this, [this, id] { flush(id); });
      }
      c.writable->setEnabled(true);
      return;
    }
    logLine(QString::fromLatin1(kServerTag) + QStringLiteral("发送失败: ") + socketErrorText(errno));
    break;
  }
  close(id);
}

void CalendarServerWorker::close(quint64 id) {
  auto it = _connections.find(id);
  if (it == _connections.end()) return;
  std::unique_ptr<Connection> c = std::move(it->second);
  _connections.erase(it);
  // The notifiers may be the senders of the running slot: disable now, delete later.
  for (auto* notifier : {c->readable.release(), c->writable.release()}) {
    if (!notifier) continue;
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
  c->deadline->stop();
  c->deadline.release()->deleteLater();
  if (c->decoding) c->decoding.release()->deleteLater();
  ::close(c->fd);
  logLine(QString::fromLatin1(kServerTag) + QStringLiteral("客户端连接已关闭"));
  if (_listenNotifier && !_listenNotifier->isEnabled() && int(_connections.size()) < _options.maxConnections) {
    _listenNotifier->setEnabled(true);
    acceptPending();
  }
}

void CalendarServerWorker::stop() {
  if (_listenNotifier) {
    _listenNotifier->setEnabled(false);
    delete _listenNotifier;
    _listenNotifier = nullptr;
  }
  if (_listenFd >= 0) {
    ::close(_listenFd);
    _listenFd = -1;
    // The socket file goes with the server: a later client finds no one
    // rather than a dead socket.
    ::unlink(QFile::encodeName(_options.socketPath).constData());
  }
  const QByteArray stopped = json::dumpBytes(Automation::failure(QStringLiteral("automation server stopped")));
  while (!_connections.empty()) {
    Connection& c = *_connections.begin()->second;
    // One try, without waiting: the server is going away.
    if (c.state == Connection::State::awaitingReply || c.state == Connection::State::decoding) {
      [[maybe_unused]] auto n = ::send(c.fd, stopped.constData(), size_t(stopped.size()), MSG_NOSIGNAL);
    }
    close(c.id);
  }
}
