// A CalDAV calendar on a real Radicale and Xandikos, seen through a proxy that spoils
// answers, loses nothing: a create whose answer was lost ends as one event
// (locally and on the server); an empty listing does not wipe a calendar
// with synced events until it comes twice in a row; a calendar whose
// resources could not all be fetched keeps its old tag and is fetched again;
// a write-back refused as a conflict waits for the user.

#include "caldav_world.h"

#include "support/caldav/faulting_dav_proxy.h"
#include "sync/error_codes.h"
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
    ASSERT_TRUE(waitUntil([&] {
      const auto items = t.sync().queueItems();
      return !items.isEmpty() && items.first()->errorMessage && !items.first()->isProcessing;
    }, 60000));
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
    // Someone else changes it on the server, and the user here.
    const int changed =
        t.w.put(t.collection + "c1.ics", vcalendar({vevent("c1", "别人改的", "20260401T010000Z", "20260401T020000Z")}));
    ASSERT_TRUE(changed == 201 || changed == 204) << changed;
    CalendarEvent mine = *t.local().first();
    mine.title = QStringLiteral("我的修改");
    saveAndQueue(*t.w.engine, mine, SyncOperationType::update);
    ASSERT_TRUE(waitUntil([&] {
      const auto items = t.sync().queueItems();
      return !items.isEmpty() && items.first()->errorMessage && !items.first()->isProcessing;
    }, 60000));
    const SyncQueueEntryPtr entry = t.sync().queueItems().first();
    EXPECT_TRUE(entry->errorMessage->startsWith("CalDAV接口错误: 412")) << entry->errorMessage->toStdString();
    EXPECT_EQ(entry->errorCode, errCodeWriteConflict);
    EXPECT_FALSE(entry->nextRetryTime) << "a conflict is not retried on its own";
    EXPECT_EQ(t.proxy->count("PUT"), 1);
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
    t.proxy->clear();
    t.w.refresh(QStringLiteral("caldav-1"), true);
    EXPECT_EQ(reports("sync-collection"), 1);
    EXPECT_EQ(reports("calendar-query"), 0);
    EXPECT_EQ(reports("calendar-multiget"), 0);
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
