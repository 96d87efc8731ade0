// Local changes of a CalDAV calendar written back through the sync queue to a
// real Radicale: one resource created, updated under its entity tag and
// deleted; a server that changed the resource meanwhile refuses the update,
// which stays queued with its reason, not retried on its own, while the local
// event keeps the edit.

#include "caldav_world.h"

#include "sync/engine/event_write_conflicts.h"
#include "sync/error_codes.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "sync/event_write_back_steps.h"

namespace caldav_write_back_test {

using namespace caldav_world;
using namespace event_write_back_steps;

#define REQUIRE_PEER(w) ASSERT_TRUE((w).ok()) << (w).peer->problem().toStdString()

struct WriteBackWorld : CalDavWorld {
  std::optional<CalendarCategory> calendar;

  WriteBackWorld() {
    if (!ok()) return;
    EXPECT_EQ(makeCalendar("/alice/work/", "工作"), 201);
    addAndRefresh(account());
    calendar = calendarNamed("caldav-1", "工作");
    EXPECT_TRUE(calendar);
    EXPECT_TRUE(startQueue(*engine));
  }
  SyncQueueManager& sync() { return engine->get<SyncQueueManager>(); }

  CalendarEvent event(const QString& id, const QString& title) const {
    CalendarEventFields f;
    f.id = id;
    f.title = title;
    f.categoryId = calendar ? calendar->id : QString();
    f.start = DateTime::local(2026, 4, 1, 9);
    f.end = DateTime::local(2026, 4, 1, 10);
    f.startTimezone = QStringLiteral("Asia/Shanghai");
    return CalendarEvent(f);
  }
  void save(const CalendarEvent& e, SyncOperationType op) { saveAndQueue(*engine, e, op); }
  bool drained() { return queueDrained(*engine); }
  CalendarEvent stored(const QString& id) { return storedEvent(*engine, id); }
};

TEST(CalDavWriteBack, OneResourceIsCreatedUpdatedAndDeletedOnRadicale) {
  WriteBackWorld w;
  REQUIRE_PEER(w);
  ASSERT_TRUE(w.calendar);
  w.save(w.event("wb-1", "写回"), SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  CalendarEvent created = w.stored("wb-1");
  EXPECT_EQ(QString(created.remoteId), "/alice/work/wb-1.ics");
  EXPECT_TRUE(created.etag().startsWith('"')) << created.etag().toStdString();
  EXPECT_EQ(created.syncStatus, SyncStatus::synced);
  net::HttpResponse got = w.raw("GET", "/alice/work/wb-1.ics");
  ASSERT_EQ(got.status, 200);
  EXPECT_TRUE(got.bodyText().contains("SUMMARY:写回"));

  created.title = QStringLiteral("改过的写回");
  w.save(created, SyncOperationType::update);
  ASSERT_TRUE(w.drained());
  const CalendarEvent updated = w.stored("wb-1");
  EXPECT_EQ(QString(updated.remoteId), "/alice/work/wb-1.ics");
  EXPECT_NE(updated.etag(), created.etag()) << "the server's new tag is kept";
  got = w.raw("GET", "/alice/work/wb-1.ics");
  EXPECT_TRUE(got.bodyText().contains("SUMMARY:改过的写回"));
  EXPECT_EQ(QString::fromUtf8(got.header("etag")).trimmed(), updated.etag());

  // The delete leaves the calendar's stored tag as it was: a tag read now
  // would also cover another client's change made meanwhile, never pulled then.
  const QString tagBefore = w.accounts().getCategory(w.calendar->id)->ctag.value_or(QString());
  ASSERT_EQ(w.put("/alice/work/other.ics", vcalendar({vevent("other", "别的客户端", "20260402T010000Z", "20260402T020000Z")})),
            201);
  w.save(updated, SyncOperationType::remove);
  ASSERT_TRUE(w.drained());
  EXPECT_EQ(w.raw("GET", "/alice/work/wb-1.ics").status, 404);
  EXPECT_EQ(w.accounts().getCategory(w.calendar->id)->ctag.value_or(QString()), tagBefore);
  w.refresh("caldav-1");
  QStringList titles;
  for (const EventPtr& e : w.events().getEventsByCategoryId(w.calendar->id)) titles << e->title;
  EXPECT_EQ(titles, QStringList{"别的客户端"}) << "the other client's change is pulled";
}

TEST(CalDavWriteBack, AnUpdateOverAServerChangeIsRefusedAndTheLocalEditKept) {
  WriteBackWorld w;
  REQUIRE_PEER(w);
  ASSERT_TRUE(w.calendar);
  w.save(w.event("wb-2", "本地"), SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  // Someone else edits the resource on the server.
  const QByteArray theirs = vcalendar({vevent("wb-2", "别人改的", "20260401T010000Z", "20260401T020000Z")});
  const int status = w.raw("PUT", "/alice/work/wb-2.ics", theirs, {{"Content-Type", "text/calendar; charset=utf-8"}}).status;
  ASSERT_TRUE(status == 201 || status == 204) << status;
  CalendarEvent mine = w.stored("wb-2");
  mine.title = QStringLiteral("我的修改");
  w.save(mine, SyncOperationType::update);
  ASSERT_TRUE(waitUntil([&] {
    const auto items = w.sync().queueItems();
    return !items.isEmpty() && items.first()->errorMessage && !items.first()->isProcessing;
  }, 60000));
  const SyncQueueEntryPtr entry = w.sync().queueItems().first();
  EXPECT_TRUE(entry->errorMessage->startsWith("冲突")) << entry->errorMessage->toStdString();
  EXPECT_EQ(entry->errorCode, errCodeWriteConflict) << "a conflict waits for the user";
  EXPECT_FALSE(entry->nextRetryTime);
  const CalendarEvent after = w.stored("wb-2");
  EXPECT_EQ(after.title, "我的修改");
  EXPECT_EQ(after.syncStatus, SyncStatus::failed);
  EXPECT_TRUE(w.raw("GET", "/alice/work/wb-2.ics").bodyText().contains("别人改的"));

  // The conflict shows both versions' times as the month view does (the
  // app's zone), the server's UTC clock named beside its own.
  const std::shared_ptr<VersionConflict> conflict = w.engine->get<EventWriteConflicts>().conflictOf(entry);
  const std::optional<VersionConflict::Reading> read = finish(conflict->read());
  ASSERT_TRUE(read && read->sides);
  const DateTime at = Utils::toLocalWithTimezone(*w.engine, DateTime::local(2026, 4, 1, 9), QStringLiteral("Asia/Shanghai"));
  const DateTime until = at.addSeconds(3600);
  const QString when = QString::asprintf("%04d-%02d-%02d %02d:%02d – %02d:%02d", at.year(), at.month(), at.day(),
                                         at.hour(), at.minute(), until.hour(), until.minute());
  const bool shanghai = w.engine->get<TimeZoneHelper>().localZone()->name() == QLatin1String("Asia/Shanghai");
  EXPECT_EQ(read->sides->local, "我的修改\n" + when + (shanghai ? QString() : QStringLiteral("（Asia/Shanghai 09:00）")));
  EXPECT_EQ(read->sides->server, "别人改的\n" + when + QStringLiteral("（UTC 01:00）"));
}

}  // namespace caldav_write_back_test
