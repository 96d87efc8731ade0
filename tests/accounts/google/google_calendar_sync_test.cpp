// Google accounts against the loopback stand-in of Google's OAuth endpoints and
// Calendar API: the installed-app sign-in with a scripted browser, the pull by
// sync token, and the writes.

#include "accounts/calendar_account_manager.h"
#include "accounts/google/calendar_google_pull.h"
#include "calendar/event/event_manager.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_calendar_client.h"
#include "accounts/google/google_event_mapper.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/freedesktop_notification_center.h"
#include "platform/store_changes.h"
#include "reminders/notifications/notification_manager.h"
#include "net/http_client.h"
#include "accounts/google/google_sign_in.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "wiring/external_calendars_install.h"

#include "calendar/event/event_store_fakes.h"
#include "support/await_task.h"
#include "support/environment_scope.h"
#include "support/event_loop.h"
#include "support/google_calendar_peer.h"
#include "support/notification_server.h"
#include "sync/event_write_back_steps.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace google_sync_test {

const QString kAccount = QStringLiteral("g1");
const QString kCategory = QStringLiteral("g1|google:ada%40example.com");
const QString kCalendar = QStringLiteral("ada@example.com");


struct GoogleWorld {
  QTemporaryDir dir;
  GoogleCalendarPeer google;
  EnvironmentScope env;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2025, 5, 1, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine;
  // The scripted browser: what it does with the consent page's redirect.
  std::function<void(QUrl&)> tamper;
  int browserOpened = 0;

  GoogleWorld() {
    env.set("ORUVELIA_GOOGLE_API_BASE_URL", google.baseUrl().toUtf8());
    env.set("ORUVELIA_GOOGLE_OAUTH_BASE_URL", google.baseUrl().toUtf8());
    env.set("ORUVELIA_GOOGLE_CLIENT_ID", google.clientId.toUtf8());
    env.unset("ORUVELIA_GOOGLE_CLIENT_SECRET");
    engine = openCalendarAccountsEngine(dir.path(), prefs, clock, fakes);
    engine->get<GoogleSignIn>().openBrowser = [this](const QUrl& consent) {
      ++browserOpened;
      browse(consent);
      return true;
    };
    installExternalCalendars(*engine);  // the pulls of the accounts' kinds, as the app installs them
    google.addCalendar({.id = kCalendar, .summary = QStringLiteral("Ada"), .primary = true,
                        .defaultReminders = {Json{{"method", "popup"}, {"minutes", 10}}}});
  }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  GoogleCalendarClient& client() { return engine->get<GoogleCalendarClient>(); }

  // Follows the consent page's 302 to the app's loopback listener, as a browser would.
  void browse(const QUrl& consent) {
    net::HttpRequest page;
    page.url = consent;
    auto& http = engine->get<net::HttpClient>();
    http.send(page, nullptr, [this, &http](net::HttpResponse answer) {
      QUrl back(QString::fromUtf8(answer.header("Location")));
      if (tamper) tamper(back);
      if (!back.isValid()) return;
      net::HttpRequest redirect;
      redirect.url = back;
      http.send(redirect, nullptr, [](net::HttpResponse) {});
    });
  }

  void addAccount() {
    CalendarAccount a;
    a.id = kAccount;
    a.type = CalendarAccountType::google;
    a.displayName = kCalendar;
    a.email = kCalendar;
    a.username = kCalendar;
    CalendarCategory c(kCategory, kAccount, QStringLiteral("Ada"));
    a.calendars = {c};
    bool done = false;
    accounts().addAccount(a, [&](const QString&) { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
  }
  void signIn() {
    const GoogleResult<QString> email = awaitTask(engine->get<GoogleCalendarAuth>().connect());
    ASSERT_TRUE(email.ok()) << GoogleCalendarAuth::errorMessage(*email.error).toStdString();
    EXPECT_EQ(*email.value, kCalendar);
  }
  bool pull(bool forceRefresh = false) {
    const CalendarAccount account = *accounts().getAccount(kAccount);
    return awaitTask(CalendarGooglePull::handleGoogleListEvent(*engine, events(), *accounts().getCategory(kCategory, kAccount),
                                                           account, false, forceRefresh, {}));
  }
  QStringList titles() {
    QStringList out;
    for (const auto& e : events().getEventsByCategoryId(kCategory)) out << e->title;
    out.sort();
    return out;
  }
  EventPtr byRemote(const QString& id) { return events().getEventByRemoteIdInCategory(id, kCategory); }
  QList<EmuRequest> listings() {
    QList<EmuRequest> out;
    for (const EmuRequest& r : google.apiRequests())
      if (r.method == "GET" && r.path.endsWith(QLatin1String("/events"))) out << r;
    return out;
  }
};

Json allDay(const QString& id, const QString& title, const QString& day, const QString& next) {
  return Json{{"id", id.toStdString()}, {"summary", title.toStdString()}, {"start", {{"date", day.toStdString()}}},
              {"end", {{"date", next.toStdString()}}}};
}

TEST(GoogleSignInFlow, TheBrowserComesBackWithACodeThatOnlyItsVerifierRedeems) {
  GoogleWorld w;
  w.signIn();
  EXPECT_EQ(w.browserOpened, 1);
  EXPECT_EQ(w.google.tokenRequests(QStringLiteral("authorization_code")), 1);
  EXPECT_EQ(w.google.lastCodeChallenge.size(), 43) << "an S256 challenge";
  EXPECT_FALSE(w.google.lastState.isEmpty());
  // The refresh token was stored: the account comes back without a browser.
  const GoogleResult<QString> again = awaitTask(w.engine->get<GoogleCalendarAuth>().connect(QStringLiteral(" Ada@Example.com ")));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(w.browserOpened, 1) << "a silently restored account needs no consent page";
}

// A request to the loopback with another state (a stale tab, a forged link)
// is refused and its code never redeemed, and the sign-in goes on waiting for
// its own redirect instead of ending as if another account had answered.
TEST(GoogleSignInFlow, ARedirectWithAnotherStateIsRefusedAndTheSignInWaitsForItsOwn) {
  GoogleWorld w;
  int forgedStatus = 0;
  w.tamper = [&w, &forgedStatus](QUrl& back) {
    QUrl forged = back;
    QUrlQuery q(forged);
    q.removeAllQueryItems(QStringLiteral("state"));
    q.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
    forged.setQuery(q);
    net::HttpRequest request;
    request.url = forged;
    std::optional<int> status;
    w.engine->get<net::HttpClient>().send(request, nullptr, [&status](net::HttpResponse r) { status = r.status; });
    EXPECT_TRUE(waitUntil([&] { return status.has_value(); }));
    forgedStatus = status.value_or(0);
  };
  const GoogleResult<QString> result = awaitTask(w.engine->get<GoogleCalendarAuth>().connect());
  ASSERT_TRUE(result.ok()) << GoogleCalendarAuth::errorMessage(*result.error).toStdString();
  EXPECT_EQ(forgedStatus, 400);
  EXPECT_EQ(w.google.tokenRequests(QStringLiteral("authorization_code")), 1) << "only the sign-in's own code is redeemed";
}

TEST(GoogleSignInFlow, RefusedConsentAnotherAccountAndNoConfiguration) {
  GoogleWorld w;
  w.google.signInEmail.clear();
  GoogleResult<QString> result = awaitTask(w.engine->get<GoogleCalendarAuth>().connect());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(GoogleCalendarAuth::errorMessage(*result.error), QStringLiteral("Google 登录已取消"));

  w.google.signInEmail = QStringLiteral("bob@example.com");
  result = awaitTask(w.engine->get<GoogleCalendarAuth>().connect(QStringLiteral("ada@example.com")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(GoogleCalendarAuth::errorMessage(*result.error), QStringLiteral("请选择原来的 Google 账号"));
  EXPECT_FALSE(w.engine->get<GoogleCalendarAuth>().account()) << "the previous account stays";
  const auto kept = awaitTask(w.engine->get<GoogleSignIn>().restore(QStringLiteral("bob@example.com")));
  ASSERT_TRUE(kept.ok());
  EXPECT_FALSE(*kept.value) << "the other account's refresh token is not kept";

  w.env.set("ORUVELIA_GOOGLE_CLIENT_ID", "");
  EXPECT_FALSE(w.engine->get<GoogleCalendarAuth>().configured());
  const int opened = w.browserOpened;
  result = awaitTask(w.engine->get<GoogleCalendarAuth>().connect());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(GoogleCalendarAuth::errorMessage(*result.error), QStringLiteral("未配置 Google 登录，暂不能连接 Google 日历"));
  EXPECT_EQ(w.browserOpened, opened);
}

TEST(GoogleSignInFlow, AnExpiredTokenIsRenewedAndARevokedGrantAsksForReauthorisation) {
  GoogleWorld w;
  w.signIn();
  w.google.expireAccessTokens();
  const GoogleResult<QList<DisplayNameItem>> listed = awaitTask(w.client().listCalendars(kCalendar));
  ASSERT_TRUE(listed.ok()) << listed.error->toString().toStdString();
  EXPECT_EQ(w.google.tokenRequests(QStringLiteral("refresh_token")), 1) << "the 401 dropped the token, one renewal";
  w.google.expireAccessTokens();
  w.google.revokeGrants();
  const GoogleResult<QList<DisplayNameItem>> refused = awaitTask(w.client().listCalendars(kCalendar));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(GoogleCalendarAuth::errorMessage(*refused.error),
            QStringLiteral("Google 日历权限需要重新确认，请在该账号菜单中重新授权"));
}

TEST(GoogleCalendarList, RolesColoursDeletedEntriesAndPages) {
  GoogleWorld w;
  w.signIn();
  w.google.calendarPageSize = 2;
  w.google.addCalendar({.id = QStringLiteral("team@group.calendar.google.com"), .summary = QStringLiteral(" 团队 "),
                        .summaryOverride = QStringLiteral("我的团队"), .accessRole = QStringLiteral("reader"),
                        .backgroundColor = QStringLiteral("#abc")});
  w.google.addCalendar({.id = QStringLiteral("old@group.calendar.google.com"), .summary = QStringLiteral("旧"), .deleted = true});
  w.google.addCalendar({.id = QStringLiteral("legacy@group.calendar.google.com"), .summary = QStringLiteral("旧式"),
                        .accessRole = QStringLiteral("writer"), .backgroundColor = QStringLiteral("#FF8000")});
  CalendarAccount account;
  account.calendars = {CalendarCategory(QStringLiteral("g1|/caldav/v2/legacy%40group.calendar.google.com/events"), kAccount,
                                        QStringLiteral("旧式"))};
  const GoogleResult<QList<DisplayNameItem>> listed = awaitTask(w.client().listCalendars(kCalendar, account));
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value->size(), 3);
  const DisplayNameItem& team = (*listed.value)[1];
  EXPECT_EQ(team.displayName, QStringLiteral("我的团队"));
  EXPECT_FALSE(team.isWritable);
  EXPECT_FALSE(team.color) << "three digits are no colour";
  EXPECT_EQ(team.href, QStringLiteral("google:team%40group.calendar.google.com"));
  const DisplayNameItem& legacy = (*listed.value)[2];
  EXPECT_EQ(legacy.href, QStringLiteral("/caldav/v2/legacy%40group.calendar.google.com/events")) << "a known legacy id stays";
  EXPECT_TRUE(legacy.isWritable);
  EXPECT_EQ(legacy.color, 0xFFFF8000u);
}

TEST(GoogleEventPull, ASecondPullSendsTheTokenAndAppliesNothing) {
  GoogleWorld w;
  w.addAccount();
  w.signIn();
  w.google.putEvent(kCalendar, allDay("evone1", QStringLiteral("一"), "2025-05-01", "2025-05-02"));
  w.google.putEvent(kCalendar, allDay("evtwo1", QStringLiteral("二"), "2025-05-02", "2025-05-03"));
  ASSERT_TRUE(w.pull());
  EXPECT_EQ(w.titles(), (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
  const CalendarCategory stored = *w.accounts().getCategory(kCategory, kAccount);
  ASSERT_TRUE(stored.googleSyncToken);
  ASSERT_TRUE(stored.googleDefaultReminders);
  EXPECT_EQ(stored.googleDefaultReminders->size(), 1);
  for (const auto& e : w.events().getEventsByCategoryId(kCategory)) EXPECT_TRUE(e->googleSyncedRecurrenceFingerprint());

  drainEvents(100);
  QSignalSpy changes(&w.events(), &EventManager::itemsChanged);
  ASSERT_TRUE(w.pull());
  drainEvents(50);
  EXPECT_EQ(changes.count(), 0) << "nothing changed on the server, nothing written";
  const QList<EmuRequest> listings = w.listings();
  ASSERT_EQ(listings.size(), 2);
  EXPECT_EQ(listings[1].queryValue(QStringLiteral("syncToken")), *stored.googleSyncToken);

  // A changed event comes incrementally and updates in place.
  Json renamed = *w.google.event(kCalendar, QStringLiteral("evone1"));
  renamed["summary"] = "一（改）";
  w.google.putEvent(kCalendar, renamed);
  const QString localId = w.byRemote(QStringLiteral("evone1"))->id;
  ASSERT_TRUE(w.pull());
  EXPECT_EQ(w.byRemote(QStringLiteral("evone1"))->title, QStringLiteral("一（改）"));
  EXPECT_EQ(w.byRemote(QStringLiteral("evone1"))->id, localId);
}

TEST(GoogleEventPull, AnExpiredTokenListsWholeAndRemovesWhatVanishedButNothingLocal) {
  GoogleWorld w;
  w.addAccount();
  w.signIn();
  w.google.putEvent(kCalendar, allDay("evkeep1", QStringLiteral("留"), "2025-05-01", "2025-05-02"));
  w.google.putEvent(kCalendar, allDay("evgone1", QStringLiteral("去"), "2025-05-02", "2025-05-03"));
  ASSERT_TRUE(w.pull());
  // A local event not written to Google yet (no remote id) is never touched by a pull.
  auto draft = std::make_shared<CalendarEvent>();
  draft->title = QStringLiteral("本地草稿");
  draft->categoryId = kCategory;
  draft->start = DateTime::local(2025, 5, 3);
  draft->end = DateTime::local(2025, 5, 3);
  draft->allDay = true;
  bool added = false;
  w.events().addEvent(draft, [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));

  w.google.eraseEvent(kCalendar, QStringLiteral("evgone1"));
  w.google.invalidateSyncTokens();
  ASSERT_TRUE(w.pull());
  EXPECT_EQ(w.titles(), (QStringList{QStringLiteral("本地草稿"), QStringLiteral("留")}));
  const QList<EmuRequest> listings = w.listings();
  ASSERT_EQ(listings.size(), 3) << "the full listing, the refused token, the full listing again";
  EXPECT_FALSE(listings[1].queryValue(QStringLiteral("syncToken")).isEmpty());
  EXPECT_TRUE(listings[2].queryValue(QStringLiteral("syncToken")).isEmpty());
}

TEST(GoogleEventPull, ACancelledOccurrenceIsExcludedFromItsSeries) {
  GoogleWorld w;
  w.addAccount();
  w.signIn();
  Json series = allDay("evweekly1", QStringLiteral("周一例会"), "2025-05-05", "2025-05-06");
  series["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;BYDAY=MO"});
  w.google.putEvent(kCalendar, series);
  ASSERT_TRUE(w.pull());
  ASSERT_TRUE(w.byRemote(QStringLiteral("evweekly1")));
  EXPECT_FALSE(w.byRemote(QStringLiteral("evweekly1"))->exDates);

  Json cancelled = allDay("evweekly1_20250512", QStringLiteral("周一例会"), "2025-05-12", "2025-05-13");
  cancelled["recurringEventId"] = "evweekly1";
  cancelled["originalStartTime"] = {{"date", "2025-05-12"}};
  cancelled["status"] = "cancelled";
  w.google.putEvent(kCalendar, cancelled);
  Json moved = allDay("evweekly1_20250519", QStringLiteral("周一例会（改到周二）"), "2025-05-20", "2025-05-21");
  moved["recurringEventId"] = "evweekly1";
  moved["originalStartTime"] = {{"date", "2025-05-19"}};
  w.google.putEvent(kCalendar, moved);
  ASSERT_TRUE(w.pull());
  const EventPtr master = w.byRemote(QStringLiteral("evweekly1"));
  ASSERT_TRUE(master && master->exDates);
  QStringList days;
  for (const DateTime& d : *master->exDates) days << d.toIso8601().left(10);
  days.sort();
  EXPECT_EQ(days, (QStringList{"2025-05-12", "2025-05-19"}));
  EXPECT_FALSE(w.byRemote(QStringLiteral("evweekly1_20250512"))) << "no event for a cancelled occurrence";
  const EventPtr instance = w.byRemote(QStringLiteral("evweekly1_20250519"));
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance->recurrenceIdDate(), DateTime::local(2025, 5, 19));
  // The change set held series items: the client listed the calendar whole.
  EXPECT_TRUE(w.listings().last().queryValue(QStringLiteral("syncToken")).isEmpty());
}

TEST(GoogleEventPull, NewDefaultRemindersReapplyTheEventsThatUseThem) {
  GoogleWorld w;
  w.addAccount();
  w.signIn();
  w.google.putEvent(kCalendar, allDay("evdefault1", QStringLiteral("默认"), "2025-05-01", "2025-05-02"));
  Json own = allDay("evown1", QStringLiteral("自带"), "2025-05-02", "2025-05-03");
  own["reminders"] = {{"useDefault", false}, {"overrides", Json::array({Json{{"method", "popup"}, {"minutes", 5}}})}};
  w.google.putEvent(kCalendar, own);
  ASSERT_TRUE(w.pull());
  drainEvents(100);

  w.google.calendar(kCalendar)->defaultReminders = {Json{{"method", "popup"}, {"minutes", 30}}};
  QStringList changed;
  QObject::connect(&w.engine->get<StoreChanges>(), &StoreChanges::changed, &w.events(), [&changed](const StoreChange& c) {
    if (c.store == StoreKind::events) changed += c.ids;
  });
  ASSERT_TRUE(w.pull());
  ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
  EXPECT_TRUE(changed.contains(w.byRemote(QStringLiteral("evdefault1"))->id));
  EXPECT_FALSE(changed.contains(w.byRemote(QStringLiteral("evown1"))->id));
  const CalendarCategory stored = *w.accounts().getCategory(kCategory, kAccount);
  ASSERT_TRUE(stored.googleDefaultReminders && stored.googleDefaultReminders->size() == 1);
  EXPECT_EQ(stored.googleDefaultReminders->first().trigger.offset, std::chrono::minutes(30));
}

// The calendar's default reminders reach the desktop: the app's own scheduler
// plans a pulled event that uses them by them, and new defaults of the
// calendar move its notification at the next pull.
TEST(GoogleEventPull, AnEventThatUsesTheDefaultsRemindsByThemAndFollowsTheirChange) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  FakeDesktop desktop;
  ASSERT_TRUE(desktop.ok());
  GoogleWorld w;
  const auto center = desktop.center(QStringLiteral("app"), [&w] { return w.clock->nowMillis(); });
  w.engine->get<EventStorePorts>().notifications.reset();  // the app's own, as start-up makes it
  auto& notifications = w.engine->get<NotificationManager>();
  notifications.setCenter(center);
  notifications.routing.rootReady = [] { return true; };
  bool ready = false;
  notifications.init([&] { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  w.addAccount();
  w.signIn();
  Json meeting{{"id", "evmeeting1"},
               {"summary", "例会"},
               {"start", {{"dateTime", "2025-05-02T10:00:00+08:00"}}},
               {"end", {{"dateTime", "2025-05-02T11:00:00+08:00"}}},
               {"reminders", {{"useDefault", true}}}};
  w.google.putEvent(kCalendar, meeting);
  ASSERT_TRUE(w.pull());
  const DateTime start = DateTime::utc(2025, 5, 2, 2);
  const auto firesAt = [&center] {
    QList<qint64> out;
    for (const LocalNotification& n : center->pendingRequests()) out << n.fireAtMillis;
    return out;
  };
  EXPECT_TRUE(waitUntil([&] { return firesAt() == QList<qint64>{start.addMinutes(-10).millisecondsSinceEpoch()}; }))
      << "the calendar's 10 minutes before";

  w.google.calendar(kCalendar)->defaultReminders = {Json{{"method", "popup"}, {"minutes", 30}}};
  ASSERT_TRUE(w.pull());
  EXPECT_TRUE(waitUntil([&] { return firesAt() == QList<qint64>{start.addMinutes(-30).millisecondsSinceEpoch()}; }))
      << "the calendar's new 30 minutes before";
}

// A listing whose body is cut off is a failure, tried again and in the end
// reported, never read as an empty answer: the calendar keeps its events.
TEST(GoogleEventPull, ACutListingIsAFailureAndKeepsTheEvents) {
  GoogleWorld w;
  w.addAccount();
  w.signIn();
  w.google.putEvent(kCalendar, allDay("evkeep1", QStringLiteral("留着"), "2025-05-01", "2025-05-02"));
  ASSERT_TRUE(w.pull());
  ASSERT_EQ(w.titles(), (QStringList{QStringLiteral("留着")}));
  w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/calendars/"), .method = "GET", .cut = true,
                   .count = GoogleCalendarClient::maxAttempts});
  EXPECT_FALSE(w.pull(true));
  EXPECT_EQ(w.titles(), (QStringList{QStringLiteral("留着")}));
  // A cut once, then the whole answer: the retry reads it.
  w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/calendars/"), .method = "GET", .cut = true, .count = 1});
  EXPECT_TRUE(w.pull(true));
  EXPECT_EQ(w.titles(), (QStringList{QStringLiteral("留着")}));
}

// An item without an id fails the pull: nothing of the page is applied and the
// calendar keeps no token, so the next pull reads it whole again.
TEST(GoogleEventPull, AnItemWithoutIdFailsThePullAndAppliesNothing) {
  GoogleWorld w;
  w.addAccount();
  w.signIn();
  w.google.putEvent(kCalendar, allDay("evfine1", QStringLiteral("好"), "2025-05-01", "2025-05-02"));
  w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/calendars/"), .method = "GET", .status = 200,
                   .body = json::dumpBytes(Json{{"items", Json::array({Json{{"summary", "无 id"}},
                                                                        *w.google.event(kCalendar, QStringLiteral("evfine1"))})},
                                                {"nextSyncToken", "sync-1"}})});
  EXPECT_FALSE(w.pull());
  EXPECT_TRUE(w.titles().isEmpty());
  // The service answers whole again: the next pull applies the page.
  ASSERT_TRUE(w.pull());
  EXPECT_EQ(w.titles(), (QStringList{QStringLiteral("好")}));
}

TEST(GoogleAccountRefresh, NewCalendarsJoinTheAccountAndEveryCalendarIsPulled) {
  GoogleWorld w;
  w.addAccount();
  w.signIn();
  w.google.putEvent(kCalendar, allDay("evmine1", QStringLiteral("我的"), "2025-05-01", "2025-05-02"));
  const QString team = QStringLiteral("team@group.calendar.google.com");
  w.google.addCalendar({.id = team, .summary = QStringLiteral("团队"), .accessRole = QStringLiteral("reader")});
  w.google.putEvent(team, allDay("evteam1", QStringLiteral("团建"), "2025-05-03", "2025-05-04"));
  const CalendarAccount account = *w.accounts().getAccount(kAccount);
  std::optional<bool> done;
  auto run = [&]() -> QCoro::Task<> {
    QCoro::Task<CalendarRefreshOutcome> t = CalendarGooglePull::refreshAccount(*w.engine, w.events(), account, false, {});
    done = !(co_await t).has_value();
  };
  (void)run();
  ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, 30000));
  EXPECT_TRUE(*done) << "the refresh reports no failure";
  const QString teamCategory = QStringLiteral("g1|google:team%40group.calendar.google.com");
  const auto added = w.accounts().getCategory(teamCategory, kAccount);
  ASSERT_TRUE(added) << "the new calendar joins the account";
  EXPECT_FALSE(added->isWritable);
  ASSERT_TRUE(waitUntil([&] { return w.events().getEventsByCategoryId(teamCategory).size() == 1; }, 30000));
  EXPECT_EQ(w.events().getEventsByCategoryId(teamCategory).first()->title, QStringLiteral("团建"));
  EXPECT_EQ(w.titles(), (QStringList{QStringLiteral("我的")}));
}

TEST(GoogleEventWrites, CreateIsIdempotentUpdateChecksTheEtagAndDeleteCountsGoneAsDone) {
  GoogleWorld w;
  w.signIn();
  CalendarEvent e;
  e.id = QStringLiteral("local-1");
  e.categoryId = kCategory;
  e.title = QStringLiteral("新建");
  e.start = DateTime::local(2025, 5, 1, 10);
  e.end = DateTime::local(2025, 5, 1, 11);
  e.startTimezone = QStringLiteral("Asia/Shanghai");
  const GoogleResult<Json> created = awaitTask(w.client().insertEvent(kCalendar, kCategory, e));
  ASSERT_TRUE(created.ok()) << created.error->toString().toStdString();
  const QString id = QString::fromStdString((*created.value)["id"].get<std::string>());
  EXPECT_EQ(id, GoogleCalendarClient::clientEventId(QStringLiteral("google:ada%40example.com"), e.id));
  // The same local event created again (a lost reply, a retry): the same Google event.
  const GoogleResult<Json> again = awaitTask(w.client().insertEvent(kCalendar, kCategory, e));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again.value)["id"], (*created.value)["id"]);
  EXPECT_EQ(w.google.events(kCalendar).size(), 1);

  e.remoteId = id;
  e.setEtag(QString::fromStdString((*created.value)["etag"].get<std::string>()));
  e.title = QStringLiteral("改名");
  e.setGoogleSyncedRecurrenceFingerprint(GoogleEventMapper::recurrenceFingerprint(e));
  Json server = *w.google.event(kCalendar, id);
  server["attendees"] = Json::array({Json{{"email", "bob@example.com"}}});
  w.google.putEvent(kCalendar, server);  // changed on the server meanwhile: a new etag
  const GoogleResult<Json> stale = awaitTask(w.client().updateEvent(kCalendar, kCategory, e));
  ASSERT_FALSE(stale.ok());
  ASSERT_TRUE(stale.error->api);
  EXPECT_EQ(stale.error->api->statusCode, 412);

  e.setEtag(QString::fromStdString(w.google.event(kCalendar, id)->at("etag").get<std::string>()));
  const GoogleResult<Json> updated = awaitTask(w.client().updateEvent(kCalendar, kCategory, e));
  ASSERT_TRUE(updated.ok()) << updated.error->toString().toStdString();
  EXPECT_EQ((*updated.value)["summary"], "改名");
  EXPECT_EQ((*updated.value)["attendees"].size(), 1u) << "members the app does not know are sent back";

  e.setEtag(QString::fromStdString((*updated.value)["etag"].get<std::string>()));
  EXPECT_TRUE(awaitTask(w.client().deleteEvent(kCalendar, kCategory, e)).ok());
  EXPECT_TRUE(awaitTask(w.client().deleteEvent(kCalendar, kCategory, e)).ok()) << "410: gone already";
}

// A create whose answer never comes within the request's whole bound (here
// shortened) is confirmed by reading the event back by its own id: Google did
// create it. One that Google never created stays a failure of that read.
TEST(GoogleEventWrites, ACreateThatOutlastsItsBoundIsReadBack) {
  GoogleWorld w;
  w.signIn();
  w.client().requestDeadlineMs = 1500;
  CalendarEvent e;
  e.id = QStringLiteral("local-late");
  e.categoryId = kCategory;
  e.title = QStringLiteral("迟到的回复");
  e.start = DateTime::local(2025, 5, 2, 10);
  e.end = DateTime::local(2025, 5, 2, 11);
  e.startTimezone = QStringLiteral("Asia/Shanghai");
  w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/calendars/"), .method = "POST", .stall = true,
                   .apply = true});
  const GoogleResult<Json> created = awaitTask(w.client().insertEvent(kCalendar, kCategory, e));
  ASSERT_TRUE(created.ok()) << created.error->toString().toStdString();
  EXPECT_EQ(QString::fromStdString((*created.value)["id"].get<std::string>()),
            GoogleCalendarClient::clientEventId(QStringLiteral("google:ada%40example.com"), e.id));
  EXPECT_EQ(w.google.events(kCalendar).size(), 1);

  e.id = QStringLiteral("local-never");
  w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/calendars/"), .method = "POST", .stall = true});
  const GoogleResult<Json> lost = awaitTask(w.client().insertEvent(kCalendar, kCategory, e));
  ASSERT_FALSE(lost.ok());
  ASSERT_TRUE(lost.error->api);
  EXPECT_EQ(lost.error->api->statusCode, 404);
  EXPECT_EQ(lost.error->api->operation, QStringLiteral("确认 Google 日程创建结果"));
}

TEST(GoogleEventWrites, ThrottlingIsWaitedOutAndAServerFailureReachesTheCaller) {
  GoogleWorld w;
  w.signIn();
  w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/users/me/calendarList"), .status = 429, .retryAfter = "0",
                   .count = 2});
  const GoogleResult<QList<DisplayNameItem>> listed = awaitTask(w.client().listCalendars(kCalendar));
  ASSERT_TRUE(listed.ok());
  w.google.script({.pathPrefix = QStringLiteral("/calendar/v3/users/me/calendarList"), .status = 503, .retryAfter = "0",
                   .count = 4});
  const GoogleResult<QList<DisplayNameItem>> failed = awaitTask(w.client().listCalendars(kCalendar));
  ASSERT_FALSE(failed.ok());
  ASSERT_TRUE(failed.error->api);
  EXPECT_EQ(failed.error->api->statusCode, 503);
  EXPECT_EQ(GoogleCalendarAuth::errorMessage(*failed.error), QStringLiteral("读取 Google 日历列表 失败 (503, backendError)"));
  const GoogleResult<net::HttpResponse> outside = awaitTask(w.client().transferRequest(
      kCalendar, "GET", QUrl(QStringLiteral("https://elsewhere.example/calendar/v3/x")), std::nullopt, std::nullopt, {}));
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error->message, QStringLiteral("无效的 Google 日历请求地址"));
}

// A local edit of a Google calendar reaches it through the sync queue: created
// under the app's own id, updated under its etag, deleted.
TEST(GoogleEventWrites, TheSyncQueueWritesALocalEventBack) {
  using namespace event_write_back_steps;
  GoogleWorld w;
  w.addAccount();
  w.signIn();
  ASSERT_TRUE(startQueue(*w.engine));
  CalendarEventFields f;
  f.id = QStringLiteral("local-2");
  f.categoryId = kCategory;
  f.title = QStringLiteral("写回");
  f.start = DateTime::local(2025, 5, 2, 10);
  f.end = DateTime::local(2025, 5, 2, 11);
  f.startTimezone = QStringLiteral("Asia/Shanghai");
  saveAndQueue(*w.engine, CalendarEvent(f), SyncOperationType::create);
  ASSERT_TRUE(queueDrained(*w.engine));
  CalendarEvent created = storedEvent(*w.engine, f.id);
  const QString id = GoogleCalendarClient::clientEventId(QStringLiteral("google:ada%40example.com"), f.id);
  EXPECT_EQ(QString(created.remoteId), id);
  EXPECT_FALSE(created.icsUid().isEmpty());
  EXPECT_FALSE(created.etag().isEmpty());
  EXPECT_TRUE(created.googleSyncedRecurrenceFingerprint());
  ASSERT_TRUE(w.google.event(kCalendar, id));

  created.title = QStringLiteral("写回改名");
  saveAndQueue(*w.engine, created, SyncOperationType::update);
  ASSERT_TRUE(queueDrained(*w.engine));
  EXPECT_EQ(w.google.event(kCalendar, id)->at("summary"), "写回改名");
  EXPECT_EQ(storedEvent(*w.engine, f.id).etag(),
            QString::fromStdString(w.google.event(kCalendar, id)->at("etag").get<std::string>()));

  saveAndQueue(*w.engine, storedEvent(*w.engine, f.id), SyncOperationType::remove);
  ASSERT_TRUE(queueDrained(*w.engine));
  const std::optional<Json> gone = w.google.event(kCalendar, id);
  EXPECT_TRUE(!gone || gone->value("status", std::string()) == "cancelled");
}

}  // namespace google_sync_test
