#include "net/http_client.h"
#include "support/event_loop.h"
#include "support/maker_services/account.h"
#include "support/maker_services/ai.h"
#include "support/maker_services/families.h"
#include "support/maker_services/maker_services.h"
#include "support/maker_services/ocr.h"
#include "support/maker_services/sync.h"
#include "support/maker_services/remote_config.h"
#include "support/maker_services/telemetry.h"
#include "support/maker_services/update.h"
#include "support/maker_services/weather.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

net::HttpResponse exchange(net::HttpClient& client, const QString& origin, const QByteArray& method, const QString& path,
                           const QByteArray& body = {}, const QByteArray& token = {}) {
  net::HttpRequest request;
  request.method = method;
  request.url = QUrl(origin + path);
  request.body = body;
  request.expectJson = true;
  if (!body.isEmpty()) request.setHeader("Content-Type", "application/json");
  if (!token.isEmpty()) request.setHeader("Authorization", "Bearer " + token);
  std::optional<net::HttpResponse> response;
  client.send(request, nullptr, [&](net::HttpResponse r) { response = std::move(r); });
  EXPECT_TRUE(waitUntil([&] { return response.has_value(); }, 20000)) << path.toStdString();
  return response.value_or(net::HttpResponse{});
}

// Every family on one emulator, as the program serves them.
class MakerServicesFamilies : public ::testing::Test {
 protected:
  MakerServicesFamilies() {
    installReminderFamily(services);
  }

  net::HttpResponse call(const QByteArray& method, const QString& path, const QByteArray& body = {},
                         const QByteArray& token = {}) {
    return exchange(client, services.origin(), method, path, body, token);
  }

  MakerServices services;
  AccountServiceEmulator account{&services};
  SyncServiceEmulator sync{&services};
  AiServiceEmulator ai{&services};
  WeatherServiceEmulator weather{&services};
  RecognitionEmulator ocr{&services};
  TelemetryServiceEmulator telemetry{&services};
  RemoteConfigEmulator remoteConfig{&services};
  UpdateServiceEmulator update{&services};
  net::HttpClient client;
};

// The update check's answer is scripted from outside: a forced update, a
// failure, and back to none.
TEST_F(MakerServicesFamilies, TheUpdateAnswerIsScriptedThroughTheControlSide) {
  const auto check = [&] { return call("GET", "/1.0/update/check?version=1.0.0&platform=4&wsver=0"); };
  EXPECT_EQ(check().json->at("data").at("type"), 0);
  ASSERT_EQ(call("POST", "/_emu/update", R"({"type":2,"new_version":"10.0.0","url":"https://dl.example.test/x"})").status,
            200);
  const net::HttpResponse forced = check();
  ASSERT_TRUE(forced.ok()) << forced.errorText.toStdString();
  EXPECT_EQ(forced.json->at("data").at("type"), 2);
  EXPECT_EQ(forced.json->at("data").at("new_version"), "10.0.0");
  EXPECT_EQ(forced.json->at("data").at("url"), "https://dl.example.test/x");
  EXPECT_EQ(forced.json->at("data").at("logs"), UpdateServiceEmulator::answer(0)["logs"]);
  EXPECT_EQ(call("GET", "/_emu/state/update").json->at("checks"), 2);
  ASSERT_EQ(call("POST", "/_emu/update", R"({"status":503})").status, 200);
  EXPECT_EQ(check().status, 503);
  EXPECT_EQ(call("POST", "/_emu/update", R"({"type":"two"})").status, 400);
  EXPECT_EQ(call("POST", "/_emu/update", "[]").status, 400);
  EXPECT_EQ(call("DELETE", "/_emu/update").status, 200);
  EXPECT_EQ(check().json->at("data").at("type"), 0);
  EXPECT_EQ(call("POST", "/_emu/update", R"({"type":1})").status, 200);
  EXPECT_EQ(call("POST", "/_emu/reset").status, 200);
  EXPECT_EQ(check().json->at("data").at("type"), 0);
}

TEST_F(MakerServicesFamilies, EachFamilyAnswersOnTheSharedEmulator) {
  net::HttpResponse saved = call("POST", "/1.0/user/update/settings", R"({"email_notify":1})", "tk-valid");
  ASSERT_TRUE(saved.ok()) << saved.errorText.toStdString();
  EXPECT_EQ(saved.json->at("settings").at("email_notify"), 1);
  EXPECT_EQ(call("POST", "/1.0/user/update/settings", R"({"email_notify":1})", "tk-wrong").status, 401);

  const net::HttpResponse pushed =
      call("POST", "/1.0/sync/push?data_type=13&last_server_time=0&is_delete=0",
           R"({"data":[{"user_data":"cycle:1","data":"{\"a\":1}","is_delete":0}]})", "token-7");
  ASSERT_TRUE(pushed.ok()) << pushed.errorText.toStdString();
  EXPECT_EQ(pushed.json->at("synced_id_list"), Json::array({1}));
  const net::HttpResponse pulled = call("GET", "/1.0/sync/batch_pull?cycle_last_server_time=0", {}, "token-7");
  ASSERT_TRUE(pulled.ok());
  EXPECT_EQ(pulled.json->at("cycle_list").size(), 1u);
  const net::HttpResponse reported =
      call("POST", "/1.0/reminders/report", R"({"scope":"cycle","reminders":[{"id":1}]})", "token-7");
  EXPECT_EQ(reported.json->at("inserted"), 1);

  ai.checkContract = false;  // a bare request, not the app's client
  ai.nextReplies.append(AiServiceEmulator::deltas({QStringLiteral("你好")}));
  const net::HttpResponse streamed = call("POST", "/1.0/tavuri/ai/process-text", R"({"text":"x"})");
  EXPECT_EQ(streamed.header("Content-Type"), "text/event-stream; charset=utf-8");
  EXPECT_TRUE(streamed.body.contains(AiServiceEmulator::deltaPayload(QStringLiteral("你好"))));
  EXPECT_TRUE(streamed.body.endsWith("data: [DONE]\n\n"));
  ASSERT_EQ(ai.requests.size(), 1);
  EXPECT_EQ(ai.requests[0].action, QStringLiteral("process-text"));

  net::HttpRequest forecast;
  forecast.url = QUrl(services.origin() + "/1.0/weather/query?cityid=101020100");
  forecast.setHeader("X-App-Id", "tavuri");
  forecast.setHeader("Authorization", "Bearer token-1");
  forecast.expectJson = true;
  std::optional<net::HttpResponse> weatherAnswer;
  client.send(forecast, nullptr, [&](net::HttpResponse r) { weatherAnswer = std::move(r); });
  ASSERT_TRUE(waitUntil([&] { return weatherAnswer.has_value(); }, 20000));
  ASSERT_TRUE(weatherAnswer->ok()) << weatherAnswer->errorText.toStdString();
  EXPECT_EQ(weatherAnswer->json->at("data").size(), 7u);

  EXPECT_EQ(json::getString(*call("GET", "/1.0/baidu/token?type=ocr").json, "access_token"), QStringLiteral("tok/en+1"));

  // The families without emulated endpoints yet refuse clearly.
  for (const char* path : {"/1.0/reminders/list"}) {
    const net::HttpResponse refused = call("GET", QLatin1String(path));
    EXPECT_EQ(refused.status, 404) << path;
    const std::optional<Json> body = json::parse(refused.body);
    ASSERT_TRUE(body) << path;
    EXPECT_EQ(json::getString(*body, "error"), QStringLiteral("not emulated")) << path;
  }
}

// One token store: a token the account service issued reaches the sync and
// reminder families as its user, and one it no longer holds is refused by them.
TEST_F(MakerServicesFamilies, TheSyncAndReminderFamiliesTakeTheTokensTheAccountServiceIssues) {
  sync.needPullGuard = false;
  const QByteArray issued = account.issueToken(7);
  const QByteArray push = R"({"data":[{"id":0,"client_id":"c1","user_data":"c1","data":"{}","is_delete":0}]})";
  const QString pushPath = QStringLiteral("/1.0/sync/push?data_type=7&last_server_time=0&is_delete=0");
  for (const QByteArray& token : {issued, account.token}) {
    const net::HttpResponse pushed = call("POST", pushPath, push, token);
    ASSERT_TRUE(pushed.ok()) << token.toStdString() << ' ' << pushed.errorText.toStdString();
    EXPECT_EQ(pushed.json->value("errcode", -1), 0) << token.toStdString();
    const net::HttpResponse reported =
        call("POST", "/1.0/reminders/report", R"({"scope":"cycle","reminders":[]})", token);
    EXPECT_EQ(reported.status, 200) << token.toStdString();
  }
  EXPECT_EQ(sync.rowsOf(7).size(), 1) << "user 7's row, pushed twice";
  services.tokens.remove(issued);
  EXPECT_EQ(call("POST", pushPath, push, issued).status, 401);
  EXPECT_EQ(call("POST", "/1.0/user/update/settings", R"({"email_notify":1})", issued).status, 401);
}

// The sync family's switches: a scripted status with Retry-After, the
// client-id de-duplication off and on, and open event streams silenced.
TEST_F(MakerServicesFamilies, TheSyncControlsScriptRetryAfterSwitchDedupeAndSilenceStreams) {
  sync.needPullGuard = false;
  ASSERT_EQ(call("POST", "/_emu/faults", R"({"path":"/1.0/sync/push","status":429,"retryAfter":7,"count":1})").status, 200);
  const QString pushPath = QStringLiteral("/1.0/sync/push?data_type=7&last_server_time=0&is_delete=0");
  const QByteArray push = R"({"data":[{"id":0,"client_id":"c1","user_data":"c1","data":"{}","is_delete":0}]})";
  const net::HttpResponse limited = call("POST", pushPath, push, "token-7");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.header("Retry-After"), "7");

  const net::HttpResponse off = call("POST", "/_emu/sync/options", R"({"client_id_dedupe":false})");
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(off.json->value("client_id_dedupe", true), false);
  ASSERT_TRUE(call("POST", pushPath, push, "token-7").ok());
  ASSERT_TRUE(call("POST", pushPath, push, "token-7").ok());
  EXPECT_EQ(sync.rowsOf(7).size(), 2) << "every create a row of its own";
  ASSERT_TRUE(call("POST", "/_emu/sync/options", R"({"client_id_dedupe":true})").ok());
  ASSERT_TRUE(call("POST", pushPath, push, "token-7").ok());
  EXPECT_EQ(sync.rowsOf(7).size(), 2) << "the row of that client id, updated";

  const net::HttpResponse silenced = call("POST", "/_emu/sync/sse", R"({"silent":true})");
  ASSERT_TRUE(silenced.ok());
  EXPECT_TRUE(sync.sseSilent);
  EXPECT_EQ(silenced.json->value("silent", false), true);
  ASSERT_TRUE(call("POST", "/_emu/sync/sse", R"({"silent":false})").ok());
  EXPECT_FALSE(sync.sseSilent);
}

TEST_F(MakerServicesFamilies, AScriptedFaultIsSeenByTheNextRequests) {
  struct Case {
    const char* name;
    Json fault;
    int status;
    std::optional<qint64> errcode;
    net::Failure failure;
  };
  const Case cases[] = {
      {"status once", {{"path", "/1.0/sync"}, {"status", 503}, {"count", 1}}, 503, 503, net::Failure::httpStatus},
      {"errcode once", {{"path", "/1.0/sync/batch_pull"}, {"errcode", -10}, {"errmsg", "busy"}, {"count", 1}}, 200, -10,
       net::Failure::none},
      {"cut once", {{"path", "/1.0/sync/batch_pull"}, {"method", "GET"}, {"cutAfter", 5}, {"count", 1}}, 200, std::nullopt,
       net::Failure::cut},
      {"delay once", {{"path", "/1.0/sync/batch_pull"}, {"delayMs", 150}, {"count", 1}}, 200, 0, net::Failure::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const net::HttpResponse scripted = call("POST", "/_emu/faults", json::dumpBytes(c.fault));
    ASSERT_EQ(scripted.status, 200) << scripted.bodyText().toStdString();
    const net::HttpResponse faulted = call("GET", "/1.0/sync/batch_pull?cycle_last_server_time=0", {}, "token-7");
    EXPECT_EQ(faulted.failure, c.failure);
    if (c.failure != net::Failure::cut) {
      EXPECT_EQ(faulted.status, c.status);
      const std::optional<Json> body = json::parse(faulted.body);
      ASSERT_TRUE(body);
      EXPECT_EQ(json::optInt(*body, "errcode"), c.errcode);
    }
    const net::HttpResponse next = call("GET", "/1.0/sync/batch_pull?cycle_last_server_time=0", {}, "token-7");
    EXPECT_TRUE(next.ok()) << "a fault of count 1 is gone after one request";
    EXPECT_EQ(json::optInt(*next.json, "errcode"), 0);
  }

  // A fault without a count stays until cleared; the control side itself is never faulted.
  ASSERT_EQ(call("POST", "/_emu/faults", R"({"path":"/","status":500})").status, 200);
  EXPECT_EQ(call("GET", "/1.0/sync/batch_pull?cycle_last_server_time=0", {}, "token-7").status, 500);
  EXPECT_EQ(call("GET", "/1.0/user/anything").status, 500);
  EXPECT_EQ(call("GET", "/_emu/faults").json->at("faults").size(), 1u);
  EXPECT_EQ(call("DELETE", "/_emu/faults").status, 200);
  EXPECT_TRUE(call("GET", "/1.0/sync/batch_pull?cycle_last_server_time=0", {}, "token-7").ok());
  EXPECT_EQ(call("POST", "/_emu/faults", R"({"path":"no-slash"})").status, 400);
}

TEST_F(MakerServicesFamilies, TheControlSideShowsAndResetsTheStoredState) {
  ASSERT_TRUE(call("POST", "/1.0/sync/push?data_type=13&last_server_time=0",
                   R"({"data":[{"user_data":"cycle:9","data":"{}","is_delete":0}]})", "token-8")
                  .ok());
  const net::HttpResponse state = call("GET", "/_emu/state/sync");
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state.json->at("rows").at("8").at(0).at("user_data"), "cycle:9");
  EXPECT_EQ(call("GET", "/_emu/state/account").json->at("settings").at("app_notify"), 1);
  EXPECT_EQ(call("GET", "/_emu/state/nothing").status, 404);

  EXPECT_EQ(call("POST", "/_emu/reset").status, 200);
  EXPECT_TRUE(sync.rows.isEmpty());
  EXPECT_TRUE(services.requests().isEmpty()) << "the control side's own requests are not kept";
}

// Starts the emulator's program on a free port; the origin its first line names
// (empty when it said none).
QString startEmulatorProgram(QProcess& program, const QString& stateDir, const QStringList& more = {}) {
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QStringLiteral(SERVICE_EMULATOR_BINARY),
                QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), stateDir} + more);
  if (!program.waitForStarted(10000)) return {};
  QByteArray said;
  waitUntil(
      [&] {
        said += program.readAllStandardOutput();
        return said.contains('\n');
      },
      20000);
  const QRegularExpressionMatch origin =
      QRegularExpression(QStringLiteral("listening on (https://127\\.0\\.0\\.1:\\d+)")).match(QString::fromUtf8(said));
  return origin.hasMatch() ? origin.captured(1) : QString();
}

TEST(ServiceEmulatorProgram, ServesEveryFamilyOverTls) {
  QTemporaryDir state;
  QProcess program;
  const QString origin = startEmulatorProgram(program, state.path());
  ASSERT_FALSE(origin.isEmpty());

  net::HttpClient client;
  const net::HttpResponse answer =
      exchange(client, origin, "POST", "/1.0/user/weixin/mp/check_subscribe", {}, "tk-valid");
  ASSERT_TRUE(answer.ok()) << answer.errorText.toStdString();
  EXPECT_EQ(json::optInt(*answer.json, "errcode"), 0);
  EXPECT_EQ(answer.url.scheme(), QStringLiteral("https"));

  QFile log(QDir(state.path()).filePath(QStringLiteral("requests.jsonl")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  EXPECT_TRUE(text.contains("\"path\":\"/1.0/user/weixin/mp/check_subscribe\""));
  EXPECT_TRUE(text.contains("\"status\":200"));
  EXPECT_FALSE(text.contains("tk-valid"));

  program.terminate();
  EXPECT_TRUE(program.waitForFinished(10000));
}

// The program standing in for Google and Graph too: a test outside it seeds
// their calendars and events and ends their tokens through the control side.
TEST(ServiceEmulatorProgram, StandsInForGoogleAndGraphSeededAndExpiredFromOutside) {
  QTemporaryDir state;
  QProcess program;
  const QString origin = startEmulatorProgram(program, state.path(), {QStringLiteral("--with"), QStringLiteral("google,graph")});
  ASSERT_FALSE(origin.isEmpty());
  net::HttpClient client;
  const auto call = [&](const QByteArray& method, const QString& path, const Json& body = Json(), const QByteArray& token = {}) {
    return exchange(client, origin, method, path, body.is_null() ? QByteArray() : json::dumpBytes(body), token);
  };
  const auto form = [&](const QString& path, const QByteArray& body) { return exchange(client, origin, "POST", path, body); };
  const auto text = [](const net::HttpResponse& r, const char* key) {
    return r.json ? json::getString(*r.json, key).toUtf8() : QByteArray();
  };

  struct Service {
    const char* name;
    Json calendar;
    QString calendarId;
    Json event;
    QString eventsPath;       // the API's events of the calendar
    QString tokenPath;        // the identity's token endpoint
    QByteArray refreshForm;   // before the refresh token
  };
  const QList<Service> services{
      {"google", Json{{"id", "ada@example.com"}, {"summary", "Ada"}, {"primary", true}}, QStringLiteral("ada@example.com"),
       Json{{"summary", "周会"}, {"start", {{"dateTime", "2026-04-01T09:00:00+08:00"}}}, {"end", {{"dateTime", "2026-04-01T10:00:00+08:00"}}}},
       QStringLiteral("/calendar/v3/calendars/ada@example.com/events"), QStringLiteral("/token"),
       "grant_type=refresh_token&client_id=test-client.apps.googleusercontent.com&refresh_token="},
      {"graph", Json{{"id", "cal-1"}, {"name", "日历"}, {"canEdit", true}}, QStringLiteral("cal-1"),
       Json{{"subject", "周会"}, {"start", {{"dateTime", "2026-04-01T01:00:00.0000000"}, {"timeZone", "UTC"}}},
            {"end", {{"dateTime", "2026-04-01T02:00:00.0000000"}, {"timeZone", "UTC"}}}},
       QStringLiteral("/v1.0/me/calendars/cal-1/events"), QStringLiteral("/common/oauth2/v2.0/token"),
       "grant_type=refresh_token&client_id=00000000-0000-0000-0000-00000000c1d0&refresh_token="},
  };
  for (const Service& s : services) {
    SCOPED_TRACE(s.name);
    const QString controls = QStringLiteral("/_emu/") + QLatin1String(s.name);
    EXPECT_EQ(call("POST", controls + QStringLiteral("/calendars"), s.calendar).status, 200);
    EXPECT_EQ(call("POST", controls + QStringLiteral("/events"), Json{{"calendarId", "nowhere"}, {"event", s.event}}).status, 400);
    const net::HttpResponse seeded =
        call("POST", controls + QStringLiteral("/events"), Json{{"calendarId", json::toStd(s.calendarId)}, {"event", s.event}});
    ASSERT_EQ(seeded.status, 200);
    const QString eventId = QString::fromUtf8(text(seeded, "id"));
    ASSERT_FALSE(eventId.isEmpty());
    const net::HttpResponse issued = call("POST", controls + QStringLiteral("/tokens/issue"), Json::object());
    const QByteArray access = text(issued, "access_token"), refresh = text(issued, "refresh_token");
    ASSERT_FALSE(access.isEmpty());

    // The seeded event, read through the API with the issued token.
    const net::HttpResponse read = call("GET", s.eventsPath + u'/' + eventId, Json(), access);
    EXPECT_EQ(read.status, 200) << read.body.toStdString();
    EXPECT_EQ(text(read, s.name == QLatin1String("google") ? "summary" : "subject"), QByteArray("周会"));

    // An expired token is refused; the refresh token still gives a new one.
    EXPECT_EQ(call("POST", controls + QStringLiteral("/tokens/expire"), Json::object()).status, 200);
    EXPECT_EQ(call("GET", s.eventsPath + u'/' + eventId, Json(), access).status, 401);
    const net::HttpResponse refreshed = form(s.tokenPath, s.refreshForm + refresh);
    EXPECT_EQ(refreshed.status, 200) << refreshed.body.toStdString();
    const QByteArray renewed = text(refreshed, "access_token");
    EXPECT_EQ(call("GET", s.eventsPath + u'/' + eventId, Json(), renewed).status, 200);

    // A revoked grant: no refresh token works any more.
    const QByteArray next = text(refreshed, "refresh_token").isEmpty() ? refresh : text(refreshed, "refresh_token");
    EXPECT_EQ(call("POST", controls + QStringLiteral("/grants/revoke"), Json::object()).status, 200);
    const net::HttpResponse refused = form(s.tokenPath, s.refreshForm + next);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(text(refused, "error"), QByteArray("invalid_grant"));
  }
  // The log names the control requests but none of the tokens.
  QFile log(QDir(state.path()).filePath(QStringLiteral("requests.jsonl")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_FALSE(log.readAll().contains("ya29.test-"));

  program.terminate();
  EXPECT_TRUE(program.waitForFinished(10000));
}

}  // namespace
