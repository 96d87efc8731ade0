#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// An HTTP/1.1 server on 127.0.0.1 (a free port) whose answer is a long body
// sent piece by piece: `pieceBytes` every `intervalMs` (0: as fast as the client
// reads), up to `totalBytes`, with no Content-Length unless `announceLength`.
// It models a huge feed and a server that drips its answer forever.
class StreamingHttpServer final : public QObject {
 public:
  struct Options {
    qint64 totalBytes = 0;
    int pieceBytes = 64 * 1024;
    int intervalMs = 0;
    bool announceLength = false;
    QByteArray contentType = "text/calendar";
  };

  explicit StreamingHttpServer(Options options) : _options(std::move(options)) {
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          if (socket->property("answering").toBool() || !socket->peek(1 << 16).contains("\r\n\r\n")) return;
          socket->setProperty("answering", true);
          QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + _options.contentType + "\r\nConnection: close\r\n";
          if (_options.announceLength) head += "Content-Length: " + QByteArray::number(_options.totalBytes) + "\r\n";
          socket->write(head + "\r\n");
          sendMore(socket, 0);
        });
      }
    });
  }

  [[nodiscard]] QString url(const QString& path = QStringLiteral("/feed.ics")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
  }
  // Body bytes handed to the sockets so far.
  qint64 sent = 0;

 private:
  void sendMore(QTcpSocket* socket, qint64 done) {
    QPointer<QTcpSocket> guard(socket);
    if (!guard || socket->state() != QAbstractSocket::ConnectedState) return;
    if (done >= _options.totalBytes) {
      socket->disconnectFromHost();
      return;
    }
    // Keep little in the socket's buffer: the client's reading paces us.
    if (socket->bytesToWrite() > 4 * _options.pieceBytes) {
      QTimer::singleShot(1, socket, [this, socket, done] { sendMore(socket, done); });
      return;
    }
    const int n = int(std::min<qint64>(_options.pieceBytes, _options.totalBytes - done));
    socket->write(QByteArray(n, 'X'));
    sent += n;
    QTimer::singleShot(_options.intervalMs, socket, [this, socket, done, n] { sendMore(socket, done + n); });
  }

  Options _options;
  QTcpServer _server;
};
