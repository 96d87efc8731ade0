#include "accounts/ics_downloader.h"

#include "net/http_client.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "support/text.h"
#include "utils/log.h"
#include "support/streaming_http_server.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

namespace {

// The most a TCP link's receive and send buffers may hold here: the third
// figure of tcp_rmem plus that of tcp_wmem.
qint64 loopbackBufferBytes() {
  qint64 total = 0;
  for (const char* path : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
    QFile file(QString::fromLatin1(path));
    const auto fields = file.open(QIODevice::ReadOnly) ? file.readAll().simplified().split(' ') : QByteArrayList{};
    total += fields.size() == 3 ? fields[2].toLongLong() : qint64(8) << 20;
  }
  return total;
}

struct Response {
  int status = 200;
  QByteArray contentType = "text/calendar";
  QByteArray body;
  int delayMs = 0;
  QByteArray location;  // for redirects
};

// A scripted HTTP/1.1 server on 127.0.0.1: one response per request, in order.
class ScriptedIcsServer : public QObject {
 public:
  explicit ScriptedIcsServer(std::deque<Response> script, const QHostAddress& address = QHostAddress::LocalHost)
      : _script(std::move(script)) {
    _server.listen(address, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = _server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path = QStringLiteral("/cal.ics"), const QString& scheme = QStringLiteral("http")) const {
    return QStringLiteral("%1://%2:%3%4").arg(scheme, _server.serverAddress().toString()).arg(_server.serverPort()).arg(path);
  }
  void setScript(std::deque<Response> script) { _script = std::move(script); }
  int requests = 0;
  QStringList paths;

 private:
  void onData(QTcpSocket* s) {
    _buffers[s] += s->readAll();
    if (!_buffers[s].contains("\r\n\r\n")) return;
    const QByteArray head = _buffers.take(s);
    paths << QString::fromLatin1(head.split(' ').value(1));
    ++requests;
    Response r = _script.empty() ? Response{404} : _script.front();
    if (!_script.empty()) _script.pop_front();
    QTimer::singleShot(r.delayMs, s, [s, r] {
      QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: " + r.contentType +
                       "\r\nContent-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n";
      if (!r.location.isEmpty()) out += "Location: " + r.location + "\r\n";
      out += "\r\n" + r.body;
      s->write(out);
      s->disconnectFromHost();
    });
  }
  QTcpServer _server;
  std::deque<Response> _script;
  QHash<QTcpSocket*, QByteArray> _buffers;
};

IcsDownloadResult fetch(const QString& url, IcsDownloader::Options options = {}) {
  net::HttpClient http;
  QObject context;
  std::optional<IcsDownloadResult> result;
  IcsDownloader::download(http, &context, url, [&](IcsDownloadResult r) { result = r; }, options);
  EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
  return result.value_or(IcsDownloadResult{});
}

const QByteArray kCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nX-WR-CALNAME:春节\r\nEND:VCALENDAR\r\n";

IcsDownloader::Options fast() { return {.timeLimitMs = 5000, .maxRetries = 3, .firstRetryPauseMs = 20}; }

}  // namespace

TEST(IcsDownloader, FetchesAndDecodesUtf8) {
  ScriptedIcsServer server({Response{200, "text/calendar; charset=UTF-8", kCalendar}});
  const auto r = fetch(server.url(), fast());
  ASSERT_TRUE(r.ok()) << r.error.value_or(QString()).toStdString();
  EXPECT_EQ(*r.text, QString::fromUtf8(kCalendar));
}

TEST(IcsDownloader, StatusFailures) {
  struct Case {
    int status;
    const char* message;
  };
  for (const Case& c : {Case{404, "无法找到链接所指向的日历文件（404）。"}, Case{403, "无权限访问该日历（403）。"},
                        Case{500, "下载失败，HTTP 500"}}) {
    ScriptedIcsServer server({Response{c.status}});
    const auto r = fetch(server.url(), fast());
    EXPECT_EQ(r.error, QString::fromUtf8(c.message));
  }
}

TEST(IcsDownloader, Retries503ThenSucceeds) {
  ScriptedIcsServer server({Response{503}, Response{503}, Response{503}, Response{200, "text/calendar", kCalendar}});
  const auto r = fetch(server.url(), fast());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(server.requests, 4);
  ScriptedIcsServer failing({Response{503}, Response{503}, Response{503}, Response{503}});
  EXPECT_EQ(fetch(failing.url(), fast()).error, QStringLiteral("下载失败，HTTP 503"));
  EXPECT_EQ(failing.requests, 4);
}

TEST(IcsDownloader, FollowsRedirects) {
  ScriptedIcsServer server({Response{302, "text/plain", {}, 0, "/moved.ics"}, Response{200, "text/calendar", kCalendar}});
  const auto r = fetch(server.url(), fast());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(server.paths, (QStringList{QStringLiteral("/cal.ics"), QStringLiteral("/moved.ics")}));
}

// A feed that moved to another server is read there, through up to five
// redirects; a sixth is refused.
TEST(IcsDownloader, FollowsRedirectsToAnotherHostUpToFive) {
  for (const int hops : {1, 5, 6}) {
    SCOPED_TRACE(hops);
    // The hops alternate between two hosts of this machine (127.0.0.1 and 127.0.0.2).
    std::deque<Response> first, second;
    ScriptedIcsServer home({}, QHostAddress::LocalHost), moved({}, QHostAddress(QStringLiteral("127.0.0.2")));
    for (int i = 0; i < hops; ++i) {
      const ScriptedIcsServer& next = i % 2 == 0 ? moved : home;
      (i % 2 == 0 ? first : second).push_back(Response{i % 2 == 0 ? 302 : 301, "text/plain", {}, 0,
                                                       next.url(QStringLiteral("/hop%1.ics").arg(i + 1)).toLatin1()});
    }
    (hops % 2 == 0 ? first : second).push_back(Response{200, "text/calendar", kCalendar});
    home.setScript(std::move(first));
    moved.setScript(std::move(second));
    const auto r = fetch(home.url(), fast());
    EXPECT_EQ(home.requests + moved.requests, std::min(hops, IcsDownloader::maxRedirects) + 1);
    if (hops <= IcsDownloader::maxRedirects) {
      ASSERT_TRUE(r.ok()) << r.error.value_or(QString()).toStdString();
      EXPECT_EQ(*r.text, QString::fromUtf8(kCalendar));
      EXPECT_EQ(moved.paths.value(0), QStringLiteral("/hop1.ics"));
    } else {
      EXPECT_EQ(r.error, QStringLiteral("下载过程中发生错误。"));
    }
  }
}

TEST(IcsDownloader, RedirectsGoToAnyHostButNeverFromHttpsToHttp) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"http://a.example/cal.ics", "http://b.example/cal.ics", true},
      {"http://a.example/cal.ics", "https://b.example:8443/cal.ics", true},
      {"https://a.example/cal.ics", "https://b.example/cal.ics", true},
      {"https://a.example/cal.ics", "http://a.example/cal.ics", false},
      {"http://a.example/cal.ics", "ftp://b.example/cal.ics", false},
      {"http://a.example/cal.ics", "file:///etc/passwd", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::redirectAllowedToAnyHost(QUrl(QLatin1String(c.from)), QUrl(QLatin1String(c.to))), c.allowed)
        << c.from << " -> " << c.to;
}

TEST(IcsDownloader, SlowServerHitsTheTimeLimit) {
  ScriptedIcsServer server({Response{200, "text/calendar", kCalendar, 3000}});
  const auto r = fetch(server.url(), {.timeLimitMs = 300, .maxRetries = 3, .firstRetryPauseMs = 20});
  EXPECT_EQ(r.error, QStringLiteral("连接超时，请稍后重试。"));
  // Retries count against the same limit.
  ScriptedIcsServer retrying({Response{503}, Response{503}, Response{503}, Response{200, "text/calendar", kCalendar}});
  EXPECT_EQ(fetch(retrying.url(), {.timeLimitMs = 300, .maxRetries = 3, .firstRetryPauseMs = 200}).error,
            QStringLiteral("连接超时，请稍后重试。"));
}

TEST(IcsDownloader, ConnectionAndAddressFailures) {
  quint16 freePort;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    freePort = probe.serverPort();
  }
  EXPECT_EQ(fetch(QStringLiteral("http://127.0.0.1:%1/x.ics").arg(freePort), fast()).error, QStringLiteral("网络连接失败。"));
  EXPECT_EQ(fetch(QStringLiteral("not a url"), fast()).error, QStringLiteral("链接格式不正确。"));
  EXPECT_EQ(fetch(QStringLiteral("ftp://example.com/x.ics"), fast()).error, QStringLiteral("链接格式不正确。"));
}

// webcal is a feed's http address: the same host and path over plain HTTP.
TEST(IcsDownloader, WebcalGoesOverHttp) {
  EXPECT_EQ(IcsDownloader::resolveAddress(QStringLiteral("webcal://example.com/a/b.ics?k=secret")).toString(),
            QStringLiteral("http://example.com/a/b.ics?k=secret"));
  EXPECT_EQ(IcsDownloader::resolveAddress(QStringLiteral("WEBCALS://example.com/b.ics")).scheme(), QStringLiteral("https"));
  EXPECT_EQ(IcsDownloader::resolveAddress(QStringLiteral("http://example.com/b.ics")).scheme(), QStringLiteral("http"));
  ScriptedIcsServer server({Response{200, "text/calendar", kCalendar}});
  const auto r = fetch(server.url(QStringLiteral("/feeds/a.ics"), QStringLiteral("webcal")), fast());
  ASSERT_TRUE(r.ok()) << r.error.value_or(QString()).toStdString();
  EXPECT_EQ(server.paths, QStringList{QStringLiteral("/feeds/a.ics")});
}

TEST(IcsDownloader, Charsets) {
  EXPECT_EQ(IcsDownloader::extractCharset("text/calendar; Charset=\"GBK\"; x=1"), QStringLiteral("gbk"));
  EXPECT_FALSE(IcsDownloader::extractCharset("text/calendar"));
  const QString chinese = QStringLiteral("SUMMARY:春节联欢晚会");
  // Named UTF-8: no repair, malformed bytes become U+FFFD.
  EXPECT_EQ(IcsDownloader::decodeBest(chinese.toUtf8() + "\xFF", QStringLiteral("utf-8")),
            chinese + QChar::ReplacementCharacter);
  // UTF-8 once misread as Latin-1 and stored again as UTF-8.
  const QByteArray doubleEncoded = QString::fromLatin1(chinese.toUtf8()).toUtf8();
  EXPECT_EQ(IcsDownloader::decodeBest(doubleEncoded, std::nullopt), chinese);
  // A named GBK feed is read as GBK.
  EXPECT_EQ(IcsDownloader::decodeBest(QByteArray("SUMMARY:\xB4\xBA\xBD\xDA"), QStringLiteral("gbk")), QStringLiteral("SUMMARY:春节"));
  // Unnamed non-UTF-8 bytes: Latin-1, left as they are.
  EXPECT_EQ(IcsDownloader::decodeBest(QByteArray("caf\xE9"), std::nullopt), QStringLiteral("caf\u00E9"));
  // Mostly Chinese text is never "repaired".
  const QString mixed = QStringLiteral("春节 å");
  EXPECT_EQ(IcsDownloader::fixDoubleEncodedIfNeeded(mixed), mixed);
}

TEST(IcsDownloader, CharsetFromServer) {
  ScriptedIcsServer server({Response{200, "text/calendar; charset=gb18030", QByteArray("BEGIN:VCALENDAR\r\nX:\xB4\xBA\xBD\xDA\r\n")}});
  const auto r = fetch(server.url(), fast());
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.text->contains(QStringLiteral("春节")));
}

// A feed of 1 GB (with or without its length announced) is refused as it
// arrives, naming the limit, and only a little more than the limit is read.
TEST(IcsDownloader, AHugeFeedIsRefusedAtTheLimit) {
  for (const bool announce : {false, true}) {
    StreamingHttpServer server({.totalBytes = qint64(1) << 30, .announceLength = announce});
    IcsDownloader::Options options = fast();
    options.timeLimitMs = 60000;
    const auto r = fetch(server.url(), options);
    ASSERT_FALSE(r.ok()) << announce;
    EXPECT_EQ(r.error, ics::calendarTooLargeMessage());
    EXPECT_TRUE(r.error->contains("32 MB")) << r.error->toStdString();
    // What the loopback link's kernel buffers take in (up to tcp_rmem's and
    // tcp_wmem's maximum) is sent too, however soon the client stops reading,
    // and a loaded machine lets the sender run a while before the abort lands.
    EXPECT_LT(server.sent, options.maxBodyBytes + loopbackBufferBytes() + (16 << 20)) << announce;
  }
}

// The log shows the start of the feed's text, and the address only as
// scheme and host (a feed's path often holds its secret).
TEST(IcsDownloader, LogsAPreviewButNotTheFullAddress) {
  const QString longer = QString::fromUtf8(kCalendar).repeated(3);
  ScriptedIcsServer server({Response{200, "text/calendar; charset=UTF-8", longer.toUtf8()}});
  StdoutCapture out;
  const auto r = fetch(server.url("/private/token-abc.ics"), fast());
  ASSERT_TRUE(r.ok());
  const QString log = out.text();
  EXPECT_FALSE(log.contains("token-abc")) << log.toStdString();
  EXPECT_TRUE(log.contains(q("ICS decoded charset=utf-8 preview: ") + logEscaped(longer.left(120)) + q("..."))) << log.toStdString();

  const QString exact(120, u'x');
  EXPECT_EQ(IcsDownloader::logPreview(exact), exact);
  EXPECT_EQ(IcsDownloader::logPreview(exact + u'y'), exact + q("..."));
  EXPECT_EQ(IcsDownloader::logPreview({}), QString());
}
