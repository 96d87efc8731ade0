#pragma once

#include "support/http_request_parse.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

// A WebDAV server of scripted answers on 127.0.0.1 (plain http, or https with
// the tests' certificate when built with `tls`): each request
// is recorded and answered by the test's function, with the headers it names
// (Location, DAV, WWW-Authenticate, ETag), later, or never (a stalled server).
// An answer may also come later through `reply` (a proxy's).
class ScriptedDavServer final : public QObject {
 public:
  using Request = ParsedHttpRequest;
  struct Response {
    int status = 207;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray contentType = "application/xml; charset=utf-8";
    bool hold = false;    // never answer
    bool refuse = false;  // close the connection without an answer
    int delayMs = 0;
  };
  using Reply = std::function<void(Response)>;

  enum class Transport { http, tls };
  explicit ScriptedDavServer(std::function<Response(const Request&)> respond, Transport transport = Transport::http)
      : ScriptedDavServer([respond = std::move(respond)](const Request& r, Reply reply) { reply(respond(r)); },
                          transport) {}
  explicit ScriptedDavServer(std::function<void(const Request&, Reply)> respond, Transport transport = Transport::http)
      : _tls(transport == Transport::tls), _respond(std::move(respond)) {
    if (_tls) {
      auto server = std::make_unique<QSslServer>();
      QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
      QFile cert(QStringLiteral(TEST_DATA_DIR "/tls/server.pem")), key(QStringLiteral(TEST_DATA_DIR "/tls/server.key"));
      if (cert.open(QIODevice::ReadOnly)) ssl.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
      if (key.open(QIODevice::ReadOnly)) ssl.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
      ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
      server->setSslConfiguration(ssl);
      _server = std::move(server);
    } else {
      _server = std::make_unique<QTcpServer>();
    }
    _server->listen(QHostAddress::LocalHost, 0);
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = _server->nextPendingConnection()) {
        ++connections;
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { onBytes(socket, *buffer); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  // A multistatus document around `inner`, and one response of 200 properties.
  [[nodiscard]] static QByteArray multistatus(const QString& inner) {
    return ("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">" +
            inner + "</d:multistatus>")
        .toUtf8();
  }
  [[nodiscard]] static QString propResponse(const QString& href, const QString& props) {
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props +
           "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
  }

  [[nodiscard]] QString baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(_tls ? "https" : "http").arg(_server->serverPort());
  }
  [[nodiscard]] quint16 port() const { return _server->serverPort(); }
  QList<Request> requests;
  int connections = 0;

 private:
  void onBytes(QTcpSocket* socket, QByteArray& buffer) {
    buffer.append(socket->readAll());
    while (std::optional<Request> parsed = takeHttpRequest(buffer)) {
      const Request& request = *parsed;
      requests.append(request);
      _respond(request, [socket = QPointer<QTcpSocket>(socket)](Response response) {
        if (!socket || response.hold) return;
        if (response.refuse) return socket->abort();
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nContent-Type: " +
                            response.contentType + "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                            "\r\n";
        for (const auto& h : response.headers) answer += h.first + ": " + h.second + "\r\n";
        answer += "\r\n" + response.body;
        const auto send = [socket, answer] {
          if (socket) socket->write(answer);
        };
        if (response.delayMs > 0) QTimer::singleShot(response.delayMs, socket, send);
        else send();
      });
    }
  }

  bool _tls;
  std::unique_ptr<QTcpServer> _server;
  std::function<void(const Request&, Reply)> _respond;
};
