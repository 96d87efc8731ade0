// A CalDAV calendar on a real Radicale and Xandikos, seen through a proxy that spoils
// answers, loses nothing: a create whose answer was lost ends as one event
// (locally and on the server); an empty listing does not wipe a calendar
// with synced events until it comes twice in a row over a collection that
// changed since those events were pulled and not in between, and a calendar
// so emptied is listed in full again next time; a
// calendar whose resources could not all be fetched keeps its old tag and is
// fetched again; a write-back refused as a conflict waits for the user, who
// keeps either version; an update whose answer was lost is no conflict.

#include "caldav_world.h"

#include "support/caldav/faulting_dav_proxy.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/engine/sync_status_panel_model.h"
#include "sync/error_codes.h"
#include "sync/ui/sync_status_panel.h"
#include "sync/ui/conflict_from_the_popup.h"
#include "sync/ui/version_conflict_dialog.h"

#include "common/ui/common_dialog.h"
#include "common/ui/ov_anchored_popover.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ui_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include "sync/event_write_back_steps.h"

namespace caldav_pull_safety_test {

using namespace caldav_world;
using namespace event_write_back_steps;
using Fault = FaultingDavProxy::Fault;

struct SafetyWorld {
  CalDavWorld w;
  std::optional<FaultingDavProxy> proxy;
  std::optional<CalendarCategory> calendar;
  QString collection;

  // `seed`: resources put on the server before the first refresh.
  explicit SafetyWorld(const QStringList& seed = {}, CalDavPeer::Kind kind = CalDavPeer::Kind::radicale) : w(kind) {
    if (!w.ok()) return;
    collection = w.home() + QStringLiteral("cal/");
    EXPECT_EQ(w.makeCalendar(collection, QStringLiteral("日历")), 201);
    for (const QString& uid : seed) EXPECT_EQ(put(uid), 201);
    proxy.emplace(QUrl(w.root()));
    CalendarAccount account = w.account();
    account.url = account.serverUrl = proxy->baseUrl();
    w.addAndRefresh(account);
    calendar = w.calendarNamed(account.id, QStringLiteral("日历"));
  }
  int put(const QString& uid) {
    return w.put(collection + uid + QStringLiteral(".ics"),
                 vcalendar({vevent(uid, "事件 " + uid, "20260401T010000Z", "20260401T020000Z")}));
  }
  QList<EventPtr> local() { return w.events().getEventsByCategoryId(calendar->id); }
  QString storedCtag() { return w.accounts().getCategory(calendar->id)->ctag.value_or(QString()); }
  void refresh() { w.refresh(QStringLiteral("caldav-1")); }
  SyncQueueManager& sync() { return w.engine->get<SyncQueueManager>(); }
  // Waits until the first queued change has been tried and failed.
  bool firstEntryFailed() {
    return waitUntil([&] {
      const auto items = sync().queueItems();
      return !items.isEmpty() && items.first()->errorMessage && !items.first()->isProcessing;
    }, 60000);
  }
  // Another client changes the event of `uid` on the server, and the user
  // here: the local edit, queued.
  CalendarEvent editOnBothSides(const QString& uid) {
    const int changed = w.put(collection + uid + ".ics",
                              vcalendar({vevent(uid, "别人改的", "20260401T010000Z", "20260401T020000Z")}));
    EXPECT_TRUE(changed == 201 || changed == 204) << changed;
    CalendarEvent mine = *local().first();
    mine.title = QStringLiteral("我的修改");
    saveAndQueue(*w.engine, mine, SyncOperationType::update);
    return mine;
  }
};

#define REQUIRE_WORLD(t)                                           \
  ASSERT_TRUE((t).w.ok()) << (t).w.peer->problem().toStdString(); \
  ASSERT_TRUE((t).calendar) << "the calendar was not listed through the proxy"

TEST(CalDavPullSafety, ACreateWhoseAnswerWasLostEndsAsOneEvent) {
  for (const CalDavPeer::Kind kind : {CalDavPeer::Kind::radicale, CalDavPeer::Kind::xandikos}) {
    SCOPED_TRACE(kind == CalDavPeer::Kind::radicale ? "radicale" : "xandikos");
    SafetyWorld t({}, kind);
    REQUIRE_WORLD(t);
    ASSERT_TRUE(startQueue(*t.w.engine));
    t.proxy->fault = [](const ScriptedDavServer::Request& r) { return Fault{.drop = r.method == "PUT"}; };
    CalendarEventFields f;
    f.id = QStringLiteral("lost-1");
    f.title = QStringLiteral("丢了回复");
    f.categoryId = t.calendar->id;
    f.start = DateTime::utc(2026, 4, 2, 1);
    f.end = DateTime::utc(2026, 4, 2, 2);
    saveAndQueue(*t.w.engine, CalendarEvent(f), SyncOperationType::create);
    ASSERT_TRUE(t.firstEntryFailed());
    EXPECT_EQ(t.w.resourcesOf(t.collection).size(), 1) << "the server applied the PUT";
    t.proxy->fault = nullptr;

    // A refresh before the retry finds the server's copy: the same event, not a second one.
    CalendarCategory stale = *t.w.accounts().getCategory(t.calendar->id);
    stale.ctag = QStringLiteral("stale");
    ASSERT_TRUE(t.w.accounts().updateCategory(stale));
    t.refresh();
    ASSERT_EQ(t.local().size(), 1);

    // The retry meets 412, reads the resource back and takes it over.
    t.sync().retrySingleEntry(t.sync().queueItems().first());
    ASSERT_TRUE(queueDrained(*t.w.engine));
    ASSERT_EQ(t.w.resourcesOf(t.collection).size(), 1);
    const EventPtr mine = t.w.events().getEvent("lost-1");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->syncStatus, SyncStatus::synced);
    EXPECT_EQ(QString(mine->remoteId), t.collection + "lost-1.ics");
    const net::HttpResponse onServer = t.w.raw("GET", t.collection + "lost-1.ics");
    EXPECT_EQ(QString::fromUtf8(onServer.header("etag")).trimmed(), mine->etag());
    EXPECT_TRUE(onServer.bodyText().contains("SUMMARY:丢了回复"));

    stale = *t.w.accounts().getCategory(t.calendar->id);
    stale.ctag = QStringLiteral("stale");
    ASSERT_TRUE(t.w.accounts().updateCategory(stale));
    t.refresh();
    EXPECT_EQ(t.local().size(), 1);
  }
}

// The calendars are listed but none of their events: the refresh fails and
// says why, as a failed listing of the calendars does; one calendar listed
// among two is a refresh that went through.
TEST(CalDavPullSafety, ARefreshWhoseEventListingsAllFailedIsAFailureWithItsReason) {
  SafetyWorld t({QStringLiteral("e1")});
  REQUIRE_WORLD(t);
  const QString second = t.w.home() + QStringLiteral("second/");
  ASSERT_EQ(t.w.makeCalendar(second, QStringLiteral("第二")), 201);
  t.refresh();
  ASSERT_TRUE(t.w.calendarNamed(QStringLiteral("caldav-1"), QStringLiteral("第二")));
  struct Case {
    const char* name;
    Fault fault;
    bool onlyTheFirstCalendar;
    std::optional<QString> told;
  } cases[] = {
      {"every listing answered 503", Fault{.status = 503}, false,
       QStringLiteral("日历服务器暂时无法返回日程（HTTP 503），请稍后重试。")},
      {"every listing refused 403", Fault{.status = 403}, false,
       QStringLiteral("日历服务器拒绝访问日程（HTTP 403），请检查账号授权或日历权限。")},
      {"every listing without an answer", Fault{.drop = true}, false,
       QStringLiteral("暂时无法读取日程，网络连接中断、超时或安全连接未建立，请稍后重试。")},
      {"one calendar of two listed", Fault{.status = 503}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    t.proxy->fault = [&](const ScriptedDavServer::Request& r) {
      const bool listing = r.method == "REPORT";
      const bool chosen = !c.onlyTheFirstCalendar || QString::fromUtf8(r.path).startsWith(t.collection);
      return listing && chosen ? c.fault : Fault{};
    };
    const auto outcome = finish(t.w.engine->get<CalendarAccountRefresh>().listCalendars(QStringLiteral("caldav-1"), true));
    ASSERT_TRUE(outcome) << c.name;
    EXPECT_EQ(outcome->has_value(), c.told.has_value()) << c.name;
    if (*outcome && c.told) EXPECT_EQ((*outcome)->userMessage, *c.told) << c.name;
    EXPECT_EQ(t.local().size(), 1) << c.name << ": a failed listing removed events";
  }
}

TEST(CalDavPullSafety, AnEmptyListingEmptiesACalendarOnlyTheSecondTimeInARow) {
  for (const CalDavPeer::Kind kind : {CalDavPeer::Kind::radicale, CalDavPeer::Kind::xandikos}) {
    SCOPED_TRACE(kind == CalDavPeer::Kind::radicale ? "radicale" : "xandikos");
    SafetyWorld t({QStringLiteral("e1"), QStringLiteral("e2")}, kind);
    REQUIRE_WORLD(t);
    ASSERT_EQ(t.local().size(), 2);
    for (const QString& href : t.w.resourcesOf(t.collection)) {
        const int status = t.w.raw("DELETE", href).status;
        EXPECT_TRUE(status == 200 || status == 204) << status;
      }
    t.refresh();
    EXPECT_EQ(t.local().size(), 2) << "one empty listing removes nothing";
    t.refresh();
    EXPECT_EQ(t.local().size(), 0) << "the second one in a row does";
  }
}

// A server that refuses sync-collection and answers every calendar-query with
// an empty multistatus, as a failing server or proxy may, twice in a row: the
// collection's own tag says nothing changed, so the calendar keeps showing its
// events, as the views read them.
TEST(CalDavPullSafety, TwoEmptyListingsInARowThenANormalOneBringEveryEventBack) {
  struct Case {
    const char* name;
    bool changedBetween;  // another client adds an event between the two empty answers
    int afterSecond;
  };
  for (const Case& c : {Case{"unchanged", false, 3}, Case{"changed between", true, 3}}) {
    SCOPED_TRACE(c.name);
    SafetyWorld t({QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")});
    REQUIRE_WORLD(t);
    ASSERT_EQ(t.local().size(), 3);
    const auto shown = [&] {
      int n = 0;
      for (const auto& item : t.w.events().getEventsInRange(DateTime::local(2026, 3, 30), DateTime::local(2026, 4, 3)))
        n += item->categoryId == t.calendar->id ? 1 : 0;
      return n;
    };
    ASSERT_EQ(shown(), 3);
    t.proxy->fault = [](const ScriptedDavServer::Request& r) {
      if (r.method != "REPORT") return Fault{};
      if (r.body.contains("sync-collection")) return Fault{.status = 403};
      if (r.body.contains("calendar-query"))
        return Fault{.status = 207, .body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"/>"};
      return Fault{};
    };
    t.w.refresh(QStringLiteral("caldav-1"), true);
    EXPECT_EQ(t.local().size(), 3) << "one empty listing removes nothing";
    EXPECT_EQ(shown(), 3);
    if (c.changedBetween) ASSERT_EQ(t.put(QStringLiteral("e4")), 201);
    t.w.refresh(QStringLiteral("caldav-1"), true);
    EXPECT_EQ(t.local().size(), c.afterSecond);
    EXPECT_EQ(shown(), c.afterSecond) << "the calendar on screen shows what the refusal kept";
    t.proxy->fault = nullptr;
    t.refresh();
    QStringList titles;
    for (const EventPtr& e : t.local()) titles << e->title;
    titles.sort();
    QStringList expected{"事件 e1", "事件 e2", "事件 e3"};
    if (c.changedBetween) expected << "事件 e4";
    EXPECT_EQ(titles, expected) << "a normal listing brings every event back";
    EXPECT_FALSE(t.w.accounts().getCategory(t.calendar->id)->calDavSyncToken.value_or(QString()).isEmpty());
  }
}

TEST(CalDavPullSafety, ACalendarWhoseResourcesWereNotAllFetchedKeepsItsTag) {
  for (const CalDavPeer::Kind kind : {CalDavPeer::Kind::radicale, CalDavPeer::Kind::xandikos}) {
    SCOPED_TRACE(kind == CalDavPeer::Kind::radicale ? "radicale" : "xandikos");
    SafetyWorld t({QStringLiteral("e1")}, kind);
    REQUIRE_WORLD(t);
    ASSERT_EQ(t.local().size(), 1);
    const QString before = t.storedCtag();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_EQ(t.put(QStringLiteral("e2")), 201);
    t.proxy->fault = [](const ScriptedDavServer::Request& r) {
      return Fault{.status = r.method == "REPORT" && r.body.contains("calendar-multiget") ? 503 : 0};
    };
    t.refresh();
    EXPECT_EQ(t.local().size(), 1);
    EXPECT_EQ(t.storedCtag(), before) << "the tag stays while a resource is missing";
    t.proxy->fault = nullptr;
    t.refresh();
    EXPECT_EQ(t.local().size(), 2) << "the next refresh fetches what was missing";
    EXPECT_NE(t.storedCtag(), before);
  }
}

TEST(CalDavPullSafety, AnUpdateOverAServerChangeStopsAsAConflictAndKeepsBothVersions) {
  for (const CalDavPeer::Kind kind : {CalDavPeer::Kind::radicale, CalDavPeer::Kind::xandikos}) {
    SCOPED_TRACE(kind == CalDavPeer::Kind::radicale ? "radicale" : "xandikos");
    SafetyWorld t({QStringLiteral("c1")}, kind);
    REQUIRE_WORLD(t);
    ASSERT_TRUE(startQueue(*t.w.engine));
    ASSERT_EQ(t.local().size(), 1);
    const CalendarEvent mine = t.editOnBothSides(QStringLiteral("c1"));
    ASSERT_TRUE(t.firstEntryFailed());
    const SyncQueueEntryPtr entry = t.sync().queueItems().first();
    EXPECT_TRUE(entry->errorMessage->startsWith("冲突")) << entry->errorMessage->toStdString();
    EXPECT_EQ(entry->errorCode, errCodeWriteConflict);
    EXPECT_FALSE(entry->nextRetryTime) << "a conflict is not retried on its own";
    EXPECT_EQ(t.proxy->count("PUT"), 0) << "nothing is written over the other version";
    EXPECT_EQ(t.proxy->count("GET", "c1.ics"), 1) << "the server's version is read";
    // A refresh keeps both: the local edit here, the other version on the server.
    CalendarCategory stale = *t.w.accounts().getCategory(t.calendar->id);
    stale.ctag = QStringLiteral("stale");
    ASSERT_TRUE(t.w.accounts().updateCategory(stale));
    t.refresh();
    EXPECT_EQ(t.w.events().getEvent(mine.id)->title, "我的修改");
    EXPECT_TRUE(t.w.raw("GET", t.collection + "c1.ics").bodyText().contains("别人改的"));
    EXPECT_EQ(t.sync().queueItems().size(), 1);
  }
}

// A conflict the user settles: the local version written over the server's
// copy or the server's copy taken here, each chosen in the dialog opened from
// the sync status popup, or the entry removed without a choice (which takes
// the server's copy, and keeps the entry while that copy cannot be read).
// Each way the app and the server end with one version, synced.
TEST(CalDavPullSafety, AConflictSettledEitherWayEndsWithAppAndServerEqual) {
  enum class Choice { keepLocal, keepServer, remove };
  for (const Choice choice : {Choice::keepLocal, Choice::keepServer, Choice::remove}) {
    SCOPED_TRACE(int(choice));
    SafetyWorld t({QStringLiteral("c1")});
    REQUIRE_WORLD(t);
    ASSERT_TRUE(startQueue(*t.w.engine));
    const CalendarEvent mine = t.editOnBothSides(QStringLiteral("c1"));
    ASSERT_TRUE(t.firstEntryFailed());
    const SyncQueueEntryPtr entry = t.sync().queueItems().first();
    ASSERT_TRUE(EventWriteConflicts::isConflict(*entry));
    EXPECT_TRUE(syncPanelRow(entry, DateTime::utc(2026, 3, 18, 9), SyncPanelLookups::of(*t.w.engine)).conflict) << "the panel offers the choice";

    QString expected = QStringLiteral("别人改的");
    if (choice == Choice::remove) {
      // Unreadable now: nothing is dropped, the local edit stays unsent.
      t.proxy->fault = [](const ScriptedDavServer::Request& r) { return Fault{.status = r.method == "GET" ? 503 : 0}; };
      t.w.engine->get<EventWriteConflicts>().removeQueueItem(entry);
      ASSERT_TRUE(waitUntil([&] { return !entry->errorMessage->startsWith("CalDAV"); }));
      EXPECT_EQ(t.sync().queueItems().size(), 1);
      EXPECT_EQ(t.w.events().getEvent(mine.id)->title, "我的修改");
      EXPECT_NE(t.w.events().getEvent(mine.id)->syncStatus, SyncStatus::synced);
      t.proxy->fault = nullptr;
      t.w.engine->get<EventWriteConflicts>().removeQueueItem(entry);
    } else {
      SyncButtonWindow on;
      ASSERT_TRUE(on.exposed());
      VersionConflictView* view = openConflictFromThePopup(*t.w.engine, on.window, on.anchor);
      ASSERT_TRUE(view);
      EXPECT_TRUE(view->localText()->text().startsWith("我的修改")) << view->localText()->text().toStdString();
      EXPECT_TRUE(view->serverText()->text().startsWith("别人改的")) << view->serverText()->text().toStdString();
      if (choice == Choice::keepLocal)
        saveScreenshot(view->window(), "sync/write_conflict", t.w.engine->get<ThemeProvider>().scheme().surface);
      QPointer<QWidget> dialog(view->window());
      QTest::mouseClick(choice == Choice::keepLocal ? view->keepLocalButton() : view->keepServerButton(), Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); })) << "the dialog closes once the choice is made";
      if (choice == Choice::keepLocal) expected = QStringLiteral("我的修改");
    }
    ASSERT_TRUE(queueDrained(*t.w.engine));
    const net::HttpResponse onServer = t.w.raw("GET", t.collection + "c1.ics");
    EXPECT_TRUE(onServer.bodyText().contains("SUMMARY:" + expected)) << onServer.bodyText().toStdString();
    EventPtr stored = t.w.events().getEvent(mine.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, expected);
    EXPECT_EQ(stored->syncStatus, SyncStatus::synced);
    EXPECT_EQ(stored->etag(), QString::fromUtf8(onServer.header("etag")).trimmed());
    // A refresh in full changes nothing: one version on both sides.
    t.w.refresh(QStringLiteral("caldav-1"), true);
    ASSERT_EQ(t.local().size(), 1);
    EXPECT_EQ(t.local().first()->title, expected);
    EXPECT_TRUE(t.sync().queueItems().isEmpty());
  }
}

// A server that answers a write 503 with Retry-After: the queue does not send
// the write again before the wait, and the write does not repeat inside it.
TEST(CalDavPullSafety, ABusyServersWaitIsKeptByTheQueue) {
  SafetyWorld t({QStringLiteral("b1")});
  REQUIRE_WORLD(t);
  ASSERT_TRUE(startQueue(*t.w.engine));
  t.proxy->fault = [](const ScriptedDavServer::Request& r) {
    return Fault{.status = r.method == "PUT" ? 503 : 0, .body = {}, .retryAfter = "600"};
  };
  CalendarEvent mine = *t.local().first();
  mine.title = QStringLiteral("忙");
  const DateTime sent = DateTime::now(t.w.engine->clock());
  saveAndQueue(*t.w.engine, mine, SyncOperationType::update);
  ASSERT_TRUE(t.firstEntryFailed());
  const SyncQueueEntryPtr entry = t.sync().queueItems().first();
  EXPECT_EQ(t.proxy->count("PUT"), 1) << "no repetition inside the wait";
  ASSERT_TRUE(entry->nextRetryTime);
  EXPECT_GE(entry->nextRetryTime->millisecondsSinceEpoch() - sent.millisecondsSinceEpoch(), 600000)
      << "not before the server's ten minutes";
  EXPECT_TRUE(entry->errorMessage->startsWith("CalDAV接口错误: 503")) << entry->errorMessage->toStdString();
}

// A server whose storage is full (507) is told as that, in words rather than
// its XML; a refusal of the write as such (403) waits for the user instead of
// coming back at 1, 5, 15 s… for ever; a server that now answers at another
// origin is told as moved, with its new address, both when the account is
// checked (its 编辑) and when it is refreshed.
TEST(CalDavPullSafety, AServersRefusalIsToldAsWhatItIs) {
  SafetyWorld t({QStringLiteral("f1")});
  REQUIRE_WORLD(t);
  ASSERT_TRUE(startQueue(*t.w.engine));
  struct Case {
    const char* what;
    int status;
    const char* message;
    bool retriedOnItsOwn;
  };
  const Case cases[] = {
      {"storage full", 507, "CalDAV服务器存储空间已满（507），请在服务器上腾出空间后重试", true},
      {"refused as such", 403, "该日历为只读或服务器不支持写操作", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = c.status;
    t.proxy->fault = [status](const ScriptedDavServer::Request& r) {
      return Fault{.status = r.method == "PUT" ? status : 0,
                   .body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:error xmlns:d=\"DAV:\"/>"};
    };
    CalendarEvent mine = *t.local().first();
    mine.title = QString::fromUtf8(c.what);
    saveAndQueue(*t.w.engine, mine, SyncOperationType::update);
    ASSERT_TRUE(t.firstEntryFailed());
    const SyncQueueEntryPtr entry = t.sync().queueItems().first();
    EXPECT_TRUE(entry->errorMessage->startsWith(QString::fromUtf8(c.message))) << entry->errorMessage->toStdString();
    EXPECT_EQ(entry->nextRetryTime.has_value(), c.retriedOnItsOwn);
    EXPECT_EQ(SyncQueueManager::canAutomaticallyRetry(*entry), c.retriedOnItsOwn);
    t.proxy->fault = nullptr;
    t.sync().retrySingleEntry(entry);
    ASSERT_TRUE(queueDrained(*t.w.engine));
    EXPECT_TRUE(t.w.raw("GET", t.collection + "f1.ics").bodyText().contains("SUMMARY:" + mine.title));
  }

  // Moved: every address of the old origin answers 301 to the new one.
  const QByteArray movedTo = "https://localhost:1/dav/";
  t.proxy->fault = [movedTo](const ScriptedDavServer::Request& r) {
    return Fault{.status = 301, .location = movedTo + r.path.mid(1)};
  };
  const QString told = QStringLiteral("日历服务器已迁移到 https://localhost:1/dav/");
  CalendarAccount form = t.w.account();
  form.url = form.serverUrl = t.proxy->baseUrl();
  const auto checked = finish(CalDavClient::validateConnection(*t.w.engine, form));
  ASSERT_TRUE(checked);
  ASSERT_TRUE(checked->errorMessage);
  EXPECT_TRUE(checked->errorMessage->startsWith(told)) << checked->errorMessage->toStdString();
  const auto refreshed = finish(t.w.engine->get<CalendarAccountRefresh>().listCalendars("caldav-1", true));
  ASSERT_TRUE(refreshed && *refreshed);
  EXPECT_TRUE((*refreshed)->userMessage.startsWith(told)) << (*refreshed)->userMessage.toStdString();
}

// The password changes on the server while changes are being sent: the first
// write refused (401) holds the account's other writes, which wait, neither
// sent nor failed, instead of each trying the old password again (a server
// that counts failed sign-ins would lock the user out). The account saved with
// the new password (its 编辑) sends them all.
TEST(CalDavPullSafety, APasswordChangedOnTheServerIsTriedOnceUntilTheAccountIsSaved) {
  const QStringList uids{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("a4"),
                         QStringLiteral("a5"), QStringLiteral("a6")};
  SafetyWorld t(uids);
  REQUIRE_WORLD(t);
  ASSERT_TRUE(startQueue(*t.w.engine));
  const QByteArray oldAuthorization = net::basicAuthorization(t.w.peer->user(), t.w.peer->password());
  const QString newPassword = QStringLiteral("changed-on-the-server-9");
  int puts = 0, refused = 0;
  t.proxy->fault = [&](const ScriptedDavServer::Request& r) {
    if (r.method != "PUT") return Fault{};
    // After the first change went through, the server's password changes.
    if (++puts == 2) EXPECT_TRUE(t.w.peer->setPassword(newPassword));
    if (puts >= 2 && r.header("authorization") == oldAuthorization) ++refused;
    return Fault{};
  };
  QList<EventPtr> events = t.local();
  ASSERT_EQ(events.size(), uids.size());
  for (const EventPtr& e : events) {
    CalendarEvent mine = *e;
    mine.title = QStringLiteral("改过 ") + e->title;
    saveAndQueue(*t.w.engine, mine, SyncOperationType::update);
  }
  ASSERT_TRUE(waitUntil([&] { return refused == 1 && !t.sync().loopRunning(); }));
  const QList<SyncQueueEntryPtr> waiting = t.sync().queueItems();
  ASSERT_EQ(waiting.size(), uids.size() - 1);
  int failed = 0;
  for (const SyncQueueEntryPtr& e : waiting)
    if (e->errorMessage && !e->errorMessage->isEmpty()) ++failed;
  EXPECT_EQ(failed, 1) << "the others wait, not failed";
  EXPECT_EQ(t.sync().queuedSyncStatus(), SyncStatusGlobal::failed) << "the refused one is shown; nothing is syncing";

  // Another edit of the account's events waits as well: the old password is not tried again.
  CalendarEvent again = *t.w.events().getEvent(events.first()->id);
  again.title = QStringLiteral("又改");
  saveAndQueue(*t.w.engine, again, SyncOperationType::update);
  ASSERT_TRUE(waitUntil([&] { return !t.sync().loopRunning(); }));
  EXPECT_EQ(refused, 1);

  // 编辑: the account saved with the new password; the waiting writes go.
  CalendarAccount edited = *t.w.accounts().getAccount("caldav-1");
  edited.password = newPassword;
  std::optional<QString> stored;
  t.w.accounts().updateAccount(edited, [&](const QString& error) { stored = error; });
  ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
  EXPECT_EQ(*stored, QString());
  ASSERT_TRUE(queueDrained(*t.w.engine));
  EXPECT_EQ(refused, 1) << "one refused request for the account in all";
  for (const EventPtr& e : events) {
    const QString title = e->id == events.first()->id ? QStringLiteral("又改") : QStringLiteral("改过 ") + e->title;
    EXPECT_TRUE(t.w.raw("GET", QString(t.w.events().getEvent(e->id)->remoteId)).bodyText().contains("SUMMARY:" + title))
        << title.toStdString();
  }
}

// The answer to an update is lost after the server stored it: the retry meets
// 412, finds its own version on the server and takes that version's tag.
TEST(CalDavPullSafety, AnUpdateWhoseAnswerWasLostEndsAsOneVersionWithoutAConflict) {
  SafetyWorld t({QStringLiteral("u1")});
  REQUIRE_WORLD(t);
  ASSERT_TRUE(startQueue(*t.w.engine));
  ASSERT_EQ(t.local().size(), 1);
  t.proxy->fault = [](const ScriptedDavServer::Request& r) { return Fault{.drop = r.method == "PUT"}; };
  CalendarEvent mine = *t.local().first();
  mine.title = QStringLiteral("回复丢了的修改");
  saveAndQueue(*t.w.engine, mine, SyncOperationType::update);
  ASSERT_TRUE(t.firstEntryFailed());
  ASSERT_TRUE(t.w.raw("GET", t.collection + "u1.ics").bodyText().contains("SUMMARY:回复丢了的修改"))
      << "the server stored the PUT";
  t.proxy->fault = nullptr;
  t.sync().retrySingleEntry(t.sync().queueItems().first());
  ASSERT_TRUE(queueDrained(*t.w.engine));
  const net::HttpResponse onServer = t.w.raw("GET", t.collection + "u1.ics");
  EventPtr stored = t.w.events().getEvent(mine.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->syncStatus, SyncStatus::synced);
  EXPECT_EQ(QString::fromUtf8(onServer.header("etag")).trimmed(), stored->etag());

  // Later edits go through as ever, and a refresh keeps the one version.
  mine = *stored;
  mine.title = QStringLiteral("再改一次");
  saveAndQueue(*t.w.engine, mine, SyncOperationType::update);
  ASSERT_TRUE(queueDrained(*t.w.engine));
  EXPECT_TRUE(t.w.raw("GET", t.collection + "u1.ics").bodyText().contains("SUMMARY:再改一次"));
  t.w.refresh(QStringLiteral("caldav-1"), true);
  ASSERT_EQ(t.local().size(), 1);
  EXPECT_EQ(t.local().first()->title, "再改一次");
  EXPECT_EQ(t.local().first()->syncStatus, SyncStatus::synced);
}

// With a sync token stored, a refresh of an unchanged calendar is one
// sync-collection report and nothing fetched; changes on the server arrive
// through the same report (a new resource fetched, a deleted one removed).
TEST(CalDavPullSafety, AnUnchangedCalendarCostsOneReportWithItsSyncToken) {
  for (const CalDavPeer::Kind kind : {CalDavPeer::Kind::radicale, CalDavPeer::Kind::xandikos}) {
    SCOPED_TRACE(kind == CalDavPeer::Kind::radicale ? "radicale" : "xandikos");
    SafetyWorld t({QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}, kind);
    REQUIRE_WORLD(t);
    ASSERT_EQ(t.local().size(), 3);
    EXPECT_FALSE(t.w.accounts().getCategory(t.calendar->id)->calDavSyncToken.value_or(QString()).isEmpty());
    const auto reports = [&t](const char* kindOfReport) {
      int n = 0;
      // Of this calendar only (Xandikos also has a calendar of its own).
      for (const ScriptedDavServer::Request& r : t.proxy->requests())
        if (r.method == "REPORT" && r.body.contains(kindOfReport) && r.path == t.collection.toUtf8()) ++n;
      return n;
    };
    const QList<EventPtr> before = t.local();
    const QString token = t.w.accounts().getCategory(t.calendar->id)->calDavSyncToken.value_or(QString());
    t.proxy->clear();
    t.w.refresh(QStringLiteral("caldav-1"), true);
    EXPECT_EQ(reports("sync-collection"), 1);
    EXPECT_EQ(reports("calendar-query"), 0);
    EXPECT_EQ(reports("calendar-multiget"), 0);
    // The report's text, blanks between the elements as the server is sent it.
    for (const ScriptedDavServer::Request& r : t.proxy->requests())
      if (r.method == "REPORT" && r.body.contains("sync-collection") && r.path == t.collection.toUtf8())
        EXPECT_EQ(QString::fromUtf8(r.body),
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><d:sync-collection xmlns:d=\"DAV:\">  "
                                 "<d:sync-token>") +
                      token.toHtmlEscaped() +
                      QStringLiteral("</d:sync-token>  <d:sync-level>1</d:sync-level>  <d:prop><d:getetag/></d:prop>"
                                     "</d:sync-collection>"));
    EXPECT_EQ(t.proxy->count("GET"), 0);
    const QList<EventPtr> after = t.local();
    ASSERT_EQ(after.size(), 3);
    for (qsizetype i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].get(), before[i].get()) << "no event was rewritten";

    ASSERT_EQ(t.put(QStringLiteral("t4")), 201);
    const int deleted = t.w.raw("DELETE", t.collection + "t1.ics").status;
    ASSERT_TRUE(deleted == 200 || deleted == 204) << deleted;
    t.proxy->clear();
    t.w.refresh(QStringLiteral("caldav-1"), true);
    EXPECT_EQ(reports("calendar-query"), 0);
    EXPECT_EQ(reports("calendar-multiget"), 1);
    QStringList titles;
    for (const EventPtr& e : t.local()) titles << e->title;
    titles.sort();
    EXPECT_EQ(titles, QStringList({"事件 t2", "事件 t3", "事件 t4"}));
  }
}

}  // namespace caldav_pull_safety_test
