// Moves between an app calendar and a CalDAV calendar on a real Radicale seen
// through a proxy that spoils its answers: a PUT applied whose answer is lost,
// an answer without its ETag, privileges narrowed to reading and writing
// content. The move ends with one copy or stops with the source as it was; a
// copy the server's reading would change is refused before the first write.

#include "../caldav/caldav_world.h"
#include "transfer_fixture.h"

#include "support/caldav/faulting_dav_proxy.h"

namespace event_transfer_dav_faults_test {

using namespace caldav_world;
using namespace transfer_fixture;
using Fault = FaultingDavProxy::Fault;

struct FaultWorld {
  CalDavWorld w;
  std::optional<FaultingDavProxy> proxy;
  std::optional<CalendarCategory> calendar;
  QString collection;
  FaultWorld() {
    if (!w.ok()) return;
    collection = w.home() + QStringLiteral("cal/");
    EXPECT_EQ(w.makeCalendar(collection, QStringLiteral("日历")), 201);
    proxy.emplace(QUrl(w.root()));
    CalendarAccount account = w.account();
    account.url = account.serverUrl = proxy->baseUrl();
    w.addAndRefresh(account);
    calendar = w.calendarNamed(account.id, QStringLiteral("日历"));
  }
  Engine& engine() { return *w.engine; }
  // A weekly series with a changed day, put on the server and pulled: its master.
  EventPtr seriesOnServer() {
    EXPECT_EQ(w.put(collection + QStringLiteral("weekly.ics"),
                    vcalendar({vevent("weekly", "周会", "20260302T020000Z", "20260302T030000Z", "RRULE:FREQ=WEEKLY;COUNT=5\r\n"),
                               vevent("weekly", "周会（改）", "20260310T020000Z", "20260310T030000Z",
                                      "RECURRENCE-ID:20260309T020000Z\r\n")})),
              201);
    w.refresh(QStringLiteral("caldav-1"), true);
    for (const EventPtr& e : w.events().getEventsByCategoryId(calendar->id))
      if (e->recurrenceId().isEmpty() && e->recurrence) return e;
    return nullptr;
  }
};

#define REQUIRE_WORLD(t)                                                         \
  ASSERT_TRUE((t).w.ok()) << (t).w.peer->problem().toStdString();               \
  ASSERT_TRUE((t).calendar) << "the calendar was not listed through the proxy"

TEST(EventTransferDavFaults, APutAppliedWhoseAnswerWasLostEndsWithOneResource) {
  struct Case {
    const char* name;
    bool retryReadMisses;  // the retry's first read of the copy answers 404: its PUT meets 412
    int retryPuts;
  };
  for (const Case& c : {Case{"the retry reads the copy", false, 0}, Case{"the retry's PUT meets the copy", true, 1}}) {
    SCOPED_TRACE(c.name);
    FaultWorld t;
    REQUIRE_WORLD(t);
    for (const CalendarEvent& e : appSeries()) store(t.engine(), e);
    const CalendarEvent source = *t.w.events().getEvent("series");
    CalendarEvent desired = source;
    desired.categoryId = t.calendar->id;
    t.proxy->fault = [](const ScriptedDavServer::Request& r) { return Fault{.drop = r.method == "PUT"}; };
    const Outcome lost = moveAndWait(t.engine(), source, desired, false);
    ASSERT_TRUE(lost.answered);
    ASSERT_TRUE(lost.result.stateError);
    EXPECT_EQ(t.w.resourcesOf(t.collection).size(), 1);  // the server has it
    EXPECT_TRUE(t.w.events().getEvent("series"));
    ASSERT_EQ(journalOf(t.engine()).size(), 1);
    const int putsBefore = t.proxy->count("PUT");  // the transport tries a PUT whose connection closed again

    int reads = 0;
    t.proxy->fault = [&reads, &c](const ScriptedDavServer::Request& r) {
      const bool copyRead = r.method == "GET" && r.path.endsWith(".ics") && reads++ == 0;
      return Fault{.status = c.retryReadMisses && copyRead ? 404 : 0};
    };
    const Outcome o = moveAndWait(t.engine(), source, desired, true);
    ASSERT_TRUE(o.answered);
    ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
    EXPECT_TRUE(o.result.moved);
    EXPECT_EQ(t.w.resourcesOf(t.collection).size(), 1);
    EXPECT_EQ(t.proxy->count("PUT") - putsBefore, c.retryPuts);
    EXPECT_FALSE(t.w.events().getEvent("series"));
    EXPECT_FALSE(t.w.events().getEvent("series-x"));
    EXPECT_EQ(t.w.events().getEventsByCategoryId(t.calendar->id).size(), 2);
    EXPECT_TRUE(journalOf(t.engine()).isEmpty());
  }
}

TEST(EventTransferDavFaults, AnAnswerWithoutItsEtagStopsAMoveOutOfCalDavWithTheSourceKept) {
  FaultWorld t;
  REQUIRE_WORLD(t);
  const EventPtr master = t.seriesOnServer();
  ASSERT_TRUE(master);
  t.proxy->fault = [](const ScriptedDavServer::Request& r) { return Fault{.hideEtag = r.method == "GET"}; };
  CalendarEvent desired = *master;
  desired.categoryId = kAppCalendar;
  const Outcome o = moveAndWait(t.engine(), *master, desired, false);
  ASSERT_TRUE(o.answered);
  EXPECT_EQ(o.result.stateError.value_or(""), "日历服务器未提供版本信息，无法安全迁移");
  EXPECT_FALSE(o.result.moved);
  EXPECT_EQ(t.w.resourcesOf(t.collection).size(), 1);
  EXPECT_EQ(t.proxy->count("DELETE"), 0);
  EXPECT_EQ(t.w.events().getEventsByCategoryId(t.calendar->id).size(), 2);
  EXPECT_TRUE(t.w.events().getEventsByCategoryId(kAppCalendar).isEmpty());
  EXPECT_TRUE(journalOf(t.engine()).isEmpty());
}

TEST(EventTransferDavFaults, PrivilegesOfReadingAndWritingContentOnlyRefuseBothDirections) {
  for (const bool intoCalDav : {true, false}) {
    SCOPED_TRACE(intoCalDav ? "into the CalDAV calendar" : "out of the CalDAV calendar");
    FaultWorld t;
    REQUIRE_WORLD(t);
    CalendarEvent source;
    if (intoCalDav) {
      store(t.engine(), appEvent(QStringLiteral("talk"), QStringLiteral("讲座")));
      source = *t.w.events().getEvent("talk");
    } else {
      const EventPtr master = t.seriesOnServer();
      ASSERT_TRUE(master);
      source = *master;
    }
    const int resourcesBefore = int(t.w.resourcesOf(t.collection).size());
    t.proxy->fault = [](const ScriptedDavServer::Request& r) { return Fault{.narrowPrivileges = r.method == "PROPFIND"}; };
    CalendarEvent desired = source;
    desired.categoryId = intoCalDav ? t.calendar->id : kAppCalendar;
    const Outcome o = moveAndWait(t.engine(), source, desired, false);
    ASSERT_TRUE(o.answered);
    EXPECT_EQ(o.result.stateError.value_or(""), intoCalDav ? "目标日历没有创建权限，无法移动" : "原日历没有删除权限，无法移动");
    EXPECT_EQ(t.proxy->count("PUT") + t.proxy->count("DELETE"), 0);
    EXPECT_EQ(t.w.resourcesOf(t.collection).size(), resourcesBefore);
    EXPECT_TRUE(t.w.events().getEvent(source.id));
    EXPECT_TRUE(journalOf(t.engine()).isEmpty());
  }
}

// What the server's reading would give back otherwise can never be verified:
// such a copy is refused before anything is written.
TEST(EventTransferDavFaults, ACopyTheServersReadingWouldChangeIsRefusedBeforeAnythingIsWritten) {
  FaultWorld t;
  REQUIRE_WORLD(t);
  CalendarEvent source = appEvent(QStringLiteral("talk"), QStringLiteral("讲座"));
  EventReminder repeated(ReminderTrigger::relative(std::chrono::minutes(15), ReminderTriggerType::beforeStart),
                         ReminderAction::notification);
  repeated.repeatCount = 2;  // a repeat without its interval: an alarm cannot say it
  source.reminders = QList<EventReminder>{repeated};
  store(t.engine(), source);
  source = *t.w.events().getEvent("talk");
  CalendarEvent desired = source;
  desired.categoryId = t.calendar->id;
  const Outcome o = moveAndWait(t.engine(), source, desired, false);
  ASSERT_TRUE(o.answered);
  EXPECT_EQ(o.result.stateError.value_or(""), "目标日历不支持当前自定义提醒，请调整后重试");
  EXPECT_EQ(t.proxy->count("PUT"), 0);
  EXPECT_TRUE(t.w.resourcesOf(t.collection).isEmpty());
  EXPECT_TRUE(t.w.events().getEvent("talk"));
  const QList<Json> entries = journalOf(t.engine());
  // The entry stays to be continued once the reminder is changed, or given up; it never named a copy.
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries.first()["phase"], "prepared");
  EXPECT_FALSE(entries.first()["state"].contains("path"));
}

}  // namespace event_transfer_dav_faults_test
