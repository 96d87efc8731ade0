#include "platform/single_instance_forward.h"

#include "platform/single_instance_socket.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace single_instance_forward {

QString defaultSocketPath() {
  // Qt makes sure the runtime directory is the user's own, mode 0700.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir + QLatin1Char('/') + QLatin1String(kSingleInstanceSocketName);
}

QStringList resolveArguments(const QStringList& arguments, const QString& workingDir) {
  QStringList resolved;
  const QDir base(workingDir);
  for (const QString& argument : arguments) {
    if (argument.startsWith(QLatin1Char('-'))) {
      resolved << argument;
      continue;
    }
    const QString path = QDir::cleanPath(base.absoluteFilePath(argument));
    const QUrl url(argument, QUrl::StrictMode);
    // A scheme of one letter is a drive, not a link; on Linux it is a file name.
    // A name that is an existing file is that file, a colon in it or not ("work:plan.ics").
    if (url.isValid() && url.scheme().size() > 1 && !QFileInfo::exists(path)) {
      resolved << argument;
      continue;
    }
    resolved << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  }
  return resolved;
}

QByteArray request(const QStringList& arguments) {
  std::vector<std::string> args;
  args.reserve(size_t(arguments.size()));
  for (const QString& argument : arguments) args.push_back(argument.toStdString());
  QByteArray line = QByteArray::fromStdString(nlohmann::ordered_json{{"args", args}}.dump());
  line.append('\n');
  return line;
}

namespace {

// A connected socket to `socketPath`, or -1. Plain POSIX calls: this runs
// before any application object exists.
int connectTo(const QString& socketPath) {
  const QByteArray path = QFile::encodeName(socketPath);
  sockaddr_un address = {};
  if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool isAnswering(const QString& socketPath) {
  const int fd = connectTo(socketPath);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool forwardToRunning(const QString& socketPath, const QStringList& arguments, int timeoutMs) {
  const QByteArray line = request(arguments);
  if (line.size() > maxRequestBytes) return false;
  const int fd = connectTo(socketPath);
  if (fd < 0) return false;
  auto closeSocket = qScopeGuard([fd] { ::close(fd); });

  QElapsedTimer elapsed;
  elapsed.start();
  auto remaining = [&] { return int(std::max<qint64>(0, timeoutMs - elapsed.elapsed())); };
  for (qsizetype sent = 0; sent < line.size();) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, remaining()) <= 0) return false;
    const ssize_t n = ::send(fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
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
  return answer.startsWith(acceptedAnswer);
}

}  // namespace single_instance_forward
