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

#include <sys/socket.h>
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
  if (!QFileInfo::exists(_socketPath)) return false;
  QElapsedTimer elapsed;
  elapsed.start();
  QLocalSocket socket;
  socket.connectToServer(_socketPath);
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray request = json::dumpBytes(Json{{"args", json::fromStringList(arguments)}});
  request.append('\n');
  socket.write(request);
  if (!socket.waitForBytesWritten(int(std::max<qint64>(1, timeoutMs - elapsed.elapsed())))) return false;
  QByteArray answer;
  while (!answer.contains('\n') && elapsed.elapsed() < timeoutMs) {
    if (!socket.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - elapsed.elapsed())))) break;
    answer += socket.readAll();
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
