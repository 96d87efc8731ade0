#include "support/maker_services/maker_services.h"
#include "net/http_client.h"
#include "net/sse_reader.h"
#include "support/event_loop.h"

#include <QFile>
#include <QSslSocket>

#include <gtest/gtest.h>

namespace {

// Sends one request through the app's client and waits for its answer.
net::HttpResponse fetch(net::HttpClient& client, net::HttpRequest request) {
  std::optional<net::HttpResponse> response;
  client.send(std::move(request), nullptr, [&](net::HttpResponse r) { response = std::move(r); });
  EXPECT_TRUE(waitUntil([&] { return response.has_value(); }, 20000));
  return response.value_or(net::HttpResponse{});
}

net::HttpRequest get(const MakerServices& services, const QString& path) {
  net::HttpRequest request;
  request.url = QUrl(services.origin() + path);
  return request;
}

// A TLS client that writes raw bytes and keeps what comes back, for what the
// app's client never sends (chunked uploads, several requests in one write).
struct RawClient {
  QSslSocket socket;
  QByteArray received;
  bool closed = false;

  explicit RawClient(quint16 port) {
    QObject::connect(&socket, &QIODevice::readyRead, [this] { received += socket.readAll(); });
    QObject::connect(&socket, &QAbstractSocket::disconnected, [this] { closed = true; });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(waitUntil([&] { return socket.isEncrypted(); }));
  }
};

class MakerServicesCore : public ::testing::Test {
 protected:
  MakerServices services;
  net::HttpClient client;
};

TEST_F(MakerServicesCore, KeepsOneConnectionForManyRequestsAndClosesWhenAsked) {
  services.route("GET", QStringLiteral("/ping"), [](const EmuRequest& request, EmuReply& reply) {
    reply.sendJson(200, Json{{"n", json::toStd(request.queryValue(QStringLiteral("n")))}});
  });
  for (int i = 0; i < 3; ++i) {
    net::HttpRequest request = get(services, QStringLiteral("/ping?n=%1").arg(i));
    request.expectJson = true;
    const net::HttpResponse response = fetch(client, request);
    ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
    EXPECT_EQ(json::getString(*response.json, "n"), QString::number(i));
  }
  EXPECT_EQ(services.connectionCount(), 1);

  RawClient raw(services.port());
  raw.socket.write("GET /ping?n=a HTTP/1.1\r\nHost: x\r\n\r\nGET /ping?n=b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(waitUntil([&] { return raw.closed; }));
  EXPECT_EQ(raw.received.count("HTTP/1.1 200 OK"), 2);
  EXPECT_TRUE(raw.received.contains("{\"n\":\"a\"}"));
  EXPECT_TRUE(raw.received.endsWith("{\"n\":\"b\"}"));
  EXPECT_TRUE(raw.received.contains("Connection: close"));
}

TEST_F(MakerServicesCore, ReadsChunkedAndSizedRequestBodies) {
  services.route("POST", QStringLiteral("/echo"),
                 [](const EmuRequest& request, EmuReply& reply) { reply.send(200, request.body, "text/plain"); });
  RawClient raw(services.port());
  raw.socket.write("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  ASSERT_TRUE(waitUntil([&] { return raw.received.endsWith("hello world"); }));
  raw.socket.write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nab");
  drainEvents(50);
  raw.socket.write("c");
  ASSERT_TRUE(waitUntil([&] { return raw.received.endsWith("abc"); }));
  ASSERT_EQ(services.requests().size(), 2);
  EXPECT_EQ(services.requests()[0].body, "hello world");
  EXPECT_EQ(services.requests()[1].body, "abc");
  EXPECT_EQ(services.requests()[1].header("content-length"), "3");
}

TEST_F(MakerServicesCore, WritesEveryKindOfBody) {
  const QByteArray text = QByteArray("{\"text\":\"") + QByteArray(20000, 'a') + "\"}";
  services.route("GET", QStringLiteral("/chunked"), [](const EmuRequest&, EmuReply& reply) {
    reply.chunked(200, {{"{\"a\":", 0}, {"1}", 30}});
  });
  services.route("GET", QStringLiteral("/close"), [](const EmuRequest&, EmuReply& reply) {
    reply.closeDelimited(200, "{\"closed\":true}");
  });
  services.route("GET", QStringLiteral("/gzip"), [&](const EmuRequest&, EmuReply& reply) { reply.gzip(200, text); });
  services.route("GET", QStringLiteral("/slow"), [](const EmuRequest&, EmuReply& reply) {
    reply.partial(200, {{"{\"sl", 0}, {"ow\":", 40}, {"1}", 40}});
  });
  struct Case {
    const char* path;
    QByteArray body;
  };
  const Case cases[] = {{"/chunked", "{\"a\":1}"}, {"/close", "{\"closed\":true}"}, {"/gzip", text}, {"/slow", "{\"slow\":1}"}};
  for (const Case& c : cases) {
    const net::HttpResponse response = fetch(client, get(services, QLatin1String(c.path)));
    EXPECT_TRUE(response.ok()) << c.path << ": " << response.errorText.toStdString();
    EXPECT_EQ(response.body, c.body) << c.path;
  }
}

TEST_F(MakerServicesCore, StreamsEventsSplitInsideACharacter) {
  const QByteArray character = "\xE4\xBD\xA0";  // 你
  services.route("GET", QStringLiteral("/events"), [&](const EmuRequest&, EmuReply& reply) {
    reply.sse({{": warm\n\n", 0}, {"data: " + character.left(1), 30}, {character.mid(1) + "\n\n", 60}});
  });
  net::SseReader reader;
  QList<net::SseEvent> events;
  int comments = 0;
  bool pieceEndedMidCharacter = false;
  net::HttpRequest request = get(services, QStringLiteral("/events"));
  request.onData = [&](QByteArrayView piece) {
    if (piece.endsWith(character.left(1))) pieceEndedMidCharacter = true;
    const net::SseReader::Step step = reader.feed(piece);
    events += step.events;
    comments += step.comments;
  };
  const net::HttpResponse response = fetch(client, request);
  EXPECT_TRUE(response.ok()) << response.errorText.toStdString();
  EXPECT_EQ(response.header("Content-Type"), "text/event-stream; charset=utf-8");
  EXPECT_TRUE(pieceEndedMidCharacter);
  EXPECT_EQ(comments, 1);
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0].data, QString::fromUtf8(character));
  EXPECT_FALSE(reader.hadInvalidUtf8());
}

TEST_F(MakerServicesCore, StallsAndCuts) {
  services.route("GET", QStringLiteral("/silent"), [](const EmuRequest&, EmuReply& reply) { reply.stall(false); });
  services.route("GET", QStringLiteral("/half"), [](const EmuRequest&, EmuReply& reply) { reply.stall(true, 100); });
  services.route("GET", QStringLiteral("/cut"), [](const EmuRequest&, EmuReply& reply) { reply.cut(10); });
  for (const char* path : {"/silent", "/half"}) {
    net::HttpRequest request = get(services, QLatin1String(path));
    request.deadlineMs = 300;
    EXPECT_EQ(fetch(client, request).failure, net::Failure::timeout) << path;
  }
  EXPECT_EQ(fetch(client, get(services, QStringLiteral("/cut"))).failure, net::Failure::cut);
}

TEST_F(MakerServicesCore, MakesAnEndlessBodyOnlyAsTheSocketDrains) {
  services.route("GET", QStringLiteral("/huge"), [](const EmuRequest& request, EmuReply& reply) {
    reply.endless(request.queryValue(QStringLiteral("bytes")).toLongLong());
  });
  net::HttpRequest whole = get(services, QStringLiteral("/huge?bytes=%1").arg(24 << 20));
  whole.maxBodyBytes = 32 << 20;
  const net::HttpResponse response = fetch(client, whole);
  ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
  EXPECT_EQ(response.body.size(), 24 << 20);
  EXPECT_EQ(response.body.count('x'), 24 << 20);

  net::HttpRequest capped = get(services, QStringLiteral("/huge?bytes=%1").arg(qint64(1) << 30));
  capped.maxBodyBytes = 8 << 20;
  EXPECT_EQ(fetch(client, capped).failure, net::Failure::tooLarge);
  // Never more than a little waited in the server for the client to read.
  EXPECT_LT(services.peakQueuedBytes(), 2 << 20);
}

TEST_F(MakerServicesCore, RoutesByLongestPrefixAndAnswersLater) {
  std::optional<EmuReply> held;
  services.route({}, QStringLiteral("/a"), [](const EmuRequest&, EmuReply& reply) { reply.send(200, "a", "text/plain"); });
  services.route("GET", QStringLiteral("/a/b"), [](const EmuRequest&, EmuReply& reply) { reply.send(200, "ab", "text/plain"); });
  services.route("GET", QStringLiteral("/later"), [&](const EmuRequest&, EmuReply& reply) { held = reply; });
  services.route("GET", QStringLiteral("/forgot"), [](const EmuRequest&, EmuReply&) {});
  services.route("GET", QStringLiteral("/moved"), [&](const EmuRequest&, EmuReply& reply) {
    reply.redirect(302, services.origin() + QStringLiteral("/a/b"));
  });
  EXPECT_EQ(fetch(client, get(services, QStringLiteral("/a/b/c"))).body, "ab");
  EXPECT_EQ(fetch(client, get(services, QStringLiteral("/a/bc"))).body, "a");
  EXPECT_EQ(fetch(client, get(services, QStringLiteral("/nothing"))).status, 404);
  EXPECT_EQ(fetch(client, get(services, QStringLiteral("/forgot"))).status, 500);
  net::HttpRequest follow = get(services, QStringLiteral("/moved"));
  follow.followRedirects = true;
  EXPECT_EQ(fetch(client, follow).body, "ab");
  EXPECT_EQ(fetch(client, get(services, QStringLiteral("/moved"))).failure, net::Failure::redirect);

  std::optional<net::HttpResponse> later;
  client.send(get(services, QStringLiteral("/later")), nullptr, [&](net::HttpResponse r) { later = std::move(r); });
  ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));
  drainEvents(50);
  EXPECT_FALSE(later.has_value());
  held->send(201, "done", "text/plain");
  ASSERT_TRUE(waitUntil([&] { return later.has_value(); }));
  EXPECT_EQ(later->status, 201);
  EXPECT_EQ(later->body, "done");
}

TEST_F(MakerServicesCore, LogsEachRequestWithoutItsSecrets) {
  services.route("POST", QStringLiteral("/login"), [](const EmuRequest&, EmuReply& reply) { reply.sendJson(200, Json::object()); });
  net::HttpRequest request = get(services, QStringLiteral("/login?token=abc123&city=shanghai"));
  request.method = "POST";
  request.setHeader("Authorization", "Bearer abc123");
  request.body = R"({"password":"hunter2"})";
  ASSERT_TRUE(fetch(client, request).ok());
  QFile log(services.requestLogFile());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  const std::optional<Json> line = json::parse(text.trimmed());
  ASSERT_TRUE(line.has_value()) << text.toStdString();
  EXPECT_EQ(json::getString(*line, "method"), QStringLiteral("POST"));
  EXPECT_EQ(json::optInt(*line, "status"), 200);
  EXPECT_TRUE(json::getString(*line, "path").startsWith(QStringLiteral("/login?")));
  EXPECT_TRUE(text.contains("shanghai"));
  EXPECT_FALSE(text.contains("abc123"));
  EXPECT_FALSE(text.contains("hunter2"));
}

}  // namespace
