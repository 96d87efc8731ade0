#include "platform/single_instance.h"

#include "utils/json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#include <QScopeGuard>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <unistd.h>

namespace {

// One request and one answer per connection: a JSON line each way.
constexpr qint64 kMaxForwardedRequestBytes = 1 << 20;
const QByteArray kForwardAccepted = QByteArrayLiteral("ok\n");

// Only the user's own processes may hand over arguments.
bool peerIsSameUser(const QLocalSocket& socket) {
  ucred credentials = {};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), _socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
  // Qt makes sure the runtime directory is the user's own, mode 0700.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir + QStringLiteral("/cn.morvane.tavurion.sock");
}

QStringList SingleInstance::resolveArguments(const QStringList& arguments, const QString& workingDir) {
  QStringList resolved;
  const QDir base(workingDir);
  for (const QString& argument : arguments) {
    if (argument.startsWith(QLatin1Char('-'))) {
      resolved << argument;
      continue;
    }
    const QUrl url(argument, QUrl::StrictMode);
    // A scheme of one letter is a drive, not a link; on Linux it is a file name.
    if (url.isValid() && url.scheme().size() > 1) {
      resolved << argument;
      continue;
    }
    resolved << QUrl::fromLocalFile(QDir::cleanPath(base.absoluteFilePath(argument))).toString(QUrl::FullyEncoded);
  }
  return resolved;
}

SingleInstance::Outcome SingleInstance::claim(const QStringList& arguments, int timeoutMs) {
  if (forward(arguments, timeoutMs)) return Outcome::forwarded;
  if (listen()) return Outcome::primary;
  // Someone else began listening meanwhile, or the socket is a crashed one's.
  if (forward(arguments, timeoutMs)) return Outcome::forwarded;
  QLocalServer::removeServer(_socketPath);
  return listen() ? Outcome::primary : Outcome::failed;
}

bool SingleInstance::forward(const QStringList& arguments, int timeoutMs) const {
  return forwardToRunning(_socketPath, arguments, timeoutMs);
}

bool SingleInstance::forwardToRunning(const QString& socketPath, const QStringList& arguments, int timeoutMs) {
  // Plain POSIX calls: this runs before the application object exists, so a
  // later launch ends without starting the toolkit.
  const QByteArray path = QFile::encodeName(socketPath);
  sockaddr_un address = {};
  if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  auto closeSocket = qScopeGuard([fd] { ::close(fd); });
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return false;

  QElapsedTimer elapsed;
  elapsed.start();
  auto remaining = [&] { return int(std::max<qint64>(0, timeoutMs - elapsed.elapsed())); };
  QByteArray request = json::dumpBytes(Json{{"args", json::fromStringList(arguments)}});
  request.append('\n');
  for (qsizetype sent = 0; sent < request.size();) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, remaining()) <= 0) return false;
    const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += n;
  }
  QByteArray answer;
  while (!answer.contains('\n')) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, remaining()) <= 0) return false;
    char buffer[64];
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    answer.append(buffer, n);
  }
  return answer.startsWith(kForwardAccepted);
}

bool SingleInstance::listen() {
  if (!_server) {
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
  }
  return _server->listen(_socketPath);
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = _server->nextPendingConnection()) {
    if (!peerIsSameUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0) read(socket);
  }
}

void SingleInstance::read(QLocalSocket* socket) {
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  if (buffer.size() > kMaxForwardedRequestBytes) {
    socket->abort();
    return;
  }
  const qsizetype end = buffer.indexOf('\n');
  if (end < 0) {
    socket->setProperty("buffer", buffer);
    return;
  }
  socket->setProperty("buffer", QByteArray());
  const auto request = json::parse(buffer.left(end));
  if (!request || !request->is_object() || !request->contains("args") || !request->at("args").is_array()) {
    socket->abort();
    return;
  }
  socket->write(kForwardAccepted);
  socket->flush();
  socket->disconnectFromServer();
  Q_EMIT argumentsReceived(json::toStringList(request->at("args")));
}
