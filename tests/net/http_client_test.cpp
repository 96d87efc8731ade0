#include "net/http_client.h"
#include "net/extra_ca.h"
#include "net/sse_reader.h"
#include "support/event_loop.h"
#include "support/maker_services/maker_services.h"
#include "support/stdout_capture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

// GCC says AddressSanitizer is on by a macro, Clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// One exchange, waited for with a generous limit.
net::HttpResponse callOnce(net::HttpClient& client, net::HttpRequest request, int* deliveries = nullptr) {
  std::optional<net::HttpResponse> answer;
  int count = 0;
  client.send(std::move(request), &client, [&](net::HttpResponse r) {
    ++count;
    answer = std::move(r);
  });
  EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000));
  drainEvents();
  if (deliveries) *deliveries = count;
  return answer.value_or(net::HttpResponse{});
}

net::HttpRequest requestTo(const MakerServices& emulator, const QString& path) {
  net::HttpRequest r;
  r.url = QUrl(emulator.origin() + path);
  return r;
}

qint64 residentKibibytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

class HttpClientOverTls : public ::testing::Test {
 protected:
  MakerServices emulator;
  net::HttpClient client;
};

TEST_F(HttpClientOverTls, AJsonAnswerOverTheTestCaAndOneKeptAliveConnection) {
  emulator.route("POST", QStringLiteral("/1.0/echo"), [](const EmuRequest& request, EmuReply& reply) {
    reply.sendJson(200, Json{{"got", request.json().value_or(Json())}, {"type", request.header("Content-Type").toStdString()}});
  });
  for (int i = 0; i < 3; ++i) {
    net::HttpRequest r = requestTo(emulator, QStringLiteral("/1.0/echo"));
    r.method = "POST";
    r.setHeader("Content-Type", "application/json");
    r.body = json::dumpBytes(Json{{"n", i}});
    r.expectJson = true;
    int deliveries = 0;
    const net::HttpResponse answer = callOnce(client, r, &deliveries);
    ASSERT_TRUE(answer.ok()) << answer.errorText.toStdString();
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json->at("got").at("n"), i);
    EXPECT_EQ(answer.json->at("type"), "application/json");
  }
  EXPECT_EQ(emulator.connectionCount(), 1);
}

TEST_F(HttpClientOverTls, FailuresAreValuesOfTheirOwnKind) {
  emulator.route("GET", QStringLiteral("/stall"), [](const EmuRequest&, EmuReply& reply) { reply.stall(true, 10); });
  emulator.route("GET", QStringLiteral("/cut"), [](const EmuRequest&, EmuReply& reply) { reply.cut(100); });
  emulator.route("GET", QStringLiteral("/plain-500"), [](const EmuRequest&, EmuReply& reply) {
    reply.send(500, "upstream fell over", "text/plain");
  });
  emulator.route("GET", QStringLiteral("/not-json"), [](const EmuRequest&, EmuReply& reply) {
    reply.send(200, "<html>portal</html>", "text/html");
  });
  emulator.route("GET", QStringLiteral("/coded"), [](const EmuRequest&, EmuReply& reply) {
    reply.sendJson(401, Json{{"errcode", 40101}, {"errmsg", "expired"}});
  });
  emulator.route("GET", QStringLiteral("/bad-request"), [](const EmuRequest&, EmuReply& reply) {
    reply.sendJson(400, Json{{"error", "invalid_grant"}});
  });
  emulator.route("GET", QStringLiteral("/gzip"), [](const EmuRequest&, EmuReply& reply) {
    reply.gzip(200, json::dumpBytes(Json{{"packed", std::string(5000, 'a')}}));
  });
  emulator.route("GET", QStringLiteral("/chunked"), [](const EmuRequest&, EmuReply& reply) {
    reply.chunked(200, {{"{\"a\":", 0}, {"[1,2", 20}, {"]}", 20}});
  });
  emulator.route("GET", QStringLiteral("/close"), [](const EmuRequest&, EmuReply& reply) {
    reply.closeDelimited(200, "{\"closed\":true}");
  });

  struct Case {
    const char* path;
    int deadlineMs;
    net::Failure failure;
    int status;
  };
  const Case cases[] = {
      {"/stall", 400, net::Failure::timeout, 0},
      {"/cut", 30000, net::Failure::cut, 200},
      {"/plain-500", 30000, net::Failure::httpStatus, 500},
      {"/not-json", 30000, net::Failure::badJson, 200},
      {"/coded", 30000, net::Failure::httpStatus, 401},
      {"/bad-request", 30000, net::Failure::httpStatus, 400},
      {"/gzip", 30000, net::Failure::none, 200},
      {"/chunked", 30000, net::Failure::none, 200},
      {"/close", 30000, net::Failure::none, 200},
  };
  for (const Case& c : cases) {
    net::HttpRequest r = requestTo(emulator, QString::fromLatin1(c.path));
    r.deadlineMs = c.deadlineMs;
    r.expectJson = true;
    const net::HttpResponse answer = callOnce(client, r);
    EXPECT_EQ(answer.failure, c.failure) << c.path << ": " << net::failureName(answer.failure).toStdString() << " "
                                         << answer.errorText.toStdString();
    if (answer.failure != net::Failure::timeout && answer.failure != net::Failure::cut) {
      EXPECT_EQ(answer.status, c.status) << c.path;
    }
  }

  // What the layer keeps of a failed answer: the service's code as the service sent it.
  net::HttpRequest coded = requestTo(emulator, QStringLiteral("/coded"));
  coded.expectJson = true;
  const net::HttpResponse expired = callOnce(client, coded);
  ASSERT_TRUE(expired.json);
  EXPECT_EQ(expired.json->at("errcode"), 40101);
  net::HttpRequest refused = requestTo(emulator, QStringLiteral("/bad-request"));
  refused.expectJson = true;
  const net::HttpResponse grant = callOnce(client, refused);
  ASSERT_TRUE(grant.json) << "a 400 is an answer with its body, not a cut connection";
  EXPECT_EQ(grant.json->at("error"), "invalid_grant");
  net::HttpRequest plain = requestTo(emulator, QStringLiteral("/plain-500"));
  plain.expectJson = true;
  const net::HttpResponse fell = callOnce(client, plain);
  EXPECT_FALSE(fell.json);  // no code is made up out of free text
  EXPECT_EQ(fell.bodyText(), QStringLiteral("upstream fell over"));

  net::HttpRequest packed = requestTo(emulator, QStringLiteral("/gzip"));
  packed.expectJson = true;
  EXPECT_EQ(callOnce(client, packed).json->at("packed").get<std::string>().size(), 5000u);
}

TEST_F(HttpClientOverTls, AnEndlessBodyIsAbortedAtItsCapWithFlatMemory) {
  constexpr qint64 kGigabyte = qint64(1) << 30;
  emulator.route("GET", QStringLiteral("/endless"), [](const EmuRequest& request, EmuReply& reply) {
    reply.endless(kGigabyte, 64 * 1024, request.queryValue(QStringLiteral("announce")) == QLatin1String("1"));
  });
  const qint64 before = residentKibibytes();
  for (const char* announce : {"0", "1"}) {
    net::HttpRequest r = requestTo(emulator, QStringLiteral("/endless?announce=") + QLatin1String(announce));
    r.maxBodyBytes = 8 << 20;
    const net::HttpResponse answer = callOnce(client, r);
    EXPECT_EQ(answer.failure, net::Failure::tooLarge) << announce;
    EXPECT_TRUE(answer.body.isEmpty());
  }
  // Neither side held more than a few buffers of the gigabyte (AddressSanitizer
  // holds up to 256 MB of freed blocks back before it reuses them).
#if defined(UNDER_ADDRESS_SANITIZER)
  constexpr qint64 kHeldKibibytes = (64 + 256) * 1024;
#else
  constexpr qint64 kHeldKibibytes = 64 * 1024;
#endif
  EXPECT_LT(residentKibibytes() - before, kHeldKibibytes);
  EXPECT_LT(emulator.peakQueuedBytes(), 4 << 20);
}

TEST_F(HttpClientOverTls, RedirectsAreRefusedUnlessAllowedAndOnlyWithinTheOrigin) {
  emulator.route("GET", QStringLiteral("/moved-here"), [this](const EmuRequest&, EmuReply& reply) {
    reply.redirect(302, emulator.origin() + QStringLiteral("/target"));
  });
  emulator.route("GET", QStringLiteral("/moved-away"), [this](const EmuRequest&, EmuReply& reply) {
    // The same server under another host name: another origin.
    reply.redirect(302, QStringLiteral("https://localhost:%1/target").arg(emulator.port()));
  });
  emulator.route("GET", QStringLiteral("/target"), [](const EmuRequest&, EmuReply& reply) { reply.sendJson(200, Json{{"ok", true}}); });

  struct Case {
    const char* path;
    bool follow;
    net::Failure failure;
  };
  const Case cases[] = {
      {"/moved-here", false, net::Failure::redirect},
      {"/moved-here", true, net::Failure::none},
      {"/moved-away", true, net::Failure::redirect},
  };
  for (const Case& c : cases) {
    net::HttpRequest r = requestTo(emulator, QString::fromLatin1(c.path));
    r.followRedirects = c.follow;
    const net::HttpResponse answer = callOnce(client, r);
    EXPECT_EQ(answer.failure, c.failure) << c.path << " follow " << c.follow;
  }
  int targets = 0;
  for (const EmuRequest& seen : emulator.requests()) targets += seen.path == QLatin1String("/target");
  EXPECT_EQ(targets, 1);
}

// A secure connection that cannot be set up is a failure of its own kind (a
// peer that speaks plain HTTP on an https address), by the common road and by
// the streamed one, never a plain network failure.
TEST(HttpClientTls, AFailedHandshakeIsATlsFailure) {
  QTcpServer plain;
  ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
    while (QTcpSocket* socket = plain.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        socket->readAll();
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  net::HttpClient client;
  for (const bool streamed : {false, true}) {
    net::HttpRequest r;
    r.url = QUrl(QStringLiteral("https://127.0.0.1:%1/calendars/").arg(plain.serverPort()));
    if (streamed) r.onData = [](QByteArrayView) {};
    const net::HttpResponse answer = callOnce(client, r);
    EXPECT_EQ(answer.failure, net::Failure::tls) << "streamed: " << streamed << " "
                                                 << net::failureName(answer.failure).toStdString() << " "
                                                 << answer.errorText.toStdString();
    EXPECT_EQ(answer.status, 0);
  }
  EXPECT_EQ(net::failureName(net::Failure::tls), QStringLiteral("tls"));
}

// The web pages' trust in the extra CA: the tests' server certificate for
// its own host only, and never a certificate that only names that CA as its
// issuer without its signature.
TEST(ExtraCa, AChainIsTrustedOnlyWithTheCasSignatureAndForItsHost) {
  const QList<QSslCertificate> leaf = QSslCertificate::fromPath(QStringLiteral(TEST_DATA_DIR "/tls/server.pem"));
  const QList<QSslCertificate> forged = QSslCertificate::fromPath(QStringLiteral(TEST_DATA_DIR "/tls/forged_server.pem"));
  ASSERT_EQ(leaf.size(), 1);
  ASSERT_EQ(forged.size(), 1);
  EXPECT_TRUE(net::chainTrustedByExtraCa(leaf, QStringLiteral("127.0.0.1")));
  EXPECT_TRUE(net::chainTrustedByExtraCa(leaf, QStringLiteral("localhost")));
  EXPECT_FALSE(net::chainTrustedByExtraCa(leaf, QStringLiteral("calendar.example")));
  EXPECT_FALSE(net::chainTrustedByExtraCa(forged, QStringLiteral("127.0.0.1")));
  EXPECT_FALSE(net::chainTrustedByExtraCa({}, QStringLiteral("127.0.0.1")));
}

TEST(HttpRedirects, OnlyTheSameOriginOrAnUpgradeToTlsOnTheSameHost) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"https://a.example/x", "https://a.example/y", true},
      {"https://a.example/x", "https://a.example:443/y", true},
      {"http://a.example/feed.ics", "https://a.example/feed.ics", true},
      {"http://a.example:8080/x", "https://a.example/x", false},
      {"https://a.example/x", "http://a.example/x", false},
      {"http://a.example/x", "https://b.example/x", false},
      {"https://a.example/x", "https://a.example:8443/x", false},
      {"https://a.example/x", "https://sub.a.example/x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::redirectAllowed(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))), c.allowed)
        << c.from << " -> " << c.to;
}

TEST_F(HttpClientOverTls, AnEventStreamSplitInsideACharacterReadsWhole) {
  emulator.route("GET", QStringLiteral("/events"), [](const EmuRequest&, EmuReply& reply) {
    const QByteArray text = "data: 同步\n\n: ping\n\ndata: 完成\n\n";
    const qsizetype inside = text.indexOf("步") + 1;  // between the bytes of one character
    reply.sse({{text.left(inside), 0}, {text.mid(inside, 5), 30}, {text.mid(inside + 5), 30}});
  });
  net::SseReader reader;
  QStringList data;
  int comments = 0;
  net::HttpRequest r = requestTo(emulator, QStringLiteral("/events"));
  r.setHeader("Accept", "text/event-stream");
  r.onData = [&](QByteArrayView piece) {
    const auto step = reader.feed(piece);
    for (const auto& e : step.events) data.append(e.data);
    comments += step.comments;
  };
  const net::HttpResponse answer = callOnce(client, r);
  EXPECT_TRUE(answer.ok()) << answer.errorText.toStdString();
  EXPECT_TRUE(answer.body.isEmpty());  // a streamed body is not kept
  EXPECT_EQ(data, (QStringList{QStringLiteral("同步"), QStringLiteral("完成")}));
  EXPECT_EQ(comments, 1);
  EXPECT_FALSE(reader.hadInvalidUtf8());
}

TEST_F(HttpClientOverTls, ALargeJsonAnswerIsDecodedOffTheLoop) {
  Json big = Json::array();
  for (int i = 0; i < 20000; ++i) big.push_back(Json{{"id", i}, {"title", "会议 meeting"}});
  const QByteArray body = json::dumpBytes(big);
  ASSERT_GT(body.size(), net::kInlineJsonBytes);
  emulator.route("GET", QStringLiteral("/big"), [body](const EmuRequest&, EmuReply& reply) { reply.send(200, body); });
  net::HttpRequest r = requestTo(emulator, QStringLiteral("/big"));
  r.expectJson = true;
  const net::HttpResponse answer = callOnce(client, r);
  ASSERT_TRUE(answer.ok());
  ASSERT_TRUE(answer.json && answer.json->is_array());
  EXPECT_EQ(answer.json->size(), 20000u);
  EXPECT_EQ(answer.json->back().at("id"), 19999);
}

TEST_F(HttpClientOverTls, AbortedAndRefusedCallsAnswerOnceOnALaterTurn) {
  emulator.route("GET", QStringLiteral("/slow"), [](const EmuRequest&, EmuReply& reply) { reply.stall(false); });
  int deliveries = 0;
  std::optional<net::HttpResponse> answer;
  net::HttpCall* call = client.send(requestTo(emulator, QStringLiteral("/slow")), &client, [&](net::HttpResponse r) {
    ++deliveries;
    answer = std::move(r);
  });
  ASSERT_TRUE(waitUntil([&] { return !emulator.requests().isEmpty(); }, 30000));
  call->abort();
  EXPECT_EQ(deliveries, 0);  // never inside the caller's own call
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  drainEvents(50);
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(answer->failure, net::Failure::cancelled);

  struct Case {
    const char* url;
    bool allowPlainHttp;
  };
  for (const Case& c : {Case{"http://example.invalid/x", false}, Case{"ftp://127.0.0.1/x", true}, Case{"nothing", true}}) {
    net::HttpRequest r;
    r.url = QUrl(QString::fromLatin1(c.url));
    r.allowPlainHttp = c.allowPlainHttp;
    EXPECT_EQ(callOnce(client, r).failure, net::Failure::badAddress) << c.url;
  }

  // A context that is gone gets nothing.
  auto* context = new QObject;
  bool called = false;
  client.send(requestTo(emulator, QStringLiteral("/none")), context, [&](net::HttpResponse) { called = true; });
  delete context;
  drainEvents(300);
  EXPECT_FALSE(called);
}

TEST_F(HttpClientOverTls, TheLogLineShowsNoSecret) {
  emulator.route("POST", QStringLiteral("/1.0/user/login"), [](const EmuRequest&, EmuReply& reply) {
    reply.sendJson(200, Json{{"errcode", 0}, {"data", {{"token", "server-made-token-42"}}}});
  });
  net::HttpRequest r = requestTo(emulator, QStringLiteral("/1.0/user/login?code=778899&city=sh"));
  r.method = "POST";
  r.logTag = QStringLiteral("账号");
  r.setHeader("Authorization", "Bearer client-held-token-17");
  r.setHeader("Cookie", "sid=cookie-value-5");
  r.body = R"({"phone":"13800000000","password":"pa55word"})";
  StdoutCapture plain;
  EXPECT_TRUE(callOnce(client, r).ok());
  const QString line = plain.text();
  EXPECT_TRUE(line.contains(QStringLiteral("[账号] POST"))) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("city=sh")));
  for (const char* secret : {"778899", "client-held-token-17", "cookie-value-5", "pa55word", "server-made-token-42"})
    EXPECT_FALSE(line.contains(QLatin1String(secret))) << secret;

  // The detailed form (ORUVELIA_HTTP_LOG=1) shows headers and bodies, masked the same way.
  net::HttpResponse answer;
  answer.status = 200;
  answer.headers = {{"Set-Cookie", "sid=server-cookie-9"}};
  answer.body = R"({"data":{"refresh_token":"refresh-31"}})";
  const QString detailed = net::describeExchange(r, answer, 12, true);
  EXPECT_TRUE(detailed.contains(QStringLiteral("13800000000")));
  for (const char* secret : {"778899", "client-held-token-17", "cookie-value-5", "pa55word", "server-cookie-9", "refresh-31"})
    EXPECT_FALSE(detailed.contains(QLatin1String(secret))) << secret;
}

TEST_F(HttpClientOverTls, ACoroutineAwaitsItsAnswer) {
  emulator.route("GET", QStringLiteral("/a"), [](const EmuRequest&, EmuReply& reply) { reply.sendJson(200, Json{{"next", "/b"}}); });
  emulator.route("GET", QStringLiteral("/b"), [](const EmuRequest&, EmuReply& reply) { reply.sendJson(200, Json{{"done", true}}); });
  std::optional<bool> result;
  auto flow = [&]() -> QCoro::Task<void> {
    net::HttpRequest first = requestTo(emulator, QStringLiteral("/a"));
    first.expectJson = true;
    const net::HttpResponse a = co_await client.fetch(first);
    net::HttpRequest second = requestTo(emulator, json::toQ(a.json->at("next").get<std::string>()));
    second.expectJson = true;
    const net::HttpResponse b = co_await client.fetch(second);
    result = b.json->at("done").get<bool>();
  };
  auto task = flow();
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
  EXPECT_TRUE(*result);
}

}  // namespace
