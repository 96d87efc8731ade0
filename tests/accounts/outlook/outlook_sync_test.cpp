// Outlook accounts against the loopback stand-in of the Microsoft identity
// platform and Graph: the sign-in page's redirect, shared token refreshes, the
// calendar list, the calendar-view delta pull and the writes.

#include "sync/event_write_back_steps.h"
#include "wiring/event_write_back_install.h"
#include "accounts/ui/account_menu_actions.h"
#include "accounts/ui/select_account_list_widget.h"
#include "accounts/calendar_refresh_outcome.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/outlook/calendar_outlook_pull.h"
#include "calendar/event/event_manager.h"
#include "accounts/outlook/outlook_client.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "net/http_client.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"

#include "calendar/event/event_store_fakes.h"
#include "support/await_task.h"
#include "support/environment_scope.h"
#include "support/event_loop.h"
#include "support/graph_peer.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace outlook_sync_test {

const QString kAccount = QStringLiteral("o1");
const QString kGraphCalendar = QStringLiteral("AQMkCal=");
const QString kCategory = QStringLiteral("o1|AQMkCal=");


Json graphSingle(const QString& id, const QString& subject, const QString& start, const QString& end) {
  return Json{{"id", id.toStdString()}, {"type", "singleInstance"}, {"subject", subject.toStdString()},
              {"start", {{"dateTime", start.toStdString()}, {"timeZone", "UTC"}}},
              {"end", {{"dateTime", end.toStdString()}, {"timeZone", "UTC"}}}};
}

struct OutlookWorld {
  QTemporaryDir dir;
  GraphPeer graph;
  EnvironmentScope env;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2025, 3, 15, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine;

  OutlookWorld() {
    env.set("ORUVELIA_MICROSOFT_LOGIN_BASE_URL", graph.baseUrl().toUtf8());
    env.set("ORUVELIA_GRAPH_API_BASE_URL", graph.baseUrl().toUtf8());
    env.set("ORUVELIA_OUTLOOK_CLIENT_ID", graph.clientId.toUtf8());
    engine = openCalendarAccountsEngine(dir.path(), prefs, clock, fakes);
    graph.addCalendar({.id = kGraphCalendar, .name = QStringLiteral("日历")});
  }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  OutlookClient& client() { return engine->get<OutlookClient>(); }
  std::shared_ptr<const CalendarAccount> account() { return accounts().getAccount(kAccount); }

  void addAccount() {
    const auto [access, refresh] = graph.issueTokens();
    CalendarAccount a;
    a.id = kAccount;
    a.type = CalendarAccountType::outlook;
    a.displayName = graph.mailbox;
    a.email = graph.mailbox;
    a.accessToken = access;
    a.refreshToken = refresh;
    a.calendars = {CalendarCategory(kCategory, kAccount, QStringLiteral("日历"))};
    bool done = false;
    accounts().addAccount(a, [&](const QString&) { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
  }
  bool pull() {
    return awaitTask(CalendarOutlookPull::handleOutlookListEvent(*engine, events(), *accounts().getCategory(kCategory, kAccount),
                                                                 account(), {}));
  }
  // The sign-in page as a user who signs straight in: it follows the identity
  // stand-in's redirect, whose mailbox is `graph.mailbox`.
  void signInAtOnce() {
    client().authPage = [this](const QUrl& url, std::function<bool(const QUrl&)> navigation, std::function<void()>) {
      net::HttpRequest page;
      page.url = url;
      engine->get<net::HttpClient>().send(page, nullptr, [navigation](net::HttpResponse answer) {
        navigation(QUrl(QString::fromUtf8(answer.header("Location"))));
      });
    };
  }
  EventPtr byRemote(const QString& id) { return events().getEventByRemoteIdInCategory(id, kCategory); }
  QStringList titles() {
    QStringList out;
    for (const auto& e : events().getEventsByCategoryId(kCategory)) out << e->title;
    out.sort();
    return out;
  }
  EventPtr addLocal(const QString& title, const QString& remoteId, const DateTime& start) {
    auto e = std::make_shared<CalendarEvent>();
    e->title = title;
    e->categoryId = kCategory;
    e->remoteId = remoteId;
    e->start = start;
    e->end = start + std::chrono::hours(1);
    bool added = false;
    events().addEvent(e, [&](const QString&) { added = true; });
    EXPECT_TRUE(waitUntil([&] { return added; }));
    return e;
  }
  QList<EmuRequest> deltaRequests() {
    QList<EmuRequest> out;
    for (const EmuRequest& r : graph.graphRequests())
      if (r.path.endsWith(QLatin1String("/calendarView/delta"))) out << r;
    return out;
  }
};

TEST(OutlookSignIn, TheRedirectCarriesTheCodeOnlyWithItsOwnState) {
  OutlookWorld w;
  OutlookClient& client = w.client();
  const OutlookClient::AuthAttempt attempt = client.newAuthAttempt();
  EXPECT_TRUE(attempt.url.toString().contains(QStringLiteral("code_challenge_method=S256")));
  EXPECT_FALSE(attempt.state.isEmpty());
  const QString redirect = client.redirectUri();
  EXPECT_FALSE(client.authCodeFromNavigation(QUrl(QStringLiteral("https://elsewhere.example/?x=") + redirect), attempt.state));
  EXPECT_EQ(client.authCodeFromNavigation(QUrl(redirect + QStringLiteral("?code=abc&state=") + attempt.state), attempt.state),
            QStringLiteral("abc"));
  EXPECT_EQ(client.authCodeFromNavigation(QUrl(redirect + QStringLiteral("?code=abc&state=forged")), attempt.state), QString());
  EXPECT_EQ(client.authCodeFromNavigation(QUrl(redirect + QStringLiteral("?state=") + attempt.state), attempt.state), QString());

  // The page as a browser would run it: the consent page redirects, the page's callback takes the code.
  client.authPage = [&w](const QUrl& url, std::function<bool(const QUrl&)> navigation, std::function<void()>) {
    net::HttpRequest page;
    page.url = url;
    w.engine->get<net::HttpClient>().send(page, nullptr, [navigation](net::HttpResponse answer) {
      navigation(QUrl(QString::fromUtf8(answer.header("Location"))));
    });
  };
  const std::optional<std::pair<QString, QString>> code = awaitTask(client.openAuth());
  ASSERT_TRUE(code && !code->first.isEmpty());
  const std::optional<OutlookTokenPair> pair = awaitTask(client.requestToken(code->first, code->second));
  ASSERT_TRUE(pair) << "the verifier of this sign-in redeems its code";
  EXPECT_FALSE(awaitTask(client.requestToken(code->first, code->second))) << "a code serves once";
  EXPECT_FALSE(awaitTask(client.requestToken(QString(), QString())));
}

// The chooser's Outlook item on the stand-in: signed in, then the first pull
// either lists the calendar (success) or is refused by Graph (the account stays,
// and the toast says the sync did not complete).
TEST(OutlookSignIn, TheChooserTellsAFailedFirstPullFromASuccess) {
  for (const bool refused : {false, true}) {
    OutlookWorld w;
    Engine& engine = *w.engine;
    w.client().authPage = [&w, refused](const QUrl& url, std::function<bool(const QUrl&)> navigation,
                                        std::function<void()>) {
      net::HttpRequest page;
      page.url = url;
      w.engine->get<net::HttpClient>().send(page, nullptr, [&w, refused, navigation](net::HttpResponse answer) {
        w.graph.refuseEveryToken = refused;  // after the sign-in, before the first pull
        navigation(QUrl(QString::fromUtf8(answer.header("Location"))));
      });
    };
    QWidget window;
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SelectAccountListWidget::show(engine, &window, w.events(), false);
    SelectAccountListWidget* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = window.findChild<SelectAccountListWidget*>()) != nullptr; }));
    QTest::mouseClick(screen->item(QStringLiteral("Outlook")), Qt::LeftButton);
    const QString expected = refused ? QStringLiteral("Outlook 已关联，日历同步未完成，请稍后重试") : QStringLiteral("Outlook授权成功");
    const auto toast = [&] { return engine.get<AdaptiveOperationFeedback>().currentMessage(); };
    EXPECT_TRUE(waitUntil([&] { return toast() == expected; }, 30000)) << refused << " " << toast().toStdString();
    int outlookAccounts = 0;
    for (const CalendarAccount& a : w.accounts().accounts()) outlookAccounts += a.type == CalendarAccountType::outlook;
    EXPECT_EQ(outlookAccounts, 1) << "the account stays either way";
    for (const CalendarAccount& a : w.accounts().accounts())
      if (a.type == CalendarAccountType::outlook && !refused)
        EXPECT_EQ(a.email.value_or(QString()), QStringLiteral("ada@outlook.example")) << "the mailbox the service names";
  }
}

TEST(OutlookSignIn, ReauthorisingWithAnotherMailboxIsRefused) {
  OutlookWorld w;
  w.addAccount();
  w.signInAtOnce();
  const QString before = *w.account()->accessToken;
  w.graph.mailbox = QStringLiteral("bob@outlook.example");
  const OutlookReauthorization other = awaitTask(w.client().reauthorize(w.account()));
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(*other.error, QStringLiteral("请使用原来的 Outlook 账号授权"));
  EXPECT_EQ(*w.account()->accessToken, before);
  w.graph.mailbox = QStringLiteral("ADA@outlook.example");
  const OutlookReauthorization same = awaitTask(w.client().reauthorize(w.account()));
  ASSERT_TRUE(same.ok()) << same.error->toStdString();
  EXPECT_NE(*w.account()->accessToken, before);
}

// An account stored without its mailbox learns it at the next sign-in.
TEST(OutlookSignIn, ReauthorisingAnAccountWithoutAMailboxStoresTheOneTheServiceNames) {
  OutlookWorld w;
  w.addAccount();
  CalendarAccount unnamed = *w.account();
  unnamed.email = QString();
  bool stored = false;
  w.accounts().updateAccount(unnamed, [&](const QString&) { stored = true; });
  ASSERT_TRUE(waitUntil([&] { return stored; }));
  w.signInAtOnce();
  const OutlookReauthorization done = awaitTask(w.client().reauthorize(w.account()));
  ASSERT_TRUE(done.ok()) << done.error->toStdString();
  EXPECT_EQ(w.account()->email.value_or(QString()), QStringLiteral("ada@outlook.example"));
}

// The sidebar's "重新授权" takes the client's road: a sign-in with another
// mailbox is refused, the account keeps its tokens and no listing merges the
// other mailbox's calendars; the account's own mailbox renews the tokens.
TEST(OutlookSignIn, SidebarReauthorisationWithAnotherMailboxIsRefused) {
  OutlookWorld w;
  w.addAccount();
  w.signInAtOnce();
  w.graph.addCalendar({.id = QStringLiteral("BobCal="), .name = QStringLiteral("Bob 的日历")});
  QWidget window;
  window.resize(600, 400);
  window.show();
  const auto toast = [&] { return w.engine->get<AdaptiveOperationFeedback>().currentMessage(); };
  const QString before = *w.account()->accessToken;
  const qsizetype listingsBefore = w.graph.graphRequests().size();

  w.graph.mailbox = QStringLiteral("bob@outlook.example");
  AccountMenuActions::reauthorize(*w.engine, &window, w.events(), *w.account());
  ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }, 30000));
  EXPECT_EQ(toast(), QStringLiteral("请使用原来的 Outlook 账号授权"));
  EXPECT_EQ(*w.account()->accessToken, before);
  EXPECT_EQ(w.account()->calendars.size(), 1);
  for (const EmuRequest& r : w.graph.graphRequests().mid(listingsBefore))
    EXPECT_FALSE(r.path.endsWith(QLatin1String("/calendars"))) << "a listing with the other mailbox's token";

  w.engine->get<AdaptiveOperationFeedback>().dismiss();
  w.graph.mailbox = QStringLiteral("ADA@outlook.example");
  AccountMenuActions::reauthorize(*w.engine, &window, w.events(), *w.account());
  ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }, 30000));
  EXPECT_EQ(toast(), QStringLiteral("Outlook授权已更新"));
  EXPECT_NE(*w.account()->accessToken, before);
}

TEST(OutlookTokens, ThreeRefusedCallsShareOneRefreshAndTheRotatedTokenIsStored) {
  OutlookWorld w;
  w.addAccount();
  w.graph.expireAccessTokens();
  std::vector<std::optional<OutlookResult<QList<OutlookCalendarItem>>>> answers(3);
  // Parameters, not captures: a coroutine keeps its parameters, while a lambda's
  // captures go with the lambda.
  for (auto& slot : answers)
    [](OutlookWorld* world, std::optional<OutlookResult<QList<OutlookCalendarItem>>>* out) -> QCoro::Task<> {
      QCoro::Task<OutlookResult<QList<OutlookCalendarItem>>> t = world->client().fetchCalendars(world->account());
      *out = co_await t;
    }(&w, &slot);
  ASSERT_TRUE(waitUntil([&] { return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); }); }));
  for (const auto& a : answers) {
    ASSERT_TRUE(a->ok()) << a->error->toStdString();
    ASSERT_EQ(a->value->size(), 1);
    EXPECT_EQ(a->value->first().color, 0xFFFF8000u);
  }
  EXPECT_EQ(w.graph.tokenRequests(QStringLiteral("refresh_token")), 1);
  EXPECT_EQ(w.account()->refreshToken, w.graph.lastRefreshTokenIssued()) << "the rotated refresh token is the account's";
  const AccountCredentials stored = awaitTask(w.accounts().credentials(kAccount));
  EXPECT_EQ(stored.refreshToken, w.graph.lastRefreshTokenIssued());

  w.graph.refuseEveryToken = true;
  const OutlookResult<QList<OutlookCalendarItem>> refused = awaitTask(w.client().fetchCalendars(w.account()));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(*refused.error, QStringLiteral("Outlook 授权仍被拒绝，请重新授权"));
  EXPECT_EQ(w.graph.tokenRequests(QStringLiteral("refresh_token")), 2) << "one refresh, then the give-up";
}

TEST(OutlookPull, TheSnapshotSweepsOnlyTheWindowAndTheDeltaResumes) {
  OutlookWorld w;
  w.addAccount();
  w.graph.putEvent(kGraphCalendar, graphSingle("E1", "周会", "2025-03-20T01:00:00", "2025-03-20T02:00:00"));
  w.graph.putEvent(kGraphCalendar, graphSingle("E2", "复盘", "2025-04-02T06:00:00", "2025-04-02T07:00:00"));
  w.addLocal(QStringLiteral("已删除"), QStringLiteral("GONE"), DateTime::utc(2025, 3, 18, 1));
  w.addLocal(QStringLiteral("窗口之前"), QStringLiteral("OLD"), DateTime::utc(2023, 5, 1, 1));
  w.addLocal(QStringLiteral("未上传"), QString(), DateTime::utc(2025, 3, 19, 1));
  ASSERT_TRUE(w.pull());
  EXPECT_EQ(w.titles(), (QStringList{QStringLiteral("周会"), QStringLiteral("复盘"), QStringLiteral("未上传"), QStringLiteral("窗口之前")}));
  const auto category = w.accounts().getCategory(kCategory, kAccount);
  ASSERT_TRUE(category->ctag && category->ctag->startsWith(QStringLiteral("tavuri-view|2024-3-2026-4|")));

  drainEvents(100);
  int writes = 0;
  QObject::connect(&w.engine->get<StoreChanges>(), &StoreChanges::changed, &w.events(), [&writes](const StoreChange& c) {
    if (c.store == StoreKind::events) ++writes;
  });
  ASSERT_TRUE(w.pull());
  drainEvents(50);
  EXPECT_EQ(writes, 0) << "an unchanged delta writes nothing";
  const QList<EmuRequest> deltas = w.deltaRequests();
  ASSERT_EQ(deltas.size(), 2);
  EXPECT_TRUE(deltas[1].target.contains("deltatoken")) << "the second reading follows the stored link";

  Json renamed = *w.graph.event(kGraphCalendar, QStringLiteral("E1"));
  renamed["subject"] = "周会（改）";
  w.graph.putEvent(kGraphCalendar, renamed);
  w.graph.removeEvent(kGraphCalendar, QStringLiteral("E2"));
  ASSERT_TRUE(w.pull());
  EXPECT_EQ(w.byRemote(QStringLiteral("E1"))->title, QStringLiteral("周会（改）"));
  EXPECT_FALSE(w.byRemote(QStringLiteral("E2")));
}

TEST(OutlookPull, AnExpiredLinkAndANewMonthReadTheWindowAgain) {
  OutlookWorld w;
  w.addAccount();
  w.graph.putEvent(kGraphCalendar, graphSingle("E1", "周会", "2025-03-20T01:00:00", "2025-03-20T02:00:00"));
  ASSERT_TRUE(w.pull());
  w.graph.expireDeltaLinks();
  ASSERT_TRUE(w.pull());
  QList<EmuRequest> deltas = w.deltaRequests();
  ASSERT_EQ(deltas.size(), 3) << "snapshot, the refused link, snapshot";
  EXPECT_FALSE(deltas[2].target.contains("deltatoken"));
  EXPECT_EQ(w.byRemote(QStringLiteral("E1"))->title, QStringLiteral("周会"));

  w.clock->setMicros(DateTime::utc(2025, 4, 1, 0, 0, 1).microsecondsSinceEpoch());
  ASSERT_TRUE(w.pull());
  deltas = w.deltaRequests();
  EXPECT_FALSE(deltas.last().target.contains("deltatoken")) << "a new month starts with a snapshot";
  EXPECT_TRUE(w.accounts().getCategory(kCategory, kAccount)->ctag->startsWith(QStringLiteral("tavuri-view|2024-4-2026-5|")));
}

TEST(OutlookPull, ASeriesComesWholeWithTwentyFiveExceptionsOverThreePages) {
  OutlookWorld w;
  w.addAccount();
  Json master = graphSingle("M1", "晨会", "2025-03-01T01:00:00", "2025-03-01T01:30:00");
  master["type"] = "seriesMaster";
  master["recurrence"] = {{"pattern", {{"type", "daily"}, {"interval", 1}}}, {"range", {{"type", "noEnd"}}}};
  w.graph.putEvent(kGraphCalendar, master);
  for (int i = 1; i <= 25; ++i) {
    const QString day = QStringLiteral("2025-04-%1").arg(i, 2, 10, QLatin1Char('0'));
    Json x = graphSingle(QStringLiteral("M1-x%1").arg(i), QStringLiteral("晨会（改）"), day + QStringLiteral("T02:00:00"),
                         day + QStringLiteral("T02:30:00"));
    x["type"] = "exception";
    x["seriesMasterId"] = "M1";
    x["occurrenceId"] = "OID.M1." + day.toStdString();
    w.graph.putEvent(kGraphCalendar, x);
  }
  w.graph.occurrencesInDelta = true;
  ASSERT_TRUE(w.pull());
  const EventPtr local = w.byRemote(QStringLiteral("M1"));
  ASSERT_TRUE(local && local->recurrence && local->exDates);
  EXPECT_EQ(local->exDates->size(), 25);
  int exceptions = 0;
  for (const auto& e : w.events().getEventsByCategoryId(kCategory)) exceptions += e->recurrenceId().isEmpty() ? 0 : 1;
  EXPECT_EQ(exceptions, 25);
  EXPECT_EQ(w.graph.requestCount(QStringLiteral("/exceptionOccurrences")), 2) << "the master's two further pages";
  EXPECT_EQ(w.graph.requestCount(QStringLiteral("/$batch")), 3) << "25 exceptions in batches of 10, 10 and 5";
}

// A delta with an exception the pull cannot read applies nothing of its
// series (the master would drop that date while the changed occurrence is
// not there) and keeps the cursor, so the next pull reads it again; the rest
// of the delta lands.
TEST(OutlookPull, AnUnreadableExceptionHoldsBackItsSeriesAndTheCursor) {
  OutlookWorld w;
  w.addAccount();
  Json master = graphSingle("M1", "晨会", "2025-03-01T01:00:00", "2025-03-01T01:30:00");
  master["type"] = "seriesMaster";
  master["recurrence"] = {{"pattern", {{"type", "daily"}, {"interval", 1}}}, {"range", {{"type", "noEnd"}}}};
  w.graph.putEvent(kGraphCalendar, master);
  const auto exception = [](int day, const char* subject) {
    const QString date = QStringLiteral("2025-03-%1").arg(day, 2, 10, QLatin1Char('0'));
    Json x = graphSingle(QStringLiteral("M1-x%1").arg(day), QString::fromUtf8(subject), date + QStringLiteral("T02:00:00"),
                         date + QStringLiteral("T02:30:00"));
    x["type"] = "exception";
    x["seriesMasterId"] = "M1";
    x["occurrenceId"] = "OID.M1." + date.toStdString();
    return x;
  };
  w.graph.putEvent(kGraphCalendar, exception(20, "晨会（改）"));
  w.graph.putEvent(kGraphCalendar, graphSingle("E1", "周会", "2025-03-21T01:00:00", "2025-03-21T02:00:00"));
  w.graph.occurrencesInDelta = true;
  ASSERT_TRUE(w.pull());
  ASSERT_TRUE(w.byRemote(QStringLiteral("M1")) && w.byRemote(QStringLiteral("M1-x20")));
  ASSERT_EQ(w.byRemote(QStringLiteral("M1"))->exDates->size(), 1);
  const QString cursor = w.accounts().getCategory(kCategory, kAccount)->ctag.value_or(QString());

  // The server renames the series, changes another occurrence in a form the
  // pull cannot read (no end), and renames the single event.
  master["subject"] = "晨会（新）";
  w.graph.putEvent(kGraphCalendar, master);
  Json unreadable = exception(22, "晨会（再改）");
  unreadable.erase("end");
  w.graph.putEvent(kGraphCalendar, unreadable);
  Json renamed = graphSingle("E1", "周会（改）", "2025-03-21T01:00:00", "2025-03-21T02:00:00");
  w.graph.putEvent(kGraphCalendar, renamed);
  ASSERT_TRUE(w.pull());
  const EventPtr series = w.byRemote(QStringLiteral("M1"));
  ASSERT_TRUE(series);
  EXPECT_EQ(series->title, QStringLiteral("晨会")) << "nothing of the series";
  EXPECT_EQ(series->exDates->size(), 1) << "the 22nd is not dropped from the series";
  EXPECT_TRUE(w.byRemote(QStringLiteral("M1-x20")));
  EXPECT_EQ(w.byRemote(QStringLiteral("E1"))->title, QStringLiteral("周会（改）")) << "the rest of the delta lands";
  EXPECT_EQ(w.accounts().getCategory(kCategory, kAccount)->ctag.value_or(QString()), cursor) << "the cursor stays";

  // Once the occurrence reads, the next pull from the same cursor takes the series whole.
  w.graph.putEvent(kGraphCalendar, exception(22, "晨会（再改）"));
  ASSERT_TRUE(w.pull());
  EXPECT_EQ(w.byRemote(QStringLiteral("M1"))->title, QStringLiteral("晨会（新）"));
  EXPECT_EQ(w.byRemote(QStringLiteral("M1"))->exDates->size(), 2);
  ASSERT_TRUE(w.byRemote(QStringLiteral("M1-x22")));
  EXPECT_EQ(w.byRemote(QStringLiteral("M1-x22"))->title, QStringLiteral("晨会（再改）"));
  EXPECT_NE(w.accounts().getCategory(kCategory, kAccount)->ctag.value_or(QString()), cursor);
}

// The reminder view that gives an all-day event's reminder its trigger is
// part of the reading: when its answer is cut the pull fails (and keeps its
// cursor) instead of storing the event with a trigger it could not read.
TEST(OutlookPull, ACutReminderViewFailsThePull) {
  OutlookWorld w;
  w.addAccount();
  Json allDay = graphSingle("D1", "生日", "2025-03-20T00:00:00", "2025-03-21T00:00:00");
  allDay["isAllDay"] = true;
  allDay["isReminderOn"] = true;
  allDay["reminderMinutesBeforeStart"] = 900;
  w.graph.putEvent(kGraphCalendar, allDay);
  w.graph.script({.method = "GET", .pathPart = QStringLiteral("/reminderView"), .cut = true});
  EXPECT_FALSE(w.pull());
  EXPECT_FALSE(w.byRemote(QStringLiteral("D1")));
  EXPECT_TRUE(w.accounts().getCategory(kCategory, kAccount)->ctag.value_or(QString()).isEmpty()) << "no cursor";
  ASSERT_TRUE(w.pull());
  EXPECT_TRUE(w.byRemote(QStringLiteral("D1")));
}

// The reading client sends a 503 again after 500 ms, as its own fixed steps
// say, whatever wait the answer asks for: that wait is the back-off's above
// it. A Retry-After past the reading's deadline therefore still gets the
// event on the resend.
TEST(OutlookReads, ADetail503IsSentAgainAfterItsFixedStepWhateverItsRetryAfter) {
  OutlookWorld w;
  w.addAccount();
  w.graph.putEvent(kGraphCalendar, graphSingle("E1", "体检", "2025-03-20T01:00:00", "2025-03-20T02:00:00"));
  w.graph.script({.method = "GET", .pathPart = QStringLiteral("/events/E1"), .status = 503, .count = 1, .retryAfter = "30"});
  const std::optional<Json> detail =
      awaitTask(w.client().fetchEventDetail(w.account(), kGraphCalendar, QStringLiteral("E1"), QDeadlineTimer(10'000)));
  ASSERT_TRUE(detail);
  EXPECT_EQ((*detail)["subject"], "体检");
  int sent = 0;
  for (const EmuRequest& r : w.graph.graphRequests())
    if (r.path.endsWith(QLatin1String("/events/E1"))) ++sent;
  EXPECT_EQ(sent, 2);
}

TEST(OutlookWrites, CreateUpdateAndADeleteOfWhatIsGone) {
  OutlookWorld w;
  w.addAccount();
  const Json body{{"subject", "新建"}, {"start", {{"dateTime", "2025-03-20T01:00:00"}, {"timeZone", "UTC"}}},
                  {"end", {{"dateTime", "2025-03-20T02:00:00"}, {"timeZone", "UTC"}}}};
  const OutlookWriteResult created = awaitTask(w.client().createEvent(w.account(), kGraphCalendar, body));
  ASSERT_TRUE(created.event) << created.error->toStdString();
  const QString id = QString::fromStdString((*created.event)["id"].get<std::string>());
  const OutlookWriteResult updated =
      awaitTask(w.client().updateEvent(w.account(), kGraphCalendar, id, Json{{"subject", "改名"}}));
  ASSERT_TRUE(updated.event);
  EXPECT_EQ((*updated.event)["subject"], "改名");
  EXPECT_NE((*updated.event)["changeKey"], (*created.event)["changeKey"]);
  const OutlookWriteResult missing = awaitTask(w.client().updateEvent(w.account(), kGraphCalendar, QStringLiteral("nope"), Json{{"subject", "x"}}));
  ASSERT_TRUE(missing.error);
  EXPECT_TRUE(missing.error->startsWith(QStringLiteral("Outlook接口错误: 404 "))) << missing.error->toStdString();
  EXPECT_TRUE(awaitTask(w.client().deleteEvent(w.account(), id)).deleted);
  EXPECT_TRUE(awaitTask(w.client().deleteEvent(w.account(), id)).deleted) << "404: gone already";
  const OutlookResult<net::HttpResponse> outside = awaitTask(w.client().transferRequest(
      w.account(), "GET", QUrl(w.graph.baseUrl() + QStringLiteral("/beta/me/events")), std::nullopt, std::nullopt, {}));
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(*outside.error, QStringLiteral("无效的 Outlook 请求地址"));
}

// A local edit of an Outlook calendar reaches it through the sync queue:
// created, updated by its Graph id, deleted.
TEST(OutlookWrites, TheSyncQueueWritesALocalEventBack) {
  using namespace event_write_back_steps;
  OutlookWorld w;
  installEventWriteBack(*w.engine);
  w.addAccount();
  ASSERT_TRUE(startQueue(*w.engine));
  CalendarEventFields f;
  f.id = QStringLiteral("local-3");
  f.categoryId = kCategory;
  f.title = QStringLiteral("写回");
  f.start = DateTime::local(2025, 3, 20, 10);
  f.end = DateTime::local(2025, 3, 20, 11);
  f.startTimezone = QStringLiteral("Asia/Shanghai");
  saveAndQueue(*w.engine, CalendarEvent(f), SyncOperationType::create);
  ASSERT_TRUE(queueDrained(*w.engine));
  CalendarEvent created = storedEvent(*w.engine, f.id);
  const QString id = QString(created.remoteId);
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(created.icsUid(), id);
  EXPECT_FALSE(created.etag().isEmpty()) << "the change key";
  ASSERT_TRUE(w.graph.event(kGraphCalendar, id));
  EXPECT_EQ(w.graph.event(kGraphCalendar, id)->at("subject"), "写回");

  created.title = QStringLiteral("写回改名");
  saveAndQueue(*w.engine, created, SyncOperationType::update);
  ASSERT_TRUE(queueDrained(*w.engine));
  EXPECT_EQ(w.graph.event(kGraphCalendar, id)->at("subject"), "写回改名");
  EXPECT_NE(storedEvent(*w.engine, f.id).etag(), created.etag());

  saveAndQueue(*w.engine, storedEvent(*w.engine, f.id), SyncOperationType::remove);
  ASSERT_TRUE(queueDrained(*w.engine));
  EXPECT_FALSE(w.graph.event(kGraphCalendar, id));
}

}  // namespace outlook_sync_test
