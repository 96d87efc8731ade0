#include "platform/single_instance.h"

#include "platform/single_instance_forward.h"

#include "utils/json.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QVariant>

#include <QFile>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

SingleInstance::~SingleInstance() {
  if (!_thread) return;
  // Deleted on its own thread as that thread ends; this closes the socket.
  _listener->deleteLater();
  _thread->quit();
  _thread->wait();
}

QString SingleInstance::defaultSocketPath() { return single_instance_forward::defaultSocketPath(); }

QStringList SingleInstance::resolveArguments(const QStringList& arguments, const QString& workingDir) {
  return single_instance_forward::resolveArguments(arguments, workingDir);
}

SingleInstance::Outcome SingleInstance::claim(const QStringList& arguments, int timeoutMs) {
  if (forward(arguments, timeoutMs)) return Outcome::forwarded;
  if (listen()) return Outcome::primary;
  // Someone else began listening meanwhile, or the socket is a crashed one's.
  if (forward(arguments, timeoutMs)) return Outcome::forwarded;
  if (single_instance_forward::isAnswering(_socketPath)) return Outcome::refused;
  QLocalServer::removeServer(_socketPath);
  return listen() ? Outcome::primary : Outcome::failed;
}

bool SingleInstance::forward(const QStringList& arguments, int timeoutMs) const {
  return forwardToRunning(_socketPath, arguments, timeoutMs);
}

bool SingleInstance::forwardToRunning(const QString& socketPath, const QStringList& arguments, int timeoutMs) {
  return single_instance_forward::forwardToRunning(socketPath, arguments, timeoutMs);
}

bool SingleInstance::listen() {
  if (!_thread) {
    _thread = new QThread(this);
    _thread->setObjectName(QStringLiteral("SingleInstance"));
    _listener = new single_instance_detail::Listener(_socketPath);
    _listener->moveToThread(_thread);
    connect(_listener, &single_instance_detail::Listener::argumentsReceived, this, &SingleInstance::argumentsReceived,
            Qt::QueuedConnection);
    _thread->start();
  }
  bool listening = false;
  QMetaObject::invokeMethod(
      _listener, [this, &listening] { listening = _listener->listen(); }, Qt::BlockingQueuedConnection);
  return listening;
}

namespace single_instance_detail {

bool Listener::listen() {
  if (!_server) {
    _server = new QLocalServer(this);
    // No socket options: with them Qt binds a temporary name and renames it
    // over the path, which would take the socket of an instance that still
    // runs. A plain bind fails on a path in use. The file is made private
    // below, and a peer of another user is refused in accept().
    connect(_server, &QLocalServer::newConnection, this, &Listener::accept);
  }
  if (!_server->listen(_socketPath)) return false;
  (void)::chmod(QFile::encodeName(_socketPath).constData(), 0600);
  return true;
}

void Listener::accept() {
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

void Listener::read(QLocalSocket* socket) {
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  if (buffer.size() > single_instance_forward::maxRequestBytes) {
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
  // The answer goes out before the window's thread sees the arguments: it
  // must not wait for that thread's turn.
  socket->write(single_instance_forward::acceptedAnswer);
  socket->flush();
  socket->disconnectFromServer();
  Q_EMIT argumentsReceived(json::toStringList(request->at("args")));
}

}  // namespace single_instance_detail
