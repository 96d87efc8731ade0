// An engine that goes while its accounts refresh: CalDAV, Google and Outlook
// accounts each with an exchange in flight to a slow or stalled peer. Every
// refresh ends as the engine goes (none stays suspended), and nothing it does
// then reaches a service that went before it (the sanitizer build reports it).

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_sign_in.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "engine/memory_preferences_store.h"
#include "wiring/external_calendars_install.h"

#include "calendar/event/event_store_fakes.h"
#include "support/await_task.h"
#include "support/caldav/scripted_dav_server.h"
#include "support/environment_scope.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "support/google_calendar_peer.h"
#include "support/graph_peer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace account_refresh_quit_test {

using DavReply = ScriptedDavServer::Response;
using DavRequest = ScriptedDavServer::Request;

// A small CalDAV server: principal /u/, home /u/, two calendars; every answer a
// little late (a slow peer), the `held`-th request never answered.
DavReply slowServer(const DavRequest& r, int index, int held) {
  if (index == held) return {.hold = true};
  const auto reply = [](QByteArray body) { return DavReply{207, std::move(body), {}, "application/xml; charset=utf-8", false, false, 20}; };
  const auto response = ScriptedDavServer::propResponse;
  if (r.method == "REPORT") return reply(ScriptedDavServer::multistatus({}));
  if (r.method != "PROPFIND") return {405};
  if (r.path == "/.well-known/caldav") return {301, {}, {{"Location", "/"}}};
  if (r.header("Depth") == "1")
    return reply(ScriptedDavServer::multistatus(
        response("/u/", "<d:resourcetype><d:collection/></d:resourcetype>") +
        response("/u/a/", "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype><d:displayname>甲</d:displayname>"
                          "<cs:getctag xmlns:cs=\"http://calendarserver.org/ns/\">1</cs:getctag>") +
        response("/u/b/", "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype><d:displayname>乙</d:displayname>"
                          "<cs:getctag xmlns:cs=\"http://calendarserver.org/ns/\">2</cs:getctag>")));
  if (r.body.contains("current-user-principal"))
    return reply(ScriptedDavServer::multistatus(
        response(QString::fromUtf8(r.path), "<d:current-user-principal><d:href>/u/</d:href></d:current-user-principal>")));
  if (r.body.contains("calendar-home-set"))
    return reply(ScriptedDavServer::multistatus(response("/u/", "<c:calendar-home-set><d:href>/u/</d:href></c:calendar-home-set>")));
  return {404};
}

struct RefreshWorld {
  QTemporaryDir dir;
  MakerServices services;
  GoogleCalendarPeer google{&services};
  GraphPeer graph{&services};
  EnvironmentScope env;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::unique_ptr<ScriptedDavServer> dav;
  std::unique_ptr<Engine> engine;

  explicit RefreshWorld(int heldDavRequest) {
    dav = std::make_unique<ScriptedDavServer>([this, heldDavRequest](const DavRequest& r) {
      return slowServer(r, int(dav->requests.size()) - 1, heldDavRequest);  // this one is in the list already
    });
    env.set("ORUVELIA_GOOGLE_API_BASE_URL", google.baseUrl().toUtf8());
    env.set("ORUVELIA_GOOGLE_OAUTH_BASE_URL", google.baseUrl().toUtf8());
    env.set("ORUVELIA_GOOGLE_CLIENT_ID", google.clientId.toUtf8());
    env.unset("ORUVELIA_GOOGLE_CLIENT_SECRET");
    env.set("ORUVELIA_MICROSOFT_LOGIN_BASE_URL", google.baseUrl().toUtf8());
    env.set("ORUVELIA_GRAPH_API_BASE_URL", google.baseUrl().toUtf8());
    env.set("ORUVELIA_OUTLOOK_CLIENT_ID", graph.clientId.toUtf8());
    engine = openCalendarAccountsEngine(dir.path(), prefs, clock, fakes, [](Engine& e) { installExternalCalendars(e); });
    engine->get<GoogleSignIn>().openBrowser = [this](const QUrl& consent) {
      browse(consent);
      return true;
    };
    google.addCalendar({.id = QStringLiteral("ada@example.com"), .summary = QStringLiteral("Ada"), .primary = true});
    graph.addCalendar({.id = QStringLiteral("AAMk-1"), .name = QStringLiteral("日历")});
  }

  // Follows the consent page's redirect back to the app, as a browser would.
  void browse(const QUrl& consent) {
    net::HttpRequest page;
    page.url = consent;
    auto& http = engine->get<net::HttpClient>();
    http.send(page, nullptr, [&http](net::HttpResponse answer) {
      net::HttpRequest back;
      back.url = QUrl(QString::fromUtf8(answer.header("Location")));
      if (back.url.isValid()) http.send(back, nullptr, [](net::HttpResponse) {});
    });
  }

  void add(CalendarAccount a) {
    bool done = false;
    engine->get<CalendarAccountManager>().addAccount(a, [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  void addAccounts() {
    CalendarAccount caldav;
    caldav.id = QStringLiteral("dav");
    caldav.type = CalendarAccountType::caldav;
    caldav.username = QStringLiteral("u");
    caldav.password = QStringLiteral("p");
    caldav.url = dav->baseUrl();
    add(caldav);

    const GoogleResult<QString> email = awaitTask(engine->get<GoogleCalendarAuth>().connect());
    ASSERT_TRUE(email.ok());
    CalendarAccount google;
    google.id = QStringLiteral("g1");
    google.type = CalendarAccountType::google;
    google.displayName = *email.value;
    google.username = *email.value;
    google.email = *email.value;
    add(google);

    const auto [access, refresh] = graph.issueTokens();
    CalendarAccount outlook;
    outlook.id = QStringLiteral("o1");
    outlook.type = CalendarAccountType::outlook;
    outlook.displayName = graph.mailbox;
    outlook.email = graph.mailbox;
    outlook.accessToken = access;
    outlook.refreshToken = refresh;
    add(outlook);
  }
};

// Counts the refresh's end (its parameters live in its own frame), also one
// that unwinds because its engine went (net::Abandoned).
QCoro::Task<> countEnd(QCoro::Task<CalendarRefreshOutcome> refresh, std::shared_ptr<int> ended) {
  const net::ScopeExit counted([ended] { ++*ended; });
  (void)co_await refresh;
}

TEST(AccountRefreshQuit, TheEngineGoesWhileEveryKindOfAccountRefreshesAgainstASlowPeer) {
  // The CalDAV refresh is caught at each of its exchanges in turn (discovery,
  // the listing, each calendar's pull); Google's and Outlook's listings stall.
  for (int held = 0; held < 8; ++held) {
    SCOPED_TRACE(held);
    RefreshWorld w(held);
    ASSERT_NO_FATAL_FAILURE(w.addAccounts());
    w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/users/me/calendarList"), .stall = true, .count = 100});
    w.graph.script({.pathPart = QStringLiteral("/v1.0/me/calendars"), .stall = true, .count = 100});

    auto ended = std::make_shared<int>(0);
    auto& refresh = w.engine->get<CalendarAccountRefresh>();
    for (const char* id : {"dav", "g1", "o1"}) (void)countEnd(refresh.listCalendars(QString::fromLatin1(id), true), ended);
    const auto stalled = [&w](const QString& path) {
      for (const EmuRequest& r : w.services.requests())
        if (r.path.startsWith(path)) return true;
      return false;
    };
    ASSERT_TRUE(waitUntil([&] {
      return w.dav->requests.size() > held && stalled(QStringLiteral("/calendar/v3/users/me/calendarList")) &&
             stalled(QStringLiteral("/v1.0/me/calendars"));
    })) << "requests to the CalDAV peer: " << [&w] {
      QStringList paths;
      for (const DavRequest& r : w.dav->requests) paths << QString::fromLatin1(r.method + ' ' + r.path);
      return paths.join(u',').toStdString();
    }() << "; to the others: " << [&w] {
      QStringList paths;
      for (const EmuRequest& r : w.services.requests()) paths << QString::fromLatin1(r.method) + u' ' + r.path;
      return paths.join(u',').toStdString();
    }();
    EXPECT_EQ(*ended, 0) << "every refresh is still waiting for its peer";

    // Each ends as its engine goes, not on a later turn: by then nothing it
    // could reach is there.
    w.engine.reset();
    EXPECT_EQ(*ended, 3) << "refreshes that ended with their engine";
  }
}

// Google and Outlook refused the listing for now (503, Google's with a Retry-After):
// each waits to ask again as the engine goes. The waits end with it, so the
// refreshes end while it is whole instead of resuming after it went.
TEST(AccountRefreshQuit, TheEngineGoesWhileGoogleAndOutlookWaitToAskAgain) {
  RefreshWorld w(-1);
  ASSERT_NO_FATAL_FAILURE(w.addAccounts());
  w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/users/me/calendarList"), .status = 503,
                   .retryAfter = "5", .count = 100});
  w.graph.script({.pathPart = QStringLiteral("/v1.0/me/calendars"), .status = 503, .count = 100});
  auto log = std::make_optional<StdoutCapture>();
  auto ended = std::make_shared<int>(0);
  auto& refresh = w.engine->get<CalendarAccountRefresh>();
  for (const char* id : {"g1", "o1"}) (void)countEnd(refresh.listCalendars(QString::fromLatin1(id), true), ended);
  const bool waiting = waitUntil([&] {
    const QString said = log->text();
    return said.contains(QStringLiteral("[GoogleCalendar] status=503 reason=null retryAfterMs=5000 attempt=1")) &&
           said.contains(QStringLiteral("[OutlookClient] status=503 retryAfterMs=500 attempt=1"));
  });
  const QString said = log->text();
  log.reset();  // the test's own report is not caught
  ASSERT_TRUE(waiting) << said.toStdString();
  EXPECT_EQ(*ended, 0) << "both refreshes wait to ask again";
  w.engine.reset();
  EXPECT_EQ(*ended, 2) << "refreshes that ended with their engine";
}

}  // namespace account_refresh_quit_test
