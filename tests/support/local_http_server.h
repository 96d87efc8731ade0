#pragma once

#include "support/http_request_parse.h"
#include "support/maker_services/scripted_server.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A tiny plain-HTTP/1.1 server on 127.0.0.1 with a free port, kept for the web
// view's tests alone: the web engine trusts only the system's CAs, not the test
// CA of the emulator of the maker's services (support/maker_services/), which
// every other test talks to over TLS. Each request is answered by `respond`
// (status and body) and then closed.
class LocalHttpServer final : public QObject {
 public:
  using Request = ParsedHttpRequest;
  using Response = ScriptedServer::Response;

  explicit LocalHttpServer(std::function<Response(const Request&)> respond) : _respond(std::move(respond)) {
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          const std::optional<Request> parsed = takeHttpRequest(*buffer);
          if (!parsed) return;
          const Request& request = *parsed;
          requests.append(request);
          const Response response = _respond(request);
          if (response.hold) return;
          if (response.cut) {
            socket->write("HTTP/1.1 200 X\r\nContent-Type: application/json\r\nContent-Length: 4096\r\n\r\n{\"errc");
            socket->disconnectFromHost();
            return;
          }
          const QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nContent-Type: " +
                        response.contentType + "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                        "\r\nConnection: close\r\n\r\n" + response.body;
          const auto send = [socket = QPointer<QTcpSocket>(socket), answer] {
            if (!socket) return;
            socket->write(answer);
            socket->disconnectFromHost();
          };
          if (response.delayMs > 0) QTimer::singleShot(response.delayMs, socket, send);
          else send();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  [[nodiscard]] QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }
  QList<Request> requests;

 private:
  QTcpServer _server;
  std::function<Response(const Request&)> _respond;
};
