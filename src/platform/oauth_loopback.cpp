#include "platform/oauth_loopback.h"

#include "utils/log.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

namespace {

// The longest request head the listener reads (a redirect is one short line).
constexpr qsizetype kMaxHeadBytes = 16 * 1024;

QByteArray oauthPage(const QString& text) {
  return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Oruvelia</title></head><body><p>") +
          text.toHtmlEscaped() + QStringLiteral("</p></body></html>"))
      .toUtf8();
}

void oauthAnswer(QTcpSocket* socket, int status, const QByteArray& body) {
  const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
  socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
                "Content-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
  socket->disconnectFromHost();
}

}  // namespace

OAuthLoopback::OAuthLoopback(QObject* parent) : QObject(parent) {
  _timeout.setSingleShot(true);
  connect(&_timeout, &QTimer::timeout, this, [this] { finish({Result::Kind::timeout, {}, {}}); });
  connect(&_server, &QTcpServer::newConnection, this, &OAuthLoopback::onConnection);
}

OAuthLoopback::~OAuthLoopback() { _server.close(); }

bool OAuthLoopback::listen() {
  _state = randomToken();
  return _server.listen(QHostAddress::LocalHost, 0);
}

QString OAuthLoopback::redirectUri() const {
  return QStringLiteral("http://127.0.0.1:%1/").arg(_server.serverPort());
}

void OAuthLoopback::waitForRedirect(int timeoutMs, std::function<void(Result)> done) {
  _done = std::move(done);
  if (!_server.isListening()) return finish({Result::Kind::listenFailed, {}, {}});
  _timeout.start(timeoutMs);
}

void OAuthLoopback::cancel() { finish({Result::Kind::cancelled, {}, {}}); }

void OAuthLoopback::finish(Result result) {
  _timeout.stop();
  _server.close();
  if (auto done = std::exchange(_done, {})) done(std::move(result));
}

void OAuthLoopback::onConnection() {
  while (QTcpSocket* socket = _server.nextPendingConnection()) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
  }
}

void OAuthLoopback::handle(QTcpSocket* socket) {
  if (socket->property("answered").toBool()) return;
  QByteArray head = socket->property("head").toByteArray() + socket->readAll();
  if (!head.contains("\r\n\r\n")) {
    if (head.size() > kMaxHeadBytes) oauthAnswer(socket, 400, {});
    else socket->setProperty("head", head);
    return;
  }
  socket->setProperty("answered", true);
  const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
  if (line.size() < 2 || line[0] != "GET") return oauthAnswer(socket, 400, {});
  const QUrl target(QString::fromLatin1(line[1]));
  if (target.path() != QLatin1String("/")) return oauthAnswer(socket, 404, {});  // a favicon and the like
  if (!_done) return oauthAnswer(socket, 400, oauthPage(QStringLiteral("登录已结束，可以关闭此页面。")));
  const QUrlQuery query(target);
  const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
  if (state != _state) {
    // Not our sign-in's redirect (a stale tab, a forged link): refused, while
    // the sign-in goes on waiting for its own.
    logLine(QStringLiteral("[OAuthLoopback] 拒绝了 state 不符的请求，继续等待本次登录"));
    return oauthAnswer(socket, 400, oauthPage(QStringLiteral("登录请求无效，请回到应用重新登录。")));
  }
  const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
  const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  if (!error.isEmpty() || code.isEmpty()) {
    oauthAnswer(socket, 200, oauthPage(QStringLiteral("登录已取消，可以关闭此页面。")));
    return finish({Result::Kind::denied, {}, error.isEmpty() ? QStringLiteral("no_code") : error});
  }
  oauthAnswer(socket, 200, oauthPage(QStringLiteral("授权完成，可以关闭此页面并回到应用。")));
  finish({Result::Kind::code, code, {}});
}

QString OAuthLoopback::randomToken(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  for (char& c : raw) c = char(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString OAuthLoopback::newCodeVerifier() {
  static constexpr char kUnreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  QString verifier;
  for (int i = 0; i < 64; ++i)
    verifier += QLatin1Char(kUnreserved[QRandomGenerator::system()->bounded(int(sizeof(kUnreserved) - 1))]);
  return verifier;
}

QString OAuthLoopback::codeChallengeS256(const QString& verifier) {
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
