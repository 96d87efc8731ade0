// A streamed reply is read by the layer's own HTTP/1.1 reader: a body cut
// between two chunks fails as cut every time, however the close and the last
// chunk reach the client.

#include "net/http_client.h"
#include "support/event_loop.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers every request with a chunked event stream of one event, then either
// the last chunk or a close in the middle of the body.
class ChunkedStreamServer final : public QObject {
 public:
  bool cut = true;
  int requests = 0;

  ChunkedStreamServer() {
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0 || buffer->size() < end + 4 + 2) return;  // the head and its two-byte body
          buffer->clear();
          ++requests;
          // The head, the event and the end on turns of their own, as a server streams them.
          QTimer::singleShot(0, socket, [this, socket] {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
            QTimer::singleShot(0, socket, [this, socket] {
              socket->write("b\r\ndata: one\n\n\r\n");
              socket->flush();
              if (!cut) socket->write("0\r\n\r\n");
              socket->disconnectFromHost();
            });
          });
        });
      }
    });
  }
  [[nodiscard]] QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/stream").arg(_server.serverPort())); }

 private:
  QTcpServer _server;
};

net::HttpResponse stream(net::HttpClient& http, const QUrl& url, QByteArray* heard) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = "{}";
  request.setHeader("Content-Type", "application/json");
  request.onData = [heard](QByteArrayView piece) { heard->append(piece.toByteArray()); };
  std::optional<net::HttpResponse> answer;
  QObject context;
  http.send(request, &context, [&answer](net::HttpResponse r) { answer = std::move(r); });
  EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 10000));
  return answer.value_or(net::HttpResponse{});
}

}  // namespace

TEST(HttpStream, ABodyCutBetweenChunksIsACutEveryTime) {
  ChunkedStreamServer server;
  net::HttpClient http;
  for (int i = 0; i < 300; ++i) {
    QByteArray heard;
    const net::HttpResponse answer = stream(http, server.url(), &heard);
    ASSERT_EQ(answer.failure, net::Failure::cut) << "run " << i << ": " << answer.errorText.toStdString();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(heard, "data: one\n\n") << "run " << i;
  }
  EXPECT_EQ(server.requests, 300);  // never sent again
}

TEST(HttpStream, AWholeChunkedBodyEnds) {
  ChunkedStreamServer server;
  server.cut = false;
  net::HttpClient http;
  for (int i = 0; i < 20; ++i) {
    QByteArray heard;
    const net::HttpResponse answer = stream(http, server.url(), &heard);
    ASSERT_TRUE(answer.ok()) << "run " << i << ": " << answer.errorText.toStdString();
    EXPECT_EQ(answer.header("Content-Type"), "text/event-stream");
    EXPECT_EQ(heard, "data: one\n\n");
    EXPECT_TRUE(answer.body.isEmpty());  // a streamed body is not kept
  }
}
