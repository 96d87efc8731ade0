// Moving events and series between an app calendar and a CalDAV calendar on a
// real Radicale over TLS: one copy, read back and verified before the source
// goes; a move stopped at any stage or checkpoint and resumed by a new engine
// on the same folder ends with one copy and an empty journal.

#include "../caldav/caldav_world.h"
#include "transfer_fixture.h"

#include "accounts/event_transfer_fence.h"
#include "ics/ics_parser.h"
#include "accounts/transfer/event_transfer_manager.h"
#include "accounts/transfer/event_transfer_store.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"
#include "accounts/transfer/transfer_series.h"


namespace event_transfer_radicale_test {

using namespace caldav_world;
using namespace transfer_fixture;

#define REQUIRE_PEER(w) ASSERT_TRUE((w).ok()) << (w).peer->problem().toStdString()

struct TransferWorld {
  CalDavWorld w;
  std::optional<CalendarCategory> target;
  TransferWorld() {
    if (!w.ok()) return;
    EXPECT_EQ(w.makeCalendar("/alice/cal/", "日历"), 201);
    w.addAndRefresh(w.account());
    target = w.calendarNamed("caldav-1", "日历");
  }
  Engine& engine() { return *w.engine; }
  // The app series stored, and the same series as the editor wants it: in the CalDAV calendar.
  std::pair<CalendarEvent, CalendarEvent> storeSeriesToMove() {
    for (const CalendarEvent& e : appSeries()) store(engine(), e);
    const CalendarEvent source = *w.events().getEvent("series");
    CalendarEvent desired = source;
    desired.categoryId = target->id;
    return {source, desired};
  }
  // A new engine on the same folder, as after a restart.
  void restart() {
    w.engine.reset();
    w.engine = openCalendarAccountsEngine(w.dir.path(), w.prefs, w.clock, w.fakes, [](Engine& e) { installExternalCalendars(e); });
  }
};

TEST(EventTransferRadicale, AnAppSeriesMovesToCalDavAsOneVerifiedResourceThenTheSourceGoes) {
  TransferWorld t;
  REQUIRE_PEER(t.w);
  ASSERT_TRUE(t.target);
  auto [source, desired] = t.storeSeriesToMove();
  desired.title = QStringLiteral("周会（搬家）");
  EXPECT_EQ(t.engine().get<EventTransferFence>().revision(t.target->id), 0u);
  const Outcome o = moveAndWait(t.engine(), source, desired, false);
  ASSERT_TRUE(o.answered);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  ASSERT_TRUE(o.result.moved);
  const QStringList resources = t.w.resourcesOf("/alice/cal/");
  ASSERT_EQ(resources.size(), 1) << resources.join(",").toStdString();
  const QString ics = t.w.raw("GET", resources.first()).bodyText();
  EXPECT_TRUE(ics.contains("PRODID:-//Tavurion//Transfer//CN"));
  EXPECT_TRUE(ics.contains("SUMMARY:周会（搬家）"));
  EXPECT_TRUE(ics.contains("RECURRENCE-ID:20260408T013000Z"));  // 09:30 in Shanghai
  EXPECT_EQ(ics.count("BEGIN:VEVENT"), 2);
  EXPECT_FALSE(t.w.events().getEvent("series"));
  EXPECT_FALSE(t.w.events().getEvent("series-x"));
  EXPECT_EQ(t.w.events().getEventsByCategoryId(t.target->id).size(), 2);
  EXPECT_TRUE(journalOf(t.engine()).isEmpty());
  EXPECT_EQ(t.engine().get<EventTransferFence>().revision(t.target->id), 2u);
}

TEST(EventTransferRadicale, ACalDavSeriesMovesIntoAnAppCalendarAndLeavesTheServer) {
  TransferWorld t;
  REQUIRE_PEER(t.w);
  const QByteArray series = vcalendar(
      {vevent("weekly", "周会", "20260302T020000Z", "20260302T030000Z", "RRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE:20260316T020000Z\r\n"),
       vevent("weekly", "周会（改）", "20260310T020000Z", "20260310T030000Z", "RECURRENCE-ID:20260309T020000Z\r\n")});
  ASSERT_EQ(t.w.put("/alice/cal/weekly.ics", series), 201);
  t.w.refresh("caldav-1", true);
  EventPtr master;
  for (const EventPtr& e : t.w.events().getEventsByCategoryId(t.target->id))
    if (e->recurrenceId().isEmpty() && e->recurrence) master = e;
  ASSERT_TRUE(master);
  CalendarEvent desired = *master;
  desired.categoryId = kAppCalendar;
  const Outcome o = moveAndWait(t.engine(), *master, desired, false);
  ASSERT_TRUE(o.answered);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  ASSERT_TRUE(o.result.moved);
  EXPECT_EQ(t.w.raw("GET", "/alice/cal/weekly.ics").status, 404);
  EXPECT_TRUE(t.w.events().getEventsByCategoryId(t.target->id).isEmpty());
  const QList<EventPtr> copies = t.w.events().getEventsByCategoryId(kAppCalendar);
  ASSERT_EQ(copies.size(), 2);
  const EventPtr copyMaster = copies[0]->recurrence ? copies[0] : copies[1];
  ASSERT_TRUE(copyMaster->exDates);
  EXPECT_EQ(copyMaster->exDates->size(), 2);  // the cancelled and the changed day
  EXPECT_TRUE(journalOf(t.engine()).isEmpty());
}

TEST(EventTransferRadicale, AForeignResourceUnderTheCopysNameIsNeverTouched) {
  TransferWorld t;
  REQUIRE_PEER(t.w);
  const CalendarEvent source = appEvent(QStringLiteral("talk"), QStringLiteral("讲座"));
  store(t.engine(), source);
  CalendarEvent desired = source;
  desired.categoryId = t.target->id;
  // Stop after the journal holds the key, then put someone else's event under that name.
  auto& manager = t.engine().get<EventTransferManager>();
  bool stopped = false;
  manager.stopHere = [&stopped](const QString& point) {
    return stopped = stopped || point == QLatin1String("stage:validate_source_snapshot");
  };
  manager.move(source, desired, t.w.events(), false, [](auto) {});
  ASSERT_TRUE(waitUntil([&] { return stopped; }, 60000));
  const QList<Json> entries = journalOf(t.engine());
  ASSERT_EQ(entries.size(), 1);
  const QString key = json::toQ(entries.first()["state"]["key"].get<std::string>());
  ASSERT_EQ(t.w.put("/alice/cal/" + key + ".ics", vcalendar({vevent("someone-else", "别人的", "20260401T010000Z", "20260401T020000Z")})), 201);
  t.restart();
  const Outcome o = moveAndWait(t.engine(), source, desired, true);
  ASSERT_TRUE(o.result.stateError);
  EXPECT_EQ(*o.result.stateError, "目标迁移副本身份不匹配，原日程未删除");
  EXPECT_TRUE(t.w.raw("GET", "/alice/cal/" + key + ".ics").bodyText().contains("someone-else"));
  EXPECT_TRUE(t.w.events().getEvent("talk"));
  EXPECT_EQ(journalOf(t.engine()).size(), 1);
}

TEST(EventTransferRadicale, ASecondMoveOfTheSameEventOrIntoTheSameCalendarWaits) {
  TransferWorld t;
  REQUIRE_PEER(t.w);
  const CalendarEvent a = appEvent(QStringLiteral("a"), QStringLiteral("甲"));
  const CalendarEvent b = appEvent(QStringLiteral("b"), QStringLiteral("乙"));
  store(t.engine(), a);
  store(t.engine(), b);
  CalendarEvent da = a, db = b;
  da.categoryId = db.categoryId = t.target->id;
  auto& manager = t.engine().get<EventTransferManager>();
  std::optional<EventTransferService::MoveResult> first, same, other;
  manager.move(a, da, t.w.events(), false, [&](auto r) { first = r; });
  manager.move(a, da, t.w.events(), false, [&](auto r) { same = r; });
  ASSERT_TRUE(waitUntil([&] { return same.has_value(); }));
  EXPECT_EQ(same->stateError.value_or(""), "该日程正在移动，请等待完成");
  manager.move(b, db, t.w.events(), false, [&](auto r) { other = r; });
  ASSERT_TRUE(waitUntil([&] { return other.has_value(); }));
  EXPECT_EQ(other->stateError.value_or(""), "此日历正在处理另一个移动，请稍后重试");
  ASSERT_TRUE(waitUntil([&] { return first.has_value(); }, 60000));
  EXPECT_TRUE(first->moved);
  const Outcome again = moveAndWait(t.engine(), b, db, false);
  EXPECT_TRUE(again.result.moved);
  EXPECT_EQ(t.w.resourcesOf("/alice/cal/").size(), 2);
}

// A move whose copy cannot be finished has a way out: its copy goes (in the
// version just read), the entry goes, the source stays as it was.
TEST(EventTransferRadicale, GivingAMoveUpTakesItsCopyBackAndForgetsItButNeverAfterTheSourceWent) {
  TransferWorld t;
  REQUIRE_PEER(t.w);
  const auto [source, desired] = t.storeSeriesToMove();
  bool stopped = false;
  t.engine().get<EventTransferManager>().stopHere = [&stopped](const QString& point) {
    return stopped = stopped || point == QLatin1String("stage:install_target");
  };
  t.engine().get<EventTransferManager>().move(source, desired, t.w.events(), false, [](auto) {});
  ASSERT_TRUE(waitUntil([&] { return stopped; }, 60000));
  ASSERT_EQ(t.w.resourcesOf("/alice/cal/").size(), 1);
  t.restart();
  std::optional<std::optional<QString>> answer;
  t.engine().get<EventTransferManager>().discard("series", t.w.events(), [&](std::optional<QString> e) { answer = e; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 60000));
  EXPECT_FALSE(*answer) << answer->value_or("").toStdString();
  EXPECT_TRUE(t.w.resourcesOf("/alice/cal/").isEmpty());
  EXPECT_TRUE(journalOf(t.engine()).isEmpty());
  EXPECT_TRUE(t.w.events().getEvent("series"));
  EXPECT_TRUE(t.w.events().getEvent("series-x"));
  // Moved again, it goes through; past the source's deletion there is nothing to give up.
  const Outcome again = moveAndWait(t.engine(), source, desired, false);
  EXPECT_TRUE(again.result.moved);
  bool saved = false;
  Json late{{"version", 1}, {"phase", "source_deleted"}, {"original", transferEventJson(source)}, {"state", Json{{"key", "k"}}}};
  t.engine().get<EventTransferStore>().save("local", "other", late, [&](const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  answer.reset();
  t.engine().get<EventTransferManager>().discard("other", t.w.events(), [&](std::optional<QString> e) { answer = e; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 60000));
  EXPECT_EQ(answer->value_or(""), "原日程已删除，只能继续完成这次移动");
}

// Stopped at every stage and checkpoint, as if the process died there; a new
// engine on the same folder continues (the editor's "continue", or the resume
// hook for an entry past the source's deletion).
TEST(EventTransferRadicale, StoppedAnywhereAndResumedTheMoveEndsWithOneCopyAndNoJournal) {
  // The points of one clean run.
  QStringList points;
  {
    TransferWorld t;
    REQUIRE_PEER(t.w);
    const auto [source, desired] = t.storeSeriesToMove();
    t.engine().get<EventTransferManager>().stopHere = [&points](const QString& p) {
      points << p;
      return false;
    };
    ASSERT_TRUE(moveAndWait(t.engine(), source, desired, false).result.moved);
  }
  ASSERT_TRUE(points.contains("before_put") && points.contains("after_put"));
  ASSERT_GE(points.count("saved"), 4);
  for (int stopAt = 0; stopAt < points.size(); ++stopAt) {
    SCOPED_TRACE(QStringLiteral("stopped at %1 (%2)").arg(stopAt).arg(points[stopAt]).toStdString());
    TransferWorld t;
    REQUIRE_PEER(t.w);
    const auto [source, desired] = t.storeSeriesToMove();
    int seen = 0;
    t.engine().get<EventTransferManager>().stopHere = [&seen, stopAt](const QString&) { return seen++ == stopAt; };
    bool answered = false;
    t.engine().get<EventTransferManager>().move(source, desired, t.w.events(), false, [&](auto) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return seen > stopAt; }, 60000));
    EXPECT_FALSE(answered);
    t.restart();
    const QList<Json> entries = journalOf(t.engine());
    const bool pastDeletion = !entries.isEmpty() && entries.first()["phase"] == "source_deleted";
    if (pastDeletion) {
      t.engine().get<EventTransferManager>().bind(t.w.events());
      EXPECT_TRUE(waitUntil([&] { return journalOf(t.engine()).isEmpty(); }, 60000));
    } else {
      const Outcome resumed = moveAndWait(t.engine(), source, desired, !entries.isEmpty());
      ASSERT_TRUE(resumed.answered);
      EXPECT_FALSE(resumed.result.stateError) << resumed.result.stateError.value_or("").toStdString();
      EXPECT_TRUE(resumed.result.moved);
    }
    EXPECT_EQ(t.w.resourcesOf("/alice/cal/").size(), 1);
    EXPECT_FALSE(t.w.events().getEvent("series"));
    EXPECT_FALSE(t.w.events().getEvent("series-x"));
    EXPECT_EQ(t.w.events().getEventsByCategoryId(t.target->id).size(), 2);
    EXPECT_TRUE(journalOf(t.engine()).isEmpty());
  }
}

}  // namespace event_transfer_radicale_test

namespace event_transfer_radicale_test {

// An entry prepared when a disabled alarm (ACTION:NONE) read like a display
// alarm: on resuming, its events get the reminders the current reading gives
// and the move finishes; without the repair the recorded events would differ
// from the stored ones and the move could never go on.
TEST(EventTransferRadicale, AnEntryPreparedUnderTheOldAlarmReadingIsRepairedAndFinishes) {
  TransferWorld t;
  REQUIRE_PEER(t.w);
  const QByteArray alarm = "BEGIN:VALARM\r\nACTION:NONE\r\nTRIGGER:-PT15M\r\nDESCRIPTION:讲座\r\nEND:VALARM\r\n";
  ASSERT_EQ(t.w.put("/alice/cal/talk.ics", vcalendar({vevent("talk-uid", "讲座", "20260401T013000Z", "20260401T023000Z", alarm)})), 201);
  t.w.refresh("caldav-1", true);
  const QList<EventPtr> pulled = t.w.events().getEventsByCategoryId(t.target->id);
  ASSERT_EQ(pulled.size(), 1);
  const CalendarEvent source = *pulled.first();
  CalendarEvent desired = source;
  desired.categoryId = kAppCalendar;
  bool stopped = false;
  t.engine().get<EventTransferManager>().stopHere = [&stopped](const QString& point) {
    return stopped = stopped || point == QLatin1String("stage:validate_source_snapshot");
  };
  t.engine().get<EventTransferManager>().move(source, desired, t.w.events(), false, [](auto) {});
  ASSERT_TRUE(waitUntil([&] { return stopped; }, 60000));
  // The entry as the old reading wrote it: every recorded event with the alarm as a display reminder.
  Json entry = journalOf(t.engine()).first();
  const QString raw = json::toQ(entry["source"]["versions"]["ics"].get<std::string>());
  const CalendarEvent oldReading = IcsParser::parse(QString(raw).replace(QStringLiteral("ACTION:NONE"), QStringLiteral("ACTION:DISPLAY"))).first();
  ASSERT_TRUE(oldReading.reminders && !oldReading.reminders->isEmpty());
  const auto withOldReminders = [&oldReading](Json& form) {
    CalendarEvent e = transferEventFromJson(form);
    e.reminders = oldReading.reminders;
    form = transferEventJson(e);
  };
  for (Json* form : {&entry["source"]["master"], &entry["copy"]["master"], &entry["baseline"][0], &entry["original"], &entry["editor"]})
    withOldReminders(*form);
  bool saved = false;
  t.engine().get<EventTransferStore>().save("local", source.id, entry, [&](const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  t.restart();
  QStringList stages;
  t.engine().get<EventTransferManager>().stopHere = [&stages](const QString& point) {
    stages << point;
    return false;
  };
  const Outcome o = moveAndWait(t.engine(), source, desired, true);
  ASSERT_FALSE(o.result.stateError) << o.result.stateError->toStdString();
  EXPECT_TRUE(o.result.moved);
  EXPECT_TRUE(stages.contains("stage:repair_legacy_disabled_alarm"));
  EXPECT_EQ(t.w.raw("GET", "/alice/cal/talk.ics").status, 404);
  ASSERT_EQ(t.w.events().getEventsByCategoryId(kAppCalendar).size(), 1);
  EXPECT_TRUE(t.w.events().getEventsByCategoryId(kAppCalendar).first()->reminders.value_or(QList<EventReminder>{}).isEmpty());
  EXPECT_TRUE(journalOf(t.engine()).isEmpty());
}

}  // namespace event_transfer_radicale_test
