// The socket exchange with the running app.

#include "cli/cli.h"

#include "automation/automation_socket_path.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace cli {

namespace {

constexpr int kConnectTimeoutMs = 10'000;
constexpr int kExchangeTimeoutMs = 30'000;

QString clientErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Waits for `events` on the socket until the deadline; false on time-out.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime())));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // the following call reports the error
  }
}

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<QByteArray> Cli::ipcCall(const QString& method, const Json& params, CallError& error) {
  const QByteArray path = QFile::encodeName(automationSocketPath());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (size_t(path.size()) >= sizeof(address.sun_path)) {
    error.text = QStringLiteral("socket path too long");
    return std::nullopt;
  }
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

  Socket socket;
  socket.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket.fd < 0) {
    error.text = QStringLiteral("socket: ") + clientErrorText(errno);
    return std::nullopt;
  }
  const QDeadlineTimer connectDeadline(kConnectTimeoutMs);
  for (;;) {
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) break;
    const int e = errno;
    if (e == ENOENT) {
      error.noSocket = true;
      error.text = QStringLiteral("dial unix %1: connect: %2").arg(QFile::decodeName(path), clientErrorText(e));
      return std::nullopt;
    }
    // A full backlog: try again until the connect limit.
    if ((e == EAGAIN || e == EINTR) && !connectDeadline.hasExpired()) {
      ::usleep(2000);
      continue;
    }
    error.text = QStringLiteral("dial unix %1: connect: %2").arg(QFile::decodeName(path), clientErrorText(e));
    return std::nullopt;
  }

  const QDeadlineTimer deadline(kExchangeTimeoutMs);
  const QByteArray request = json::dumpBytes(Json{{"method", method.toStdString()}, {"params", params}});
  qsizetype written = 0;
  while (written < request.size()) {
    const ssize_t n = ::send(socket.fd, request.constData() + written, size_t(request.size() - written), MSG_NOSIGNAL);
    if (n >= 0) {
      written += n;
      continue;
    }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket.fd, POLLOUT, deadline)) continue;
    error.text = QStringLiteral("write: ") + (errno == EAGAIN ? QStringLiteral("i/o timeout") : clientErrorText(errno));
    return std::nullopt;
  }
  ::shutdown(socket.fd, SHUT_WR);  // the end of the request

  // Everything up to the end of the server's data (an error or the deadline ends it too).
  QByteArray reply;
  char buffer[32768];
  for (;;) {
    const ssize_t n = ::recv(socket.fd, buffer, sizeof(buffer), 0);
    if (n > 0) {
      // A reply without end (or larger than the app ever sends) is refused as it passes the bound.
      if (reply.size() + n > kAutomationMaxMessageBytes) {
        error.text = QStringLiteral("read: reply larger than %1 bytes").arg(kAutomationMaxMessageBytes);
        return std::nullopt;
      }
      reply.append(buffer, qsizetype(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket.fd, POLLIN, deadline)) continue;
    break;
  }
  return reply;
}

std::optional<Json> Cli::parseReply(const QByteArray& reply, CallError& error) {
  QString parseError;
  std::optional<Json> parsed =
      json::parse(reply, &parseError, json::ParseLimits{.maxDepth = 512, .maxBytes = qsizetype(1) << 30});
  if (!parsed || !parsed->is_object()) {
    error.text = QStringLiteral("响应解析失败: ") + (parsed ? QStringLiteral("the reply is not a JSON object") : parseError);
    return std::nullopt;
  }
  return numbersAsDoubles(std::move(*parsed));
}

}  // namespace cli
