#include "support/ai_service_emulator.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

QByteArray AiServiceEmulator::Request::header(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

AiServiceEmulator::Reply AiServiceEmulator::events(const QList<QByteArray>& payloads, const QByteArray& separator,
                                                   int dripMs) {
  Reply reply;
  for (const QByteArray& payload : payloads) reply.pieces.append({"data: " + payload + separator, dripMs});
  return reply;
}

QByteArray AiServiceEmulator::deltaPayload(const QString& text) {
  Json delta = Json::object();
  delta["choices"] = Json::array({Json{{"delta", Json{{"content", text}}}}});
  return json::dumpBytes(delta);
}

AiServiceEmulator::Reply AiServiceEmulator::deltas(const QStringList& texts, int dripMs) {
  QList<QByteArray> payloads;
  for (const QString& text : texts) payloads.append(deltaPayload(text));
  payloads.append("[DONE]");
  return events(payloads, "\n\n", dripMs);
}

AiServiceEmulator::Reply AiServiceEmulator::plain(const QByteArray& body, int status, const QByteArray& contentType) {
  Reply reply;
  reply.status = status;
  reply.contentType = contentType;
  reply.pieces.append({body, 0});
  return reply;
}

AiServiceEmulator::Reply AiServiceEmulator::raw(const QList<QByteArray>& pieces, int dripMs) {
  Reply reply;
  for (const QByteArray& piece : pieces) reply.pieces.append({piece, dripMs});
  return reply;
}

AiServiceEmulator::Reply AiServiceEmulator::silent() {
  Reply reply;
  reply.ending = Ending::silence;
  reply.headerDelayMs = -1;  // not even the status line
  return reply;
}

AiServiceEmulator::AiServiceEmulator() {
  _server.listen(QHostAddress::LocalHost, 0);
  connect(&_server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
      _sockets.append(socket);
      connect(socket, &QObject::destroyed, this, [this, socket] { _sockets.removeAll(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      auto buffer = std::make_shared<QByteArray>();
      auto handled = std::make_shared<bool>(false);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, handled] {
        buffer->append(socket->readAll());
        if (*handled) return;
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        Request request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = QString::fromUtf8(first.value(1));
        request.action = request.path.section(QLatin1Char('/'), -1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
          const qsizetype colon = lines[i].indexOf(':');
          if (colon < 0) continue;
          const QByteArray name = lines[i].left(colon).trimmed();
          const QByteArray value = lines[i].mid(colon + 1).trimmed();
          request.headers.append({name, value});
          if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        }
        if (buffer->size() < headerEnd + 4 + length) return;
        *handled = true;
        request.body = buffer->mid(headerEnd + 4, length);
        if (auto value = json::parse(request.body)) request.json = *value;
        requests.append(request);
        if (onRequest) onRequest(request);
        handle(socket, request);
      });
    }
  });
}

AiServiceEmulator::~AiServiceEmulator() {
  for (QTcpSocket* socket : std::as_const(_sockets)) {
    socket->disconnect(this);
    socket->abort();
  }
}

QString AiServiceEmulator::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

int AiServiceEmulator::openConnections() const {
  int open = 0;
  for (const QTcpSocket* socket : _sockets)
    if (socket->state() == QAbstractSocket::ConnectedState) ++open;
  return open;
}

void AiServiceEmulator::handle(QTcpSocket* socket, const Request& request) {
  Reply reply;
  if (!acceptedTokens.isEmpty()) {
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer ") ||
        !acceptedTokens.contains(QString::fromUtf8(authorization.mid(7)))) {
      reply = plain(R"({"error":"unauthorized"})", 401);
    }
  }
  if (reply.pieces.isEmpty()) {
    if (!nextReplies.isEmpty()) reply = nextReplies.takeFirst();
    else if (respond) reply = respond(request);
    else reply = defaultReply;
  }
  if (reply.headerDelayMs < 0) return;  // silence from the start
  const QPointer<QTcpSocket> guard(socket);
  QTimer::singleShot(reply.headerDelayMs, this, [this, guard, reply] {
    if (!guard) return;
    guard->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\nContent-Type: " + reply.contentType +
                 "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    writePieces(guard, reply, 0);
  });
}

void AiServiceEmulator::writePieces(QTcpSocket* socket, const Reply& reply, int index) {
  if (index == reply.pieces.size()) {
    switch (reply.ending) {
      case Ending::complete:
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        break;
      case Ending::cut:
        socket->flush();
        socket->disconnectFromHost();
        break;
      case Ending::silence: break;
    }
    return;
  }
  const Piece& piece = reply.pieces[index];
  const QPointer<QTcpSocket> guard(socket);
  QTimer::singleShot(piece.delayMs, this, [this, guard, reply, index] {
    if (!guard || guard->state() != QAbstractSocket::ConnectedState) return;
    const QByteArray& bytes = reply.pieces[index].bytes;
    if (!bytes.isEmpty()) guard->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    guard->flush();
    writePieces(guard, reply, index + 1);
  });
}
