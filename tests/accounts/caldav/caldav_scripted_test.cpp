// The CalDAV client against servers of scripted answers: discovery, the
// validation's outcomes by status, redirects that never carry credentials off
// the server, Digest in two exchanges, 503 repetitions, a stalled server, and
// the transfer session's rules.

#include "caldav_world.h"

#include "net/backoff.h"

#include "accounts/caldav/caldav_event_pull.h"
#include "support/caldav/scripted_dav_server.h"
#include "support/stdout_capture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace caldav_scripted_test {

using namespace caldav_world;
using Reply = ScriptedDavServer::Response;
using Req = ScriptedDavServer::Request;

QByteArray multistatus(const QString& inner) { return ScriptedDavServer::multistatus(inner); }
QString propResponse(const QString& href, const QString& props) { return ScriptedDavServer::propResponse(href, props); }
// A small CalDAV server: principal /u/, home /u/, one calendar /u/cal/; the
// listing's status can be scripted.
Reply smallServer(const Req& r, int listingStatus = 207) {
  if (r.method != "PROPFIND") return {405};
  if (r.path == "/.well-known/caldav") return {301, {}, {{"Location", "/"}}};
  if (r.header("Depth") == "1") {
    if (listingStatus != 207) return {listingStatus, "<html><body><p>nope<br></body></html>", {}, "text/html"};
    return {207, multistatus(propResponse("/u/", "<d:resourcetype><d:collection/></d:resourcetype>") +
                             propResponse("/u/cal/",
                                          "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype>"
                                          "<d:displayname>日历</d:displayname><cs:getctag xmlns:cs=\"http://calendarserver.org/ns/\">7</cs:getctag>"))};
  }
  if (r.body.contains("current-user-principal"))
    return {207, multistatus(propResponse(QString::fromUtf8(r.path), "<d:current-user-principal><d:href>/u/</d:href></d:current-user-principal>"))};
  if (r.body.contains("calendar-home-set"))
    return {207, multistatus(propResponse("/u/", "<c:calendar-home-set><d:href>/u/</d:href></c:calendar-home-set>"))};
  return {404};
}

CalendarAccount accountAt(const QString& base) {
  CalendarAccount a;
  a.id = "scripted";
  a.type = CalendarAccountType::caldav;
  a.username = "ü-user";
  a.password = "pässwörd";
  a.url = base;
  return a;
}

TEST(CalDavScripted, DiscoveryTriesCandidatesInOrder) {
  CalDavWorld w(std::nullopt);
  struct Case {
    const char* name;
    std::function<Reply(const Req&)> respond;
    std::optional<QString> path;
  };
  const QList<Case> cases = {
      {"404 then 207", [](const Req& r) { return r.path == "/caldav/" ? Reply{207} : Reply{404}; }, "/caldav/"},
      {"301 with a Location", [](const Req&) { return Reply{301, {}, {{"Location", "/dav/principals/"}}}; },
       "/dav/principals/"},
      {"200 without DAV everywhere", [](const Req&) { return Reply{200}; }, std::nullopt},
      {"200 with DAV", [](const Req&) { return Reply{200, {}, {{"DAV", "1, calendar-access"}}}; }, "/.well-known/caldav"},
      {"401", [](const Req&) { return Reply{401}; }, "/.well-known/caldav"},
  };
  for (const Case& c : cases) {
    ScriptedDavServer server(c.respond);
    const auto found = finish(CalDavClient::discoverCalDavPath(*w.engine, server.baseUrl(), "u", "p", 30000));
    ASSERT_TRUE(found) << c.name;
    EXPECT_FALSE(found->unreachable) << c.name;
    EXPECT_EQ(found->path, c.path) << c.name;
  }
}

TEST(CalDavScripted, ValidationOutcomesByListingStatus) {
  CalDavWorld w(std::nullopt);
  struct Case {
    int status;
    CalDavValidationErrorCode code;
    QString message;
  };
  const QList<Case> cases = {
      {207, CalDavValidationErrorCode::none, {}},
      {403, CalDavValidationErrorCode::authError, "日历服务器拒绝访问分类（HTTP 403），请检查账号授权或日历权限。"},
      {404, CalDavValidationErrorCode::unknownError, "日历服务器返回的分类数据无效（HTTP 404），请稍后重试。"},
      {200, CalDavValidationErrorCode::unknownError, "日历服务器返回的分类数据无效（HTTP 200），请稍后重试。"},
      {503, CalDavValidationErrorCode::networkError, "日历服务器暂时无法返回分类（HTTP 503），请稍后重试。"},
  };
  for (const Case& c : cases) {
    ScriptedDavServer server([&c](const Req& r) { return smallServer(r, c.status); });
    const auto result = finish(CalDavClient::validateConnection(*w.engine, accountAt(server.baseUrl())));
    ASSERT_TRUE(result) << c.status;
    EXPECT_EQ(result->errorCode, c.code) << c.status;
    EXPECT_EQ(result->errorMessage.value_or(QString()), c.message) << c.status;
    EXPECT_EQ(result->principal, "/u/");
    EXPECT_EQ(result->homeSet, "/u/");
    EXPECT_EQ(result->url, server.baseUrl());
    if (c.code == CalDavValidationErrorCode::none) {
      ASSERT_EQ(result->calendars.size(), 1);
      EXPECT_EQ(result->calendars[0].href, "/u/cal/");
      EXPECT_EQ(result->calendars[0].ctag, "7");
    }
  }
  // Credentials outside Latin-1 go as UTF-8.
  ScriptedDavServer server([](const Req& r) { return smallServer(r); });
  ASSERT_TRUE(finish(CalDavClient::validateConnection(*w.engine, accountAt(server.baseUrl()))));
  EXPECT_EQ(server.requests.first().header("Authorization"),
            "Basic " + QByteArray("ü-user:pässwörd").toBase64());
}

TEST(CalDavScripted, AnUnreachableOrStalledServerEndsTheValidationOnceWithTheLoopTurning) {
  CalDavWorld w(std::nullopt);
  w.engine->get<CalDavSettings>().validationTimeoutMs = 1500;
  const QString noAnswer = "暂时无法读取日历分类，网络连接中断、超时或安全连接未建立，请稍后重试。";
  {
    ScriptedDavServer stalled([](const Req&) { return Reply{.hold = true}; });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    const auto result = finish(CalDavClient::validateConnection(*w.engine, accountAt(stalled.baseUrl())));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->errorCode, CalDavValidationErrorCode::networkError);
    EXPECT_EQ(result->errorMessage, noAnswer);
    EXPECT_EQ(stalled.requests.size(), 1) << "one probe, not seven";
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_GT(ticks, 20) << "the loop kept turning";
  }
  {
    ScriptedDavServer refusing([](const Req&) { return Reply{.refuse = true}; });
    const auto result = finish(CalDavClient::validateConnection(*w.engine, accountAt(refusing.baseUrl())));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->errorCode, CalDavValidationErrorCode::networkError);
    // (The HTTP layer may send once more on a connection closed unanswered.)
    for (const Req& r : refusing.requests) EXPECT_EQ(r.path, "/.well-known/caldav") << "no second candidate";
  }
}

// A colour of the right length that is no hexadecimal number makes the listing
// unreadable; a colour of another length only leaves its calendar without one.
TEST(CalDavScripted, AMalformedColourFailsTheListing) {
  CalDavWorld w(std::nullopt);
  QString colour;
  ScriptedDavServer server([&colour](const Req&) {
    const auto calendar = [](const QString& href, const QString& hex) -> QString {
      return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:resourcetype><d:collection/><c:calendar/>"
             "</d:resourcetype><d:displayname>甲</d:displayname><c:calendar-color>" + hex +
             "</c:calendar-color></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    };
    return Reply{207, ScriptedDavServer::multistatus(calendar("/u/a/", "#00FF00") + calendar("/u/b/", colour))};
  });
  colour = "#F000";
  const auto listed = finish(CalDavClient::requestDisplayNameResult(*w.engine, server.baseUrl(), "/u/", "u", "p"));
  ASSERT_TRUE(listed);
  EXPECT_FALSE(listed->error) << listed->error.value_or("").toStdString();
  ASSERT_EQ(listed->calendars.size(), 2);
  EXPECT_EQ(listed->calendars[0].color, 0xFF00FF00u);
  EXPECT_FALSE(listed->calendars[1].color);
  EXPECT_EQ(listed->calendars[1].colorHex, "#F000");
  colour = "#GG0000";
  const auto broken = finish(CalDavClient::requestDisplayNameResult(*w.engine, server.baseUrl(), "/u/", "u", "p"));
  ASSERT_TRUE(broken);
  ASSERT_TRUE(broken->error);
  EXPECT_TRUE(broken->error->startsWith("invalid XML response: ")) << broken->error->toStdString();
  EXPECT_EQ(broken->statusCode, 207);
  EXPECT_TRUE(broken->calendars.isEmpty());
}

TEST(CalDavScripted, RedirectsStayOnTheServerAndNeverCarryCredentialsAway) {
  CalDavWorld w(std::nullopt);
  ScriptedDavServer elsewhere([](const Req& r) { return smallServer(r); });
  const QString away = elsewhere.baseUrl();
  ScriptedDavServer server([&](const Req& r) {
    if (r.path == "/moved/") return Reply{302, {}, {{"Location", "/u/"}}};
    if (r.path == "/away/") return Reply{307, {}, {{"Location", (away + "/u/").toUtf8()}}};
    return smallServer(r);
  });
  // Same origin: followed (relative and absolute Locations).
  const auto home = finish(CalDavClient::requestHomeSet(*w.engine, server.baseUrl(), "/moved/", "u", "p"));
  ASSERT_TRUE(home);
  EXPECT_EQ(*home, "/u/");
  const auto listed = finish(CalDavClient::requestDisplayNameResult(*w.engine, server.baseUrl(), "/moved/", "u", "p"));
  ASSERT_TRUE(listed);
  EXPECT_FALSE(listed->error) << listed->error.value_or("").toStdString();
  EXPECT_EQ(listed->calendars.size(), 1);
  // Another origin: not followed, nothing sent there.
  const auto refused = finish(CalDavClient::requestHomeSet(*w.engine, server.baseUrl(), "/away/", "u", "p"));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->isEmpty());
  const auto refusedList = finish(CalDavClient::requestDisplayNameResult(*w.engine, server.baseUrl(), "/away/", "u", "p"));
  ASSERT_TRUE(refusedList);
  EXPECT_TRUE(refusedList->error);
  const auto refusedEvents = finish(CalDavClient::requestEventListResult(*w.engine, server.baseUrl(), "/away/", "u", "p"));
  ASSERT_TRUE(refusedEvents);
  EXPECT_FALSE(refusedEvents->isSuccess());
  EXPECT_TRUE(elsewhere.requests.isEmpty());
  // Four hops: the fourth is not followed.
  int hops = 0;
  ScriptedDavServer loop([&](const Req& r) {
    ++hops;
    return Reply{301, {}, {{"Location", r.path + "x/"}}};
  });
  const auto looped = finish(CalDavClient::requestPrincipal(*w.engine, loop.baseUrl(), "/", "u", "p"));
  ASSERT_TRUE(looped);
  EXPECT_TRUE(looped->isEmpty());
  EXPECT_EQ(hops, 4);
}

// RFC 7616's response, computed here on its own.
QByteArray expectedDigest(const QByteArray& header, const QByteArray& method, const QByteArray& password) {
  QMap<QByteArray, QByteArray> p;
  static const QRegularExpression param(R"re((\w+)=(?:"([^"]*)"|([^,\s]*)))re");
  auto it = param.globalMatch(QString::fromUtf8(header.mid(7)));
  while (it.hasNext()) {
    const auto m = it.next();
    p.insert(m.captured(1).toUtf8(), (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)).toUtf8());
  }
  const auto algo = p.value("algorithm") == "SHA-256" ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
  const auto h = [algo](const QByteArray& s) { return QCryptographicHash::hash(s, algo).toHex(); };
  const QByteArray ha1 = h(p.value("username") + ':' + p.value("realm") + ':' + password);
  const QByteArray ha2 = h(method + ':' + p.value("uri"));
  return h(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ':' + p.value("qop") + ':' + ha2);
}

TEST(CalDavScripted, DigestAnswersMd5AndSha256ChallengesInTwoExchanges) {
  CalDavWorld w(std::nullopt);
  for (const QByteArray& algorithm : {QByteArray("MD5"), QByteArray("SHA-256")}) {
    QList<bool> verified;
    ScriptedDavServer server([&](const Req& r) {
      const QByteArray auth = r.header("Authorization");
      if (!auth.startsWith("Digest "))
        return Reply{401, {}, {{"WWW-Authenticate", "Digest realm=\"dav\", qop=\"auth-int,auth\", algorithm=" + algorithm +
                                                         ", nonce=\"n0nce\", opaque=\"op\""}}};
      const bool ok = auth.contains(QByteArray("response=\"" + expectedDigest(auth, r.method, "pw") + "\"")) &&
                      auth.contains("qop=auth") && auth.contains("nc=00000001") && auth.contains("cnonce=\"c0ffee\"") &&
                      auth.contains("opaque=\"op\"") && !r.body.isEmpty();
      verified << ok;
      return ok ? smallServer(r) : Reply{401};
    });
    auto& settings = w.engine->get<CalDavSettings>();
    settings.wpsHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
    settings.digestClientNonce = [] { return QByteArray("c0ffee"); };
    const auto principal = finish(CalDavClient::requestPrincipal(*w.engine, server.baseUrl(), "/", "u", "pw"));
    ASSERT_TRUE(principal);
    EXPECT_EQ(*principal, "/u/") << algorithm.constData();
    EXPECT_EQ(server.requests.size(), 2) << "one challenge, one answer";
    EXPECT_EQ(verified, (QList<bool>{true})) << algorithm.constData();
    EXPECT_TRUE(server.requests.first().header("Authorization").isEmpty()) << "no Basic to a Digest server";
  }
}

TEST(CalDavScripted, AWriteAnswered503IsRepeatedAfterGrowingWaits) {
  CalDavWorld w(std::nullopt);
  QList<qint64> at;
  QElapsedTimer clock;
  clock.start();
  int count = 0;
  ScriptedDavServer server([&](const Req& r) {
    at << clock.elapsed();
    EXPECT_EQ(r.body, "BEGIN:VCALENDAR") << "the body goes again";
    return ++count <= 2 ? Reply{503, "busy"} : Reply{201, {}, {{"ETag", "\"v1\""}}};
  });
  const auto written = finish(CalDavClient::requestCreateEvent(*w.engine, "BEGIN:VCALENDAR", server.baseUrl(), "/c/e.ics", "u", "p"));
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->ok()) << written->error.value_or("").toStdString();
  EXPECT_EQ(written->etag, "\"v1\"");
  ASSERT_EQ(at.size(), 3);
  EXPECT_GE(at[1] - at[0], 490);
  EXPECT_GE(at[2] - at[1], 740);
  EXPECT_EQ(server.requests[0].header("If-None-Match"), "*");
  // Six answers of 503: the last one is the result.
  w.engine->get<CalDavSettings>().retryFirstWaitMs = 10;
  ScriptedDavServer busy([](const Req&) { return Reply{503, "busy"}; });
  const auto failed = finish(CalDavClient::requestUpdateEvent(*w.engine, "X", busy.baseUrl(), "/c/e.ics", "u", "p", "\"v0\""));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, QStringLiteral("CalDAV接口错误: 503 服务器暂时无法处理，将稍后重试"));
  EXPECT_EQ(busy.requests.size(), 6);
  EXPECT_EQ(busy.requests[0].header("If-Match"), "\"v0\"");
}

// A busy server's Retry-After (seconds or an HTTP date, at most an hour) is
// the least wait before the write goes again; one that outlasts the write's
// limit ends the write at once with the wait, which the queue keeps.
TEST(CalDavScripted, AWriteWaitsAsLongAsABusyServerAsks) {
  CalDavWorld w(std::nullopt);
  QList<qint64> at;
  QElapsedTimer clock;
  clock.start();
  int count = 0;
  ScriptedDavServer server([&](const Req&) {
    at << clock.elapsed();
    return ++count == 1 ? Reply{503, "busy", {{"Retry-After", "1"}}} : Reply{201, {}, {{"ETag", "\"v1\""}}};
  });
  const auto written = finish(CalDavClient::requestCreateEvent(*w.engine, "BEGIN:VCALENDAR", server.baseUrl(), "/c/e.ics", "u", "p"));
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->ok());
  ASSERT_EQ(at.size(), 2);
  EXPECT_GE(at[1] - at[0], 990) << "the server's second, not the 500 ms of the back-off";

  // The world's clock reads 2026-03-18 09:00 UTC.
  struct Case {
    const char* name;
    QByteArray retryAfter;
    std::chrono::seconds kept;
  };
  const Case cases[] = {
      {"seconds", "120", std::chrono::seconds(120)},
      {"an HTTP date", "Wed, 18 Mar 2026 09:01:30 GMT", std::chrono::seconds(90)},
      {"past the most waited for", "99999999", net::kMaxRetryAfter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray header = c.retryAfter;
    ScriptedDavServer busy([header](const Req&) { return Reply{503, "busy", {{"Retry-After", header}}}; });
    const auto failed = finish(CalDavClient::requestUpdateEvent(*w.engine, "X", busy.baseUrl(), "/c/e.ics", "u", "p", "\"v0\""));
    ASSERT_TRUE(failed);
    EXPECT_EQ(busy.requests.size(), 1) << "not asked again inside the wait";
    EXPECT_EQ(failed->outcome, WriteOutcome::retryLater);
    ASSERT_TRUE(failed->retryAfter);
    EXPECT_EQ(*failed->retryAfter, c.kept);
  }
}

TEST(CalDavScripted, WriteOutcomesByStatus) {
  CalDavWorld w(std::nullopt);
  w.engine->get<CalDavSettings>().retryFirstWaitMs = 1;
  struct Case {
    int status;
    QByteArray body;
    bool ok;
    QString error;
    WriteOutcome outcome;
  };
  const QList<Case> cases = {
      {200, {}, true, {}, WriteOutcome::ok},
      {204, {}, true, {}, WriteOutcome::ok},
      // Every success status counts, a write taken for later processing too.
      {202, {}, true, {}, WriteOutcome::ok},
      {401, {}, false, "CalDAV认证失败（401）", WriteOutcome::auth},
      // Told in words with the status, never with the server's page.
      {412, "stale", false, "CalDAV接口错误: 412 服务器上的日程已被修改", WriteOutcome::conflict},
      {404, "gone", false, "CalDAV接口错误: 404 服务器上已没有这个日程", WriteOutcome::gone},
      {403, "<html><body><h1>403 Forbidden</h1>Access to the requested resource forbidden.</body></html>", false,
       "该日历为只读或服务器不支持写操作", WriteOutcome::invalid},
      {405, "<html><body>Method Not Allowed</body></html>", false, "该日历为只读或服务器不支持写操作",
       WriteOutcome::invalid},
      {409, "<?xml version=\"1.0\"?><d:error xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><c:no-uid-conflict/></d:error>",
       false, "CalDAV接口错误: 409 服务器拒绝了这次写入（与服务器上已有的内容冲突）", WriteOutcome::invalid},
      {500, "<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head><body><h1>Oops</h1></body></html>",
       false, "CalDAV接口错误: 500 服务器暂时无法处理，将稍后重试", WriteOutcome::retryLater},
      {503, "busy", false, "CalDAV接口错误: 503 服务器暂时无法处理，将稍后重试", WriteOutcome::retryLater},
      {207, multistatus("<d:response><d:href>/c/e.ics</d:href><d:status>HTTP/1.1 412 Precondition Failed</d:status></d:response>"),
       false, {}, WriteOutcome::conflict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ScriptedDavServer server([&c](const Req& r) {
      if (r.method == "GET") return Reply{200, "BEGIN:VCALENDAR", {{"ETag", "\"now\""}}};
      return Reply{c.status, c.body};
    });
    const auto r = finish(CalDavClient::requestUpdateEvent(*w.engine, "X", server.baseUrl(), "/c/e.ics", "u", "p", {}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ok(), c.ok);
    EXPECT_EQ(r->outcome, c.outcome);
    if (!c.error.isEmpty()) {
      EXPECT_EQ(r->error.value_or(QString()), c.error);
    }
    EXPECT_FALSE(r->error.value_or(QString()).contains(u'<')) << "no markup";
    if (c.status == 207) {
      EXPECT_EQ(r->statusCode, 412) << "a multistatus fails with its inner status";
    }
    // No stored tag: the server's current one is read first and the write made under it.
    ASSERT_GE(server.requests.size(), 2);
    EXPECT_EQ(server.requests[0].method, "GET");
    EXPECT_EQ(server.requests[1].header("If-Match"), "\"now\"");
  }
  // A resource the server does not hold is written only as a new one.
  ScriptedDavServer empty([](const Req& r) { return r.method == "GET" ? Reply{404, "no"} : Reply{201, {}}; });
  const auto created = finish(CalDavClient::requestUpdateEvent(*w.engine, "X", empty.baseUrl(), "/c/e.ics", "u", "p", {}));
  ASSERT_TRUE(created && created->ok());
  ASSERT_EQ(empty.requests.size(), 2);
  EXPECT_EQ(empty.requests[1].header("If-None-Match"), "*");
  EXPECT_TRUE(empty.requests[1].header("If-Match").isEmpty());
  // The table of statuses as the sync queue reads them.
  for (const auto& [status, outcome] : QList<std::pair<int, WriteOutcome>>{{201, WriteOutcome::ok},
                                                                          {0, WriteOutcome::retryLater},
                                                                          {408, WriteOutcome::retryLater},
                                                                          {429, WriteOutcome::retryLater},
                                                                          {500, WriteOutcome::retryLater},
                                                                          {410, WriteOutcome::gone},
                                                                          {400, WriteOutcome::invalid},
                                                                          {405, WriteOutcome::invalid},
                                                                          {207, WriteOutcome::invalid}})
    EXPECT_EQ(writeOutcomeOfStatus(status), outcome) << status;
  // A server that stalls: the write gives up at its limit.
  w.engine->get<CalDavSettings>().writeTimeoutMs = 800;
  ScriptedDavServer stalled([](const Req&) { return Reply{.hold = true}; });
  const auto r = finish(CalDavClient::requestDeleteEvent(*w.engine, stalled.baseUrl(), "/c/e.ics", "u", "p", {}));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->deleted);
  EXPECT_TRUE(r->error.value_or("").startsWith("网络异常: "));
}

// The DingTalk server is written with a browser's user agent and without
// If-None-Match on a create; every other server the other way round. A
// delete never carries the user agent.
TEST(CalDavScripted, WritesToDingTalkCarryTheBrowserUserAgentAndNoPrecondition) {
  const QByteArray browser =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/75.0.3770.100 Safari/537.36";
  for (const bool dingTalk : {true, false}) {
    SCOPED_TRACE(dingTalk);
    CalDavWorld w(std::nullopt);
    w.engine->get<CalDavSettings>().dingTalkHost = dingTalk ? "127.0.0.1" : "calendar.dingtalk.test";
    ScriptedDavServer server([](const Req&) { return Reply{201, {}, {{"ETag", "\"v1\""}}}; });
    ASSERT_TRUE(finish(CalDavClient::requestCreateEvent(*w.engine, "X", server.baseUrl(), "/c/e", "u", "p")));
    ASSERT_TRUE(finish(CalDavClient::requestUpdateEvent(*w.engine, "X", server.baseUrl(), "/c/e", "u", "p", "\"v1\"")));
    ASSERT_TRUE(finish(CalDavClient::requestDeleteEvent(*w.engine, server.baseUrl(), "/c/e", "u", "p", "\"v1\"")));
    ASSERT_EQ(server.requests.size(), 3);
    EXPECT_EQ(server.requests[0].method, "PUT");
    EXPECT_EQ(server.requests[0].header("User-Agent") == browser, dingTalk);
    EXPECT_EQ(server.requests[0].header("If-None-Match"), dingTalk ? QByteArray() : QByteArray("*"));
    EXPECT_EQ(server.requests[1].header("User-Agent") == browser, dingTalk);
    EXPECT_EQ(server.requests[1].header("If-Match"), "\"v1\"");
    EXPECT_TRUE(server.requests[1].header("If-None-Match").isEmpty());
    EXPECT_EQ(server.requests[2].method, "DELETE");
    EXPECT_NE(server.requests[2].header("User-Agent"), browser);
    EXPECT_EQ(server.requests[2].header("If-Match"), "\"v1\"");
  }
}

TEST(CalDavScripted, TheTransferSessionKeepsToItsServerAndRepeatsOnlyReads) {
  CalDavWorld w(std::nullopt);
  CalendarAccount a = accountAt("https://dav.example.test");
  CalDavTransferSession session(*w.engine, a);
  for (const QString& url : {QString("http://dav.example.test/c/x.ics"), QString("https://dav.example.test:8443/c/x.ics"),
                             QString("https://other.example.test/c/x.ics")}) {
    const auto r = finish(CalDavClient::transferRequest("GET", QUrl(url), std::nullopt, {}, session, {}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->errorText, QStringLiteral("日程迁移需要同一账号的 HTTPS 日历服务")) << url.toStdString();
    EXPECT_EQ(r->status, 0);
  }
  const auto aborted = finish(CalDavClient::transferRequest("GET", QUrl("https://dav.example.test/c/x.ics"),
                                                            std::nullopt, {}, session, [] { return true; }));
  ASSERT_TRUE(aborted);
  EXPECT_EQ(aborted->errorText, QStringLiteral("账号已变化，移动已停止"));
  session.close();
  const auto closed = finish(CalDavClient::transferRequest("GET", QUrl("https://dav.example.test/c/x.ics"),
                                                           std::nullopt, {}, session, {}));
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->errorText, QStringLiteral("账号已变化，移动已停止"));
}

// An answer whose body passes the session's 64 MiB cap is no answer: the
// caller gets a failure, never the first 64 MiB as if they were all.
TEST(CalDavScripted, ATransferAnswerPastTheCapIsAFailure) {
  CalDavWorld w(std::nullopt);
  const QByteArray huge((qint64(64) << 20) + 1024, 'x');
  ScriptedDavServer server([&huge](const Req&) { return Reply{200, huge, {}, "text/calendar"}; },
                           ScriptedDavServer::Transport::tls);
  CalDavTransferSession session(*w.engine, accountAt(server.baseUrl()));
  const auto r = finish(CalDavClient::transferRequest("GET", QUrl(server.baseUrl() + "/c/x.ics"), std::nullopt, {},
                                                      session, {}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->failure, net::Failure::tooLarge);
  EXPECT_TRUE(r->body.isEmpty());
}

TEST(CalDavScripted, ATransferReadWhoseConnectionFailsIsSentOnceMoreAWriteNever) {
  CalDavWorld w(std::nullopt);
  ScriptedDavServer server([](const Req&) { return Reply{.refuse = true}; }, ScriptedDavServer::Transport::tls);
  CalDavTransferSession session(*w.engine, accountAt(server.baseUrl()));
  const auto sentFor = [&](const QByteArray& method) {
    const qsizetype before = server.requests.size();
    const auto r = finish(CalDavClient::transferRequest(method, QUrl(server.baseUrl() + "/c/x.ics"),
                                                        method == "PUT" ? std::optional<QByteArray>("X") : std::nullopt,
                                                        {}, session, {}));
    EXPECT_TRUE(r && r->status == 0 && r->failure != net::Failure::none) << method.constData();
    return server.requests.size() - before;
  };
  qsizetype put = 0, del = 0, get = 0, find = 0;
  QString logged;
  {
    StdoutCapture log;
    // (The HTTP layer itself sends the first exchange on a new server again a
    // few times; that one is left out of the count.)
    (void)sentFor("DELETE");
    put = sentFor("PUT");
    del = sentFor("DELETE");
    get = sentFor("GET");
    find = sentFor("PROPFIND");
    logged = log.text();
  }
  // A read is tried once more by the session, a write never. (How often the
  // HTTP layer itself sends one exchange again on a closed connection is its
  // own affair, so the counts of the server are only bounds.)
  EXPECT_GE(put, 1);
  EXPECT_GE(del, 1);
  EXPECT_GE(get, 2);
  EXPECT_GE(find, 2);
  EXPECT_EQ(logged.count("[EventTransfer] provider=caldav method=GET retry=1 reason="), 1);
  EXPECT_EQ(logged.count("[EventTransfer] provider=caldav method=PROPFIND retry=1 reason="), 1);
  EXPECT_EQ(logged.count("method=PUT retry=1"), 0);
  EXPECT_EQ(logged.count("method=DELETE retry=1"), 0);
}

TEST(CalDavScripted, APullSkipsAnUnreadableResourceAndKeepsTheRest) {
  CalDavWorld w(std::nullopt);
  const QMap<QString, QByteArray> data = {
      {"/u/cal/a.ics", vcalendar({vevent("a", "甲", "20260401T010000Z", "20260401T020000Z")})},
      {"/u/cal/b.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nthis is no calendar"},
      {"/u/cal/c.ics", vcalendar({vevent("c", "丙", "20310401T010000Z", "20310401T020000Z")})},
  };
  ScriptedDavServer server([&](const Req& r) {
    QString inner;
    const bool multiget = r.body.contains("calendar-multiget");
    for (auto it = data.begin(); it != data.end(); ++it) {
      if (multiget && !r.body.contains(it.key().toUtf8())) continue;
      QString props = "<d:getetag>\"1\"</d:getetag>";
      if (multiget) props += "<c:calendar-data><![CDATA[" + QString::fromUtf8(it.value()) + "]]></c:calendar-data>";
      inner += propResponse(it.key(), props);
    }
    return Reply{207, multistatus(inner)};
  });
  CalendarAccount account = accountAt(server.baseUrl());
  CalendarCategory category(CalendarAccountManager::externalCategoryId(account.id, "/u/cal/"), account.id, "日历");
  account.calendars << category;
  const auto pulled = finish(CalDavEventPull::handleCaldavListEvent(*w.engine, w.events(), category, account, true, false, {}));
  ASSERT_TRUE(pulled);
  EXPECT_FALSE(*pulled) << "a resource not applied: the calendar is not up to date, its tag stays";
  QStringList titles;
  for (const EventPtr& e : w.events().getEventsByCategoryId(category.id)) titles << e->title;
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"丙", "甲"}));
  // Unchanged tags: the second pull fetches nothing but the unreadable one
  // (after the sync token's PROPFIND and the listing).
  const qsizetype before = server.requests.size();
  ASSERT_TRUE(finish(CalDavEventPull::handleCaldavListEvent(*w.engine, w.events(), category, account, true, false, {})));
  ASSERT_EQ(server.requests.size(), before + 3);
  EXPECT_TRUE(server.requests.last().body.contains("/u/cal/b.ics"));
  EXPECT_FALSE(server.requests.last().body.contains("/u/cal/a.ics"));
}

}  // namespace caldav_scripted_test
