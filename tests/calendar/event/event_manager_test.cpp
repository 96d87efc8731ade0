#include "calendar/event/event_database.h"
#include "calendar/calendar_view_notifiers.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/series_changes.h"
#include "engine/engine.h"
#include "net/server_clock.h"

#include "calendar/event/event_store_fakes.h"
#include "support/event_loop.h"
#include "support/local_times.h"
#include "support/stdout_capture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using test_times::at;

EventPtr timed(const QString& id, const DateTime& start, int minutes, const QString& category = "default_category_work") {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = id;
  e->categoryId = category;
  e->start = start;
  e->end = start.addMinutes(minutes);
  return e;
}

EventPtr allDay(const QString& id, const DateTime& day, int days, const QString& category = "default_category_work") {
  auto e = timed(id, day, 0, category);
  e->allDay = true;
  e->end = day.addDays(days - 1);
  return e;
}

EventRecurrence weekly() { return EventRecurrence(FrequencyType::weekly); }

using Store = EventStoreFixture;

TEST(EventManager, AddStoresWritesQueuesNotifiesAndReportsOnce) {
  Store s;
  auto& m = s.manager();
  auto e = timed("a", at(2025, 5, 5, 9), 60);
  e->reminders = QList<EventReminder>{EventReminder()};
  m.addEvent(e);
  EXPECT_EQ(m.storedEvent("a"), e);
  EXPECT_EQ(e->createdAt, DateTime::now(*s.clock));
  // The sync task, the reminder and the reports follow the written row.
  EXPECT_TRUE(s.fakes.sync->tasks.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return s.fakes.sync->tasks.size() == 1; }));
  EXPECT_EQ(s.fakes.sync->tasks[0].second, EventSyncQueue::Operation::create);
  EXPECT_EQ(s.fakes.notifications->created, QStringList{"a"});
  EXPECT_EQ(s.fakes.reminders->reported, QStringList{"a"});
  EXPECT_EQ(s.fakes.widgets->updates, 1);
  EXPECT_EQ(s.fakes.usage->features, QStringList{"create_event"});

  // Re-adding a stored id updates the row but queues no task.
  m.addEvent(timed("a", at(2025, 5, 5, 10), 30));
  s.flush();
  EXPECT_EQ(s.fakes.sync->tasks.size(), 1);

  // A burst of changes bumps the change counter once.
  for (int i = 0; i < 5; ++i) m.addEvent(timed(QString("b%1").arg(i), at(2025, 5, 6, 9), 30));
  EXPECT_EQ(m.changeCounter(), 0);
  EXPECT_TRUE(waitUntil([&] { return m.changeCounter() == 1; }));
  QTest::qWait(350);
  EXPECT_EQ(m.changeCounter(), 1);

  s.flush();
  s.open();
  s.load();
  EXPECT_EQ(s.manager().eventCount(), 6);
  EXPECT_EQ(s.manager().storedEvent("a")->start, at(2025, 5, 5, 10));
}

TEST(EventManager, DraftsStayInMemoryAndUpdatePublishesThem) {
  Store s;
  auto& m = s.manager();
  auto draft = timed("d", at(2025, 5, 5, 9), 60);
  draft->isDraft = true;
  m.addEvent(draft);
  EXPECT_EQ(draft->syncStatus, SyncStatus::localOnly);
  EXPECT_TRUE(s.fakes.sync->tasks.isEmpty());
  EXPECT_TRUE(s.fakes.notifications->created.isEmpty());
  EXPECT_EQ(s.fakes.widgets->updates, 0);
  s.flush();
  EXPECT_TRUE(waitUntil([&] { return m.changeCounter() == 1; }));  // the views still hear of it

  auto published = std::make_shared<CalendarEvent>(*draft);
  m.updateEvent(published);
  EXPECT_FALSE(published->isDraft);
  EXPECT_EQ(published->syncStatus, SyncStatus::pending);
  ASSERT_TRUE(waitUntil([&] { return s.fakes.sync->tasks.size() == 1; }));
  EXPECT_EQ(s.fakes.sync->tasks[0].second, EventSyncQueue::Operation::create);
  EXPECT_EQ(s.fakes.usage->features, QStringList{"create_event"});
  s.flush();
  s.open();
  s.load();
  EXPECT_TRUE(s.manager().storedEvent("d"));

  // Updating an id that is not stored changes nothing.
  s.manager().updateEvent(timed("nope", at(2025, 5, 5, 9), 60));
  EXPECT_FALSE(s.manager().storedEvent("nope"));
}

TEST(EventManager, PopupProxiesForwardWritesInsteadOfStoring) {
  Store s;
  auto& m = s.manager();
  QStringList saved, deleted;
  m.saveProxy = [&](const CalendarEvent& e, bool isUpdate) { saved << e.id + (isUpdate ? ":update" : ":create"); };
  m.deleteProxy = [&](const QString& id) { deleted << id; };
  m.addEvent(timed("p", at(2025, 5, 5, 9), 60));
  m.updateEvent(timed("p", at(2025, 5, 5, 10), 60));
  auto draft = timed("q", at(2025, 5, 5, 9), 60);
  draft->isDraft = true;
  m.addEvent(draft);
  bool done = false;
  m.deleteEvent("p", [&](const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(saved, (QStringList{"p:create", "p:update"}));
  EXPECT_EQ(deleted, QStringList{"p"});
  EXPECT_EQ(s.fakes.widgets->updates, 0);
  s.flush();
  s.open();
  s.load();
  EXPECT_EQ(s.manager().eventCount(), 0);
}

TEST(EventManager, DeletingAnOccurrenceExcludesOnlyThatDate) {
  Store s;
  auto& m = s.manager();
  auto series = timed("s", at(2025, 5, 5, 9), 60);  // a Monday
  series->recurrence = weekly();
  m.addEvent(series);
  EXPECT_EQ(idsOf(m.getEventsInRange(at(2025, 5, 12), at(2025, 5, 18))), QStringList{"s__2025-05-12"});

  bool done = false;
  m.deleteEvent("s__2025-05-12", [&](const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_TRUE(m.storedEvent("s"));
  EXPECT_TRUE(m.getEventsInRange(at(2025, 5, 12), at(2025, 5, 18)).isEmpty());
  EXPECT_EQ(idsOf(m.getEventsInRange(at(2025, 5, 19), at(2025, 5, 25))), QStringList{"s__2025-05-19"});
  EXPECT_EQ(idsOf(m.getEventsInRange(at(2025, 5, 5), at(2025, 5, 11))), QStringList{"s"});

  // The same through the bulk deletion.
  done = false;
  m.deleteEventList({"s__2025-05-19"}, {}, [&](const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_TRUE(m.storedEvent("s"));
  EXPECT_TRUE(m.getEventsInRange(at(2025, 5, 19), at(2025, 5, 25)).isEmpty());

  s.flush();
  s.open();
  s.load();
  EXPECT_EQ(s.manager().storedEvent("s")->exDates->size(), 2);
}

TEST(EventManager, AMalformedRowIsSkippedLoggedAndLeftInTheFile) {
  Store s;
  s.manager().addEvent(timed("good", at(2025, 5, 5, 9), 60));
  s.flush();
  {
    auto raw = SqliteDatabase::open(s.dir.filePath("events.db"));
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->execute("INSERT INTO events (id, title, start, recurrence) VALUES (?, ?, ?, ?)",
                             {QString("bad"), QString("坏"), QString("2025-05-06T09:00:00.000"), QString("{not json")}));
    // Deep nesting in a column once crashed the load.
    ASSERT_TRUE(raw->execute("INSERT INTO events (id, title, start, reminders) VALUES (?, ?, ?, ?)",
                             {QString("deep"), QString("深"), QString("2025-05-07T09:00:00.000"),
                              QString(2 << 20, QLatin1Char('['))}));
  }
  s.open();
  testing::internal::CaptureStdout();
  s.load();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("bad: "), std::string::npos) << log;
  EXPECT_NE(log.find("deep: "), std::string::npos) << log.substr(0, 2000);
  EXPECT_EQ(s.manager().eventCount(), 1);
  EXPECT_TRUE(s.manager().storedEvent("good"));
  auto raw = SqliteDatabase::open(s.dir.filePath("events.db"));
  int count = 0;
  ASSERT_TRUE(raw->query("SELECT COUNT(*) FROM events", {}, [&](const SqliteStatement& st) { count = int(st.int64(0)); }));
  EXPECT_EQ(count, 3);
}

// The pass after a load that hands the loaded events to the reminder
// window reads the events still stored, and then lets the loaded list go
// (as the store does its own, a moment after the load): an event deleted
// meanwhile is freed, not kept alive by it.
TEST(EventManager, TheDeferredPassAfterALoadKeepsNoDeletedEventAlive) {
  Store s;
  s.manager().addEvent(timed("kept", at(2025, 5, 5, 9), 60));
  s.manager().addEvent(timed("gone", at(2025, 5, 6, 9), 60));
  s.flush();
  s.open();
  s.load();
  std::weak_ptr<CalendarEvent> gone = s.manager().storedEvent("gone");
  ASSERT_FALSE(gone.expired());
  bool deleted = false;
  s.manager().deleteEvent("gone", [&](const QString&) { deleted = true; });
  ASSERT_TRUE(waitUntil([&] { return deleted; }));
  s.fakes.reminders->added.clear();
  ASSERT_TRUE(waitUntil([&] { return s.fakes.reminders->doneCount > 0; }, 30000));
  EXPECT_EQ(s.fakes.reminders->added, QStringList{"kept"});
  s.manager().clearDayCache();
  EXPECT_TRUE(waitUntil([&] { return gone.expired(); }));
}

TEST(EventManager, AThousandsStrongExternalChangeLetsTheLoopTurnAndLandsWhole) {
  Store s;
  auto& m = s.manager();
  const QString calendar = "acct|/cal/";
  const auto pulled = [&](const QString& id, int n) {
    auto e = timed(id, at(2025, 6, 1 + n % 28, 9), 30, calendar);
    e->remoteId = "/cal/" + id + ".ics";
    return e;
  };
  bool ready = false;
  m.applyExternalCalendarChanges({}, {pulled("gone", 0)}, {}, [&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));

  int announced = 0;
  qsizetype announcedIds = 0;
  QObject::connect(&s.engine->get<StoreChanges>(), &StoreChanges::changed, [&](const StoreChange& c) {
    if (c.store != StoreKind::events || !c.pulled) return;
    ++announced;
    announcedIds += c.ids.size();
  });
  QList<EventPtr> additions, replacements;
  for (int i = 0; i < 5000; ++i) additions << pulled(QString("p%1").arg(i), i);
  auto renamed = pulled("gone", 0);
  renamed->id = "kept";
  m.addEvent(renamed);
  s.flush();
  for (const QString& id : {"kept", "new"}) {
    auto replacement = pulled(id, 3);
    replacement->title = "服务器版";
    replacements << replacement;
  }
  auto log = std::make_unique<StdoutCapture>();
  bool done = false, turnedMidway = false;
  QString error = "unanswered";
  m.applyExternalCalendarChanges({"gone"}, additions, replacements, [&](const QString& e) {
    error = e;
    done = true;
  });
  QTimer::singleShot(0, [&] { turnedMidway = m.getEventsByCategoryId(calendar).size() < 5000; });
  // The first slice is in memory; the user edits one of it before the rest is in.
  ASSERT_TRUE(m.storedEvent("p0"));
  ASSERT_LT(m.getEventsByCategoryId(calendar).size(), 5000);
  ASSERT_FALSE(done);
  auto edited = std::make_shared<CalendarEvent>(*m.storedEvent("p0"));
  edited->title = "改过";
  m.updateEvent(edited);
  bool removed = false;
  m.deleteEvent("p1", [&](const QString&) { removed = true; });
  const bool finished = waitUntil([&] { return done && removed; }, 60000);
  const QString written = log->text();
  log.reset();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(turnedMidway) << "the loop served other work while the change came in";
  EXPECT_EQ(announced, 1) << "announced once, after the last row was written";
  EXPECT_EQ(announcedIds, 5003);
  EXPECT_EQ(m.getEventsByCategoryId(calendar).size(), 5001);
  // The additions reach the file in one batch, not a batch a stretch.
  EXPECT_EQ(written.count("即将批量插入"), 1) << written.toStdString();
  EXPECT_EQ(written.count("即将批量插入 5000 个事件"), 1) << "all but the one the user deleted meanwhile, with the new replacement";
  // The server's reminder set hears of the pulled events from the announcement, a slice per turn.
  const QStringList& reported = s.fakes.reminders->reported;
  EXPECT_TRUE(waitUntil([&] { return QSet<QString>(reported.begin(), reported.end()).size() >= 5003; }, 10000));
  EXPECT_EQ(QSet<QString>(reported.begin(), reported.end()).size(), 5003) << "the first pull's one, this one's 5000 and the two replacements";
  EXPECT_EQ(reported.count("p4999"), 1);
  EXPECT_TRUE(s.fakes.reminders->cancelled.contains("gone"));

  s.flush();
  s.open();
  s.load();
  EXPECT_EQ(s.manager().getEventsByCategoryId(calendar).size(), 5001);
  EXPECT_FALSE(s.manager().storedEvent("gone"));
  EXPECT_FALSE(s.manager().storedEvent("p1")) << "the delete made meanwhile is the file's last word";
  for (const auto& [id, title] : {std::pair{"p0", "改过"}, {"kept", "服务器版"}, {"new", "服务器版"}}) {
    ASSERT_TRUE(s.manager().storedEvent(id)) << id;
    EXPECT_EQ(s.manager().storedEvent(id)->title, title) << id << ": the edit made meanwhile is the file's last word";
  }
  EXPECT_EQ(s.manager().storedEvent("p4999")->remoteId, "/cal/p4999.ics");
}

// Remote ids and calendars are looked up by their trimmed texts: the index
// points at the event indexed last under a remote id, a calendar finds its own
// copy, and a calendar id with blanks around it names no calendar.
TEST(EventManager, LookupsByRemoteIdAndCalendarUseTrimmedKeys) {
  Store s;
  auto& m = s.manager();
  const DateTime start = at(2025, 5, 2, 9);
  auto inA = timed("a1", start, 30, "cal_a");
  inA->remoteId = " r1 ";
  auto inB = timed("b1", start, 30, "cal_b");
  inB->remoteId = "r1";
  auto spaced = timed("c1", start, 30, " cal_c ");
  m.loadFromList({inA, inB, spaced});
  EXPECT_EQ(m.getEventByRemoteId("r1"), inB);
  EXPECT_EQ(m.getEventByRemoteId(" r1 "), inB);
  EXPECT_EQ(m.getEventByRemoteIdInCategory("r1", "cal_a"), inA);
  EXPECT_EQ(m.getEventByRemoteIdInCategory("r1", " cal_b"), inB);
  EXPECT_EQ(m.getEventByRemoteIdInCategory("r1", "cal_c"), nullptr);
  EXPECT_EQ(m.getEventsByCategoryId("cal_c"), QList<EventPtr>{spaced});
  EXPECT_TRUE(m.getEventsByCategoryId(" cal_c ").isEmpty());
  EXPECT_TRUE(m.getEventsByCategoryId(" cal_a").isEmpty());
  EXPECT_EQ(m.getEventsByCategoryId("cal_a"), QList<EventPtr>{inA});
}

TEST(EventManager, IndexAfterRandomMutationsEqualsIndexAfterReload) {
  Store s;
  auto& m = s.manager();
  QRandomGenerator rng(20250505);
  const QStringList categories = {"default_category_work", "local_cal", "caldav_cal", "cloud_work"};
  QStringList ids;
  int next = 0;
  auto randomEvent = [&](const QString& id) {
    const DateTime start = at(2025, 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28)), int(rng.bounded(24)));
    auto e = rng.bounded(4) == 0 ? allDay(id, start.startOfDay(), 1 + int(rng.bounded(3))) : timed(id, start, 15 + int(rng.bounded(600)));
    e->categoryId = categories[int(rng.bounded(categories.size()))];
    e->remoteId = rng.bounded(3) == 0 ? QString("r%1").arg(rng.bounded(20)) : QString();
    if (rng.bounded(5) == 0) e->recurrence = weekly();
    return e;
  };
  for (int step = 0; step < 400; ++step) {
    const int op = int(rng.bounded(7));
    if (op <= 1 || ids.isEmpty()) {
      const QString id = QString("e%1").arg(next++);
      m.addEvent(randomEvent(id));
      ids << id;
    } else if (op == 2) {
      const QString id = ids[int(rng.bounded(ids.size()))];
      m.updateEvent(randomEvent(id));
    } else if (op == 3) {
      const QString id = ids.takeAt(int(rng.bounded(ids.size())));
      bool done = false;
      m.deleteEvent(id, [&](const QString&) { done = true; });
      ASSERT_TRUE(waitUntil([&] { return done; }));
    } else if (op == 4) {
      QList<EventPtr> list;
      for (int i = 0; i < 3; ++i) {
        const QString id = rng.bounded(2) == 0 && !ids.isEmpty() ? ids[int(rng.bounded(ids.size()))]
                                                                 : QString("e%1").arg(next++);
        if (!ids.contains(id)) ids << id;
        list << randomEvent(id);
      }
      m.addEventList(list);
    } else if (op == 5) {
      QStringList gone;
      for (int i = 0; i < 2 && !ids.isEmpty(); ++i) gone << ids.takeAt(int(rng.bounded(ids.size())));
      bool done = false;
      m.deleteEventList(gone, {}, [&](const QString&) { done = true; });
      ASSERT_TRUE(waitUntil([&] { return done; }));
    } else {
      QStringList gone;
      if (!ids.isEmpty()) gone << ids.takeAt(int(rng.bounded(ids.size())));
      QList<EventPtr> added{randomEvent(QString("e%1").arg(next++))};
      added[0]->remoteId = QString("ext%1").arg(next);
      ids << added[0]->id;
      QList<EventPtr> replaced;
      if (!ids.isEmpty()) replaced << randomEvent(ids[int(rng.bounded(ids.size()))]);
      bool done = false;
      m.applyExternalCalendarChanges(gone, added, replaced, [&](const QString&) { done = true; });
      ASSERT_TRUE(waitUntil([&] { return done; }));
    }
  }
  s.flush();

  auto snapshot = [](EventManager& manager) {
    QMap<QString, std::string> rows;
    for (const EventPtr& e : manager.getAllEvents()) rows.insert(e->id, e->toJsonFull().dump());
    return rows;
  };
  const auto before = snapshot(m);
  QMap<QString, QString> remoteLookups, categoryLookups;
  for (int r = 0; r < 20; ++r) {
    const QString rid = QString("r%1").arg(r);
    auto e = m.getEventByRemoteId(rid);
    remoteLookups.insert(rid, e ? e->id : QString());
    // Found exactly when some stored event carries it, also after the event
    // it pointed at was deleted or changed.
    bool carried = false;
    for (const EventPtr& other : m.getAllEvents()) carried = carried || other->remoteId == rid;
    EXPECT_EQ(bool(e), carried) << rid.toStdString();
  }
  for (const QString& c : categories) {
    QStringList members;
    for (const auto& e : m.getEventsByCategoryId(c)) members << e->id;
    members.sort();
    categoryLookups.insert(c, members.join(','));
  }

  s.open();
  s.load();
  EventManager& reloaded = s.manager();
  EXPECT_EQ(snapshot(reloaded), before);
  for (const QString& c : categories) {
    QStringList members;
    for (const auto& e : reloaded.getEventsByCategoryId(c)) members << e->id;
    members.sort();
    EXPECT_EQ(members.join(','), categoryLookups.value(c)) << c.toStdString();
  }
  for (auto it = remoteLookups.constBegin(); it != remoteLookups.constEnd(); ++it) {
    auto e = reloaded.getEventByRemoteId(it.key());
    // Which copy a shared remote id points at depends on the order of indexing;
    // it must name an event that carries that remote id either way.
    EXPECT_EQ(bool(e), !it.value().isEmpty()) << it.key().toStdString();
    if (e) {
      EXPECT_EQ(e->remoteId.trimmed(), it.key());
    }
  }
}

TEST(EventManager, CachedAndUncachedRangeQueriesAgree) {
  Store s;
  auto& m = s.manager();
  QRandomGenerator rng(7);
  const QList<std::optional<QString>> zones = {std::nullopt, QString("America/New_York"), QString("Asia/Tokyo"),
                                               QString("Europe/London")};
  for (int i = 0; i < 300; ++i) {
    const QString id = QString("e%1").arg(i);
    const DateTime start = at(2025, 3 + int(rng.bounded(5)), 1 + int(rng.bounded(28)), int(rng.bounded(24)), 15 * int(rng.bounded(4)));
    EventPtr e;
    switch (rng.bounded(4)) {
      case 0: e = allDay(id, start.startOfDay(), 1 + int(rng.bounded(5))); break;
      case 1: e = timed(id, start, 30 + int(rng.bounded(3 * 24 * 60))); break;  // up to three days
      default: e = timed(id, start, 30 + int(rng.bounded(240))); break;
    }
    if (!e->allDay) {
      e->startTimezone = zones[int(rng.bounded(zones.size()))];
      e->endTimezone = e->startTimezone;
    }
    if (rng.bounded(3) == 0) {
      const FrequencyType f = QList<FrequencyType>{FrequencyType::daily, FrequencyType::weekly, FrequencyType::monthly}[int(rng.bounded(3))];
      EventRecurrence::Options o;
      o.interval = 1 + int(rng.bounded(3));
      if (rng.bounded(2)) o.count = 3 + int(rng.bounded(20));
      e->recurrence = EventRecurrence(f, o);
      if (rng.bounded(2)) e->exDates = QList<DateTime>{start.addDays(7 * (1 + int(rng.bounded(4))))};
    }
    if (rng.bounded(10) == 0) e->categoryId = "hidden_cal";
    m.addEvent(e);
  }
  for (int q = 0; q < 150; ++q) {
    DateTime from, to;
    const DateTime day = at(2025, 3 + int(rng.bounded(5)), 1 + int(rng.bounded(28)));
    switch (rng.bounded(5)) {
      case 0: from = DateTime::local(day.year(), day.month(), 1); to = from.addMonths(1).addDays(-1); break;
      case 1: from = day; to = day.addDays(6); break;
      case 2: from = day; to = day; break;
      case 3: from = day; to = day.addDays(int(rng.bounded(40))); break;
      default: from = day.withTime(int(rng.bounded(24))); to = from.addHours(1 + int(rng.bounded(72))); break;
    }
    auto startsAndIds = [](const ItemList& items) {
      QStringList out;
      for (const auto& i : items) out << i->id + u'@' + i->start->toIso8601() + u'/' + i->end->toIso8601();
      return out;
    };
    const QStringList cached = startsAndIds(m.getEventsInRange(from, to));
    const QStringList fresh = startsAndIds(m.computeEventsInRange(from, to));
    ASSERT_EQ(cached, fresh) << from.toIso8601().toStdString() << " .. " << to.toIso8601().toStdString();
  }
  EXPECT_GT(m.rangeCache().size(), 20);
}

// Items in the zones farthest from the device's, and UTC values, starting or
// ending around a range's edges: a query finds exactly those that overlap.
TEST(EventManager, ZonedItemsAtTheRangeEdgesAreFoundExactly) {
  Store s;
  auto& m = s.manager();
  const QList<std::optional<QString>> zones = {std::nullopt, QString("Pacific/Kiritimati"), QString("Pacific/Pago_Pago"),
                                               QString("UTC")};
  const DateTime from = at(2025, 6, 1), to = at(2025, 6, 30, 23, 59);
  QList<EventPtr> made;
  int n = 0;
  for (const auto& zone : zones) {
    for (int hours : {-50, -40, -30, -26, -20, -12, -2, 0}) {
      for (bool atEnd : {false, true}) {
        // Ends `hours` before the range's start, or starts `-hours` after its end.
        const DateTime start = atEnd ? to.addHours(-hours) : from.addHours(hours - 1);
        auto e = timed(QString("z%1").arg(n++), start, 60);
        e->startTimezone = zone;
        e->endTimezone = zone;
        made << e;
        auto u = timed(QString("z%1").arg(n++), start.toUtc(), 60);  // a UTC value
        made << u;
      }
    }
  }
  for (const auto& e : made) m.addEvent(e);
  QStringList expected;
  for (const auto& e : made) {
    const OverlapZones z{e->startTimezone, e->timezoneDefinitionFor(e->startTimezone), e->effectiveEndTimezone(),
                         e->effectiveEndTimezoneDefinition()};
    if (isOverlap(*e->start, *e->end, from, to, z)) expected << e->id;
  }
  QStringList found;
  for (const auto& item : m.computeEventsInRange(from, to)) found << item->id;
  expected.sort();
  found.sort();
  EXPECT_EQ(found, expected);
  EXPECT_GT(expected.size(), 10);
  EXPECT_LT(expected.size(), made.size());
}

TEST(EventManager, DayEntriesAnswerQueriesInsideACachedMonth) {
  Store s;
  auto& m = s.manager();
  m.addEvent(allDay("span", at(2025, 4, 30), 3));
  m.addEvent(timed("noon", at(2025, 5, 12, 12), 60));
  const ItemList may = m.getEventsInRange(at(2025, 5, 1), at(2025, 5, 31));
  EXPECT_EQ(idsOf(may), (QStringList{"span", "noon"}));
  const QString dayKey1 = m.rangeCacheKey(at(2025, 5, 1), DateTime::local(2025, 5, 1, 23, 59, 59, 999));
  const QString dayKey3 = m.rangeCacheKey(at(2025, 5, 3), DateTime::local(2025, 5, 3, 23, 59, 59, 999));
  EXPECT_TRUE(m.rangeCache().contains(dayKey1));
  EXPECT_TRUE(m.rangeCache().contains(dayKey3));

  // A week inside the month is assembled from day entries (each item once).
  const ItemList week = m.getEventsInRange(at(2025, 5, 1), at(2025, 5, 7));
  EXPECT_EQ(idsOf(week), QStringList{"span"});
  // A mutation empties the cache.
  m.addEvent(timed("late", at(2025, 5, 12, 20), 30));
  EXPECT_EQ(m.rangeCache().size(), 0);
  EXPECT_EQ(idsOf(m.getEventsForDay(at(2025, 5, 12))), (QStringList{"noon", "late"}));

  // A query with a search keyword neither reads nor writes the cache.
  m.clearDayCache();
  EXPECT_EQ(idsOf(m.getEventsInRange(at(2025, 5, 1), at(2025, 5, 31), QString("  NO  "))), QStringList{"noon"});
  EXPECT_EQ(m.rangeCache().size(), 0);
}

// The search box's words are split at every white space the search takes: a
// full-width space typed between two words splits them as a blank does.
TEST(EventManager, SearchWordsSplitAtEveryWhiteSpace) {
  Store s;
  auto& m = s.manager();
  auto minutes = timed("minutes", at(2025, 5, 5, 9), 60);
  minutes->title = QString::fromUtf8("会议纪要");
  auto plan = timed("plan", at(2025, 5, 6, 9), 60);
  plan->title = QString::fromUtf8("会议安排");
  m.addEvent(minutes);
  m.addEvent(plan);
  for (const char* query : {"纪要 会议", "纪要\u3000会议", "纪要\u00a0会议", "\u3000纪要\u2003会议\u3000"})
    EXPECT_EQ(idsOf(m.getEventsInRange(at(2025, 5, 1), at(2025, 5, 31), QString::fromUtf8(query))),
              QStringList{"minutes"})
        << query;
  EXPECT_EQ(idsOf(m.getEventsInRange(at(2025, 5, 1), at(2025, 5, 31), QString::fromUtf8("\u3000会议\u3000"))),
            (QStringList{"minutes", "plan"}));
}

TEST(EventManager, ResultOrderAndFilters) {
  Store s;
  auto& m = s.manager();
  auto a = timed("a", at(2025, 5, 5, 9), 60);
  a->remoteId = "7";
  auto b = timed("b", at(2025, 5, 5, 9), 60);
  b->remoteId = "12";
  m.addEvent(a);
  m.addEvent(b);
  m.addEvent(allDay("one", at(2025, 5, 5), 1));
  m.addEvent(allDay("two", at(2025, 5, 4), 2));
  m.addEvent(timed("hidden", at(2025, 5, 5, 8), 60, "hidden_cal"));
  m.addEvent(timed("nocat", at(2025, 5, 5, 8), 60, "unknown"));
  EXPECT_EQ(idsOf(m.getEventsForDay(at(2025, 5, 5))), (QStringList{"two", "one", "b", "a"}));

  m.showOnlyCategory("hidden_cal");
  EXPECT_EQ(s.fakes.calendars->saves, QStringList{"hidden_cal:on"});
  EXPECT_FALSE(m.isCategoryVisible("default_category_work"));
  EXPECT_EQ(idsOf(m.getEventsForDay(at(2025, 5, 5))), QStringList{"hidden"});
  m.clearSpotlight();
  EXPECT_EQ(s.fakes.calendars->saves, (QStringList{"hidden_cal:on", "hidden_cal:off"}));
  EXPECT_EQ(idsOf(m.getEventsForDay(at(2025, 5, 5))), (QStringList{"two", "one", "b", "a"}));

  m.applySearchAndCategoryFilter = false;
  m.clearDayCache();
  EXPECT_EQ(m.getEventsForDay(at(2025, 5, 5)).size(), 6);
}

TEST(EventManager, OccurrenceIdsResolveToCopiesOfTheirSeries) {
  Store s;
  auto& m = s.manager();
  auto series = timed("s", at(2025, 5, 5, 9, 30), 60);
  series->recurrence = weekly();
  m.addEvent(series);
  auto occurrence = m.getEvent("s__2025-03-03");  // not an occurrence of the rule: still answered
  ASSERT_TRUE(occurrence);
  EXPECT_EQ(occurrence->start, at(2025, 3, 3, 9, 30));
  EXPECT_EQ(occurrence->end, at(2025, 3, 3, 10, 30));
  EXPECT_FALSE(occurrence->recurrence);
  EXPECT_FALSE(m.getEvent("s__not-a-date"));
  const auto parsed = m.parseSeriesInstance(*occurrence);
  EXPECT_EQ(parsed.masterId, "s");
  EXPECT_TRUE(parsed.isInstance);
  EXPECT_EQ(parsed.master, series);
  EXPECT_EQ(parsed.date->year(), 2025);
}

// A pulled copy is the later write in the server's order: it goes over the
// synced local copy whatever either stamp says (a device's clock may run
// ahead or behind), and nothing travels back to the queue.
TEST(EventManager, CloudPullsTakeTheServersOrderOverEitherStampAndNeverTravelBack) {
  Store s;
  auto& m = s.manager();
  s.engine->get<net::ServerClock>().observe(at(2025, 5, 4));
  auto local = timed("l", at(2025, 5, 5, 9), 60, "cloud_work");
  local->remoteId = "R1";
  m.addEvent(local);
  s.flush();
  s.fakes.sync->tasks.clear();
  local->updatedAt = at(2025, 5, 2);

  bool done = false, applied = false;
  for (const auto& [stamp, start] : {std::pair{at(2025, 5, 1), at(2025, 5, 5, 11)}, std::pair{at(2025, 5, 3), at(2025, 5, 5, 12)}}) {
    auto pulled = timed("x", start, 60, "cloud_work");
    pulled->remoteId = "R1";
    pulled->updatedAt = stamp;
    done = applied = false;
    m.upsertFromServer(pulled, Json::object(), [&](bool ok, const QString&) { applied = ok; done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(applied);
    EXPECT_EQ(m.storedEvent("l")->start, start);
    EXPECT_EQ(m.storedEvent("l")->syncStatus, SyncStatus::synced);
    EXPECT_FALSE(m.storedEvent("x"));
  }

  // An id that collides with an unrelated local event gets a new id.
  auto collide = timed("l", at(2025, 5, 6, 8), 30, "cloud_work");
  collide->remoteId = "R2";
  done = false;
  m.upsertFromServer(collide, Json::object(), [&](bool, const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_NE(collide->id, "l");
  EXPECT_EQ(m.getEventByRemoteId("R2"), collide);
  EXPECT_EQ(m.storedEvent("l")->remoteId, "R1");
  EXPECT_TRUE(s.fakes.sync->tasks.isEmpty());
}

// At the start the records' load asks the views to refresh the virtual items
// it brings, and the store's own load then refreshes every view: the views
// ask for their items once, not again when the records' refresh comes due (a
// large store's months were asked for twice).
TEST(EventManager, AWholeRefreshTakesAWaitingVirtualRefreshAlong) {
  Store s;
  auto& m = s.manager();
  int month = 0;
  CalendarViewNotifiers::of(m).addMonthNotifier(at(2025, 5, 1))->addListener([&] { ++month; });
  m.virtualEventsChanged();
  m.loadFromList({timed("e", at(2025, 5, 5, 9), 30)});
  ASSERT_TRUE(waitUntil([&] { return month == 1; }));
  // Past the half second the virtual refresh waits.
  QTest::qWait(800);
  EXPECT_EQ(month, 1);
}

// The store tells what changed once each write has answered, the changes
// of a burst folded into one signal; the views of the days it names hear of
// it once, the others not at all.
TEST(EventManager, ABurstOfWritesGivesOneNoticePerViewShowingThem) {
  Store s;
  auto& m = s.manager();
  auto& views = CalendarViewNotifiers::of(m);
  int april = 0, may = 0, page = 0, list = 0;
  views.addMonthNotifier(at(2025, 4, 1))->addListener([&] { ++april; });
  views.addMonthNotifier(at(2025, 5, 1))->addListener([&] { ++may; });
  views.setCalendarView(CalendarView::week);
  views.addWeekNotifier(at(2025, 5, 4))->addListener([&] { ++page; });
  views.listViewUpdate = [&](bool, std::optional<DateTime>, bool) { ++list; };
  QList<ItemsChange> changes;
  QObject::connect(&m, &EventManager::itemsChanged, [&](const ItemsChange& c) { changes << c; });
  for (int i = 0; i < 10; ++i) m.addEvent(timed(QString("e%1").arg(i), at(2025, 5, 5, 9), 30));
  // Nothing is told before the rows are written.
  EXPECT_TRUE(changes.isEmpty());
  EXPECT_EQ(may, 0);
  QStringList told;
  ASSERT_TRUE(waitUntil([&] {
    told.clear();
    for (const ItemsChange& c : changes) told << c.ids;
    return told.size() == 10;
  }));
  QTest::qWait(100);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(told.contains(QString("e%1").arg(i)));
  for (const ItemsChange& c : changes) {
    EXPECT_FALSE(c.whole);
    // The event's days, with a day's margin for other zones' clocks.
    for (const DateRange& r : c.ranges) {
      EXPECT_FALSE(r.from.isAfter(at(2025, 5, 5, 9)));
      EXPECT_FALSE(r.to.isBefore(at(2025, 5, 5, 9, 30)));
      EXPECT_TRUE(r.to.isBefore(at(2025, 5, 7)));
    }
  }
  EXPECT_EQ(april, 0);
  EXPECT_GE(may, 1);
  EXPECT_LE(may, int(changes.size()));
  EXPECT_EQ(page, may);
  EXPECT_LE(changes.size(), 3);  // a burst, not a signal per row
  EXPECT_EQ(list, 0);  // the list view is not the current view
  const int mayBefore = may;

  // What every query depends on reaches every view, folded into one notice.
  s.clock->advanceMillis(1);
  m.queryInputsChanged();
  m.queryInputsChanged();
  ASSERT_TRUE(waitUntil([&] { return april == 1; }));
  QTest::qWait(100);
  EXPECT_EQ(april, 1);
  EXPECT_EQ(may, mayBefore + 1);
  EXPECT_EQ(page, mayBefore + 1);
  EXPECT_TRUE(changes.last().whole);
  EXPECT_FALSE(changes.last().listFirst);  // no item changed: the grids go first

  // A write after it is told as its own days, an item change again: what the
  // refresh before it was does not carry over.
  const qsizetype told2 = changes.size();
  m.addEvent(timed("after", at(2025, 5, 6, 9), 30));
  ASSERT_TRUE(waitUntil([&] { return changes.size() > told2 && changes.last().ids.contains("after"); }));
  EXPECT_FALSE(changes.last().whole);
  EXPECT_TRUE(changes.last().listFirst);
  EXPECT_EQ(april, 1);

  // setCalendarView(days3) drops the page registry; month keeps it.
  views.setCalendarView(CalendarView::month);
  ASSERT_TRUE(views.weekEventUI);
  EXPECT_EQ(views.weekEventUI->size(), 1);
  views.setCalendarView(CalendarView::days3);
  EXPECT_EQ(views.weekEventUI->size(), 0);
  EXPECT_EQ(views.weekEventUI->daysPerPage(), 3);
}

TEST(EventManager, VirtualItemsOfRegisteredSourcesJoinQueries) {
  struct Notes final : CalendarItemSource {
    QList<ItemPtr> items;
    int asked = 0;
    QList<ItemPtr> itemsInRange(const DateTime&, const DateTime&) override {
      ++asked;
      return items;
    }
  };
  Store s;
  auto& m = s.manager();
  auto notes = std::make_shared<Notes>();
  auto note = allDay("note_1", at(2025, 5, 7), 1, "default_category_note");
  notes->items << note;
  auto repeating = timed("todo_r", at(2025, 5, 5, 8), 30, "default_category_note");
  repeating->recurrence = EventRecurrence(FrequencyType::daily);
  notes->items << repeating;
  m.addItemSource(notes);
  m.addEvent(timed("a", at(2025, 5, 7, 9), 30));
  EXPECT_EQ(idsOf(m.getEventsForDay(at(2025, 5, 7))), (QStringList{"note_1", "todo_r__2025-05-07", "a"}));
  const int asked = notes->asked;
  (void)m.getEventsForDay(at(2025, 5, 7));
  EXPECT_EQ(notes->asked, asked);  // answered from the cache
  m.virtualEventsChanged();
  (void)m.getEventsForDay(at(2025, 5, 7));
  EXPECT_EQ(notes->asked, asked + 1);
}

}  // namespace

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST(EventManager, ResultOrderIsAStrictTotalOrder) {
  // Server ids, creation times and starts drawn from small sets, so that the
  // tie-breaks meet each other often.
  QRandomGenerator rng(20251216);
  const QStringList remoteIds{"", "7", "12", "abc@example.org", "30"};
  QList<EventPtr> items;
  for (int i = 0; i < 60; ++i) {
    const bool isAllDay = rng.bounded(3) == 0;
    const DateTime day = at(2025, 5, 1 + rng.bounded(3), 8 + rng.bounded(2));
    auto e = isAllDay ? allDay(QString("e%1").arg(i), day.startOfDay(), 1 + rng.bounded(2))
                      : timed(QString("e%1").arg(i), day, 30);
    e->remoteId = remoteIds[rng.bounded(remoteIds.size())];
    e->createdAt = at(2025, 1, 1 + rng.bounded(3));
    items << e;
  }
  const auto cmp = [](const EventPtr& a, const EventPtr& b) { return EventManager::compareCalendarItems(*a, *b); };
  for (const auto& a : items) {
    EXPECT_EQ(cmp(a, a), 0);
    for (const auto& b : items) {
      if (a != b) {
        EXPECT_NE(cmp(a, b), 0) << a->id.toStdString() << " " << b->id.toStdString();
      }
      ASSERT_EQ(sign(cmp(a, b)), -sign(cmp(b, a)));
      for (const auto& c : items)
        if (cmp(a, b) < 0 && cmp(b, c) < 0) {
          ASSERT_LT(cmp(a, c), 0) << a->id.toStdString() << " " << b->id.toStdString() << " " << c->id.toStdString();
        }
    }
  }
  // The case that went round in a circle when a missing server id fell
  // through to the creation time: 12 before 7 by id, 7 before the local item
  // by creation, the local item before 12 by creation.
  auto twelve = timed("x", at(2025, 5, 5, 9), 30);
  twelve->remoteId = "12";
  twelve->createdAt = at(2025, 1, 1);
  auto seven = timed("y", at(2025, 5, 5, 9), 30);
  seven->remoteId = "7";
  seven->createdAt = at(2025, 1, 3);
  auto local = timed("z", at(2025, 5, 5, 9), 30);
  local->createdAt = at(2025, 1, 2);
  QList<EventPtr> three{twelve, seven, local};
  QStringList firstOrder;
  for (int round = 0; round < 6; ++round) {
    std::next_permutation(three.begin(), three.end());
    QList<EventPtr> sorted = three;
    std::sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return cmp(a, b) < 0; });
    QStringList order;
    for (const auto& e : sorted) order << e->id;
    if (round == 0) firstOrder = order;
    EXPECT_EQ(order, firstOrder);
  }
  EXPECT_EQ(firstOrder, (QStringList{"z", "x", "y"}));
}

namespace {

EventManager::ScopeQuestion answering(const char* scope) {
  return [scope](std::function<void(std::optional<SeriesScope>)> answer) {
    answer(scope ? seriesScopeFromText(QString::fromLatin1(scope)) : std::nullopt);
  };
}

// Occurrence starts of everything in a wide range, as "MM-dd hh:mm".
QStringList startsIn(EventManager& m, const DateTime& from, const DateTime& to) {
  QStringList out;
  for (const auto& item : m.computeEventsInRange(from, to)) out << item->start->toIso8601().mid(5, 11).replace('T', ' ');
  out.sort();
  return out;
}

bool move(EventManager& m, const QString& occurrenceId, const DateTime& newStart, int minutes, const char* scope) {
  const EventPtr item = m.getEvent(occurrenceId);
  if (!item) return false;
  std::optional<bool> result;
  m.handleRecurrenceEventMove(item, newStart, newStart.addMinutes(minutes), answering(scope),
                              [&](bool ok) { result = ok; });
  return result.value_or(false);
}

}  // namespace

struct CountedSplit {
  const char* name;
  const char* occurrence;  // id suffix of the dragged occurrence
  DateTime newStart;
  int expectedTotal;
};

class CountedSeriesSplit : public testing::TestWithParam<CountedSplit> {};

TEST_P(CountedSeriesSplit, ThisAndFollowingKeepsTheTotalCount) {
  const CountedSplit& c = GetParam();
  Store s;
  auto& m = s.manager();
  auto series = timed("daily", at(2025, 5, 1, 9), 60);
  EventRecurrence::Options o;
  o.count = 10;
  series->recurrence = EventRecurrence(FrequencyType::daily, o);
  m.addEvent(series);
  ASSERT_EQ(startsIn(m, at(2025, 4, 1), at(2025, 7, 1)).size(), 10);

  ASSERT_TRUE(move(m, QStringLiteral("daily__") + c.occurrence, c.newStart, 60, "future"));
  const QStringList after = startsIn(m, at(2025, 4, 1), at(2025, 7, 1));
  EXPECT_EQ(after.size(), c.expectedTotal) << after.join(", ").toStdString();
  // The part before the dragged day stays as it was.
  EXPECT_EQ(after.first(), "05-01 09:00");
}

INSTANTIATE_TEST_SUITE_P(
    Moves, CountedSeriesSplit,
    testing::Values(CountedSplit{"SameDayLaterTime", "2025-05-04", at(2025, 5, 4, 15), 10},
                    CountedSplit{"TwoDaysLater", "2025-05-04", at(2025, 5, 6, 9), 10},
                    CountedSplit{"LastOccurrence", "2025-05-10", at(2025, 5, 12, 9), 10},
                    // An id past the series' end still resolves to a copy;
                    // splitting there must not add occurrences.
                    CountedSplit{"PastTheEnd", "2025-05-20", at(2025, 5, 21, 9), 10}),
    [](const testing::TestParamInfo<CountedSplit>& info) { return std::string(info.param.name); });

// "This and following" on the day after a clock change: the old part runs
// through the calendar day before the cut, not 24 hours before it (which
// falls an hour short of midnight there). Also run under Europe/Berlin.
TEST(EventManager, ThisAndFollowingNextToAClockChangeKeepsTheDayBefore) {
  Store s;
  auto& m = s.manager();
  auto series = timed("daily", at(2024, 3, 28, 9), 60);
  series->recurrence = EventRecurrence(FrequencyType::daily);
  m.addEvent(series);
  ASSERT_TRUE(move(m, "daily__2024-04-01", at(2024, 4, 1, 10), 60, "future"));
  EXPECT_EQ(startsIn(m, at(2024, 3, 28), at(2024, 4, 2, 23)),
            (QStringList{"03-28 09:00", "03-29 09:00", "03-30 09:00", "03-31 09:00", "04-01 10:00", "04-02 10:00"}));
}

// An imported series lists dates beside its rule; its end ends the rule
// only. Cut by "this and following", each listed date stays with one part.
TEST(EventManager, ListedDatesOutliveTheRuleAndFollowTheirPart) {
  Store s;
  auto& m = s.manager();
  auto series = timed("listed", at(2025, 5, 5, 9), 60);  // Mondays
  EventRecurrence::Options o;
  o.byWeekdays = QList<Weekday>{Weekday::mo};
  o.until = DateTime::local(2025, 5, 19);
  o.icsRuleText = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO\nRDATE:20250507T090000,20250528T090000");
  series->recurrence = EventRecurrence(FrequencyType::weekly, o);
  m.addEvent(series);
  EXPECT_EQ(startsIn(m, at(2025, 5, 1), at(2025, 6, 30)),
            (QStringList{"05-05 09:00", "05-07 09:00", "05-12 09:00", "05-19 09:00", "05-28 09:00"}));

  ASSERT_TRUE(move(m, "listed__2025-05-12", at(2025, 5, 12, 10), 60, "future"));
  EXPECT_EQ(startsIn(m, at(2025, 5, 1), at(2025, 6, 30)),
            (QStringList{"05-05 09:00", "05-07 09:00", "05-12 10:00", "05-19 10:00", "05-28 09:00"}));
}

// Cut before an occurrence, the following part's excluded dates are logged.
TEST(EventManager, ASeriesCutLogsTheFollowingPartsExcludedDates) {
  auto series = timed("mon", at(2025, 5, 5, 9), 60);  // Mondays
  series->recurrence = weekly();
  series->exDates = QList<DateTime>{at(2025, 5, 19, 9)};
  auto log = std::make_unique<StdoutCapture>();
  const SeriesChanges::SeriesSplit split =
      SeriesChanges::splitSeriesBefore(*series, at(2025, 5, 12, 9), at(2025, 5, 12, 10), false);
  const QString written = log->text();
  log.reset();
  ASSERT_TRUE(split.followingExDates);
  ASSERT_EQ(split.followingExDates->size(), 1);
  // The moved days as the shift gives them, before they take the new time of day.
  EXPECT_TRUE(written.contains(QStringLiteral("newExDates: [") + at(2025, 5, 19).toIso8601() + u']'))
      << written.toStdString();
}

TEST(EventManager, MovingOccurrencesOfASeries) {
  Store s;
  auto& m = s.manager();
  auto series = timed("mon", at(2025, 5, 5, 9), 60);  // Mondays
  series->recurrence = EventRecurrence(FrequencyType::weekly);
  m.addEvent(series);
  const DateTime from = at(2025, 5, 1), to = at(2025, 5, 31);
  const QStringList mondays{"05-05 09:00", "05-12 09:00", "05-19 09:00", "05-26 09:00"};
  ASSERT_EQ(startsIn(m, from, to), mondays);

  // Cancelled: nothing changes.
  EXPECT_FALSE(move(m, "mon__2025-05-12", at(2025, 5, 14, 9), 60, nullptr));
  EXPECT_EQ(startsIn(m, from, to), mondays);

  // Only this one: the series skips 12 May and a standalone copy stands on 14 May.
  EXPECT_TRUE(move(m, "mon__2025-05-12", at(2025, 5, 14, 9), 60, "single"));
  EXPECT_EQ(startsIn(m, from, to), (QStringList{"05-05 09:00", "05-14 09:00", "05-19 09:00", "05-26 09:00"}));
  EXPECT_EQ(m.eventCount(), 2);

  // The whole series, dragged by an occurrence one hour later.
  EXPECT_TRUE(move(m, "mon__2025-05-19", at(2025, 5, 19, 10), 60, "all"));
  EXPECT_EQ(startsIn(m, from, to), (QStringList{"05-05 10:00", "05-14 09:00", "05-19 10:00", "05-26 10:00"}));

  // This and the following: a new series on Wednesdays from 21 May.
  EXPECT_TRUE(move(m, "mon__2025-05-19", at(2025, 5, 21, 10), 60, "future"));
  EXPECT_EQ(startsIn(m, from, to), (QStringList{"05-05 10:00", "05-14 09:00", "05-21 10:00", "05-28 10:00"}));
  EXPECT_EQ(m.eventCount(), 3);
}

// A start-up reminder pass that fails on the way is logged, and the server's
// reminder set still hears once that the events are done.
TEST(EventManager, AFailingStartUpReminderPassIsLoggedAndStillEndsOnce) {
  Store s;
  for (const char* id : {"a", "b"}) {
    auto e = timed(id, at(2025, 5, 5, 9), 60);
    e->reminders = QList<EventReminder>{EventReminder()};
    s.manager().addEvent(e);
  }
  s.flush();
  s.open();
  s.fakes.reminders->doneCount = 0;
  s.fakes.notifications->failCreate = true;
  auto log = std::make_unique<StdoutCapture>();
  bool loaded = false;
  s.manager().loadFromDatabase(false, [&](const QString&) { loaded = true; });
  const bool finished = waitUntil([&] { return loaded && s.fakes.reminders->doneCount > 0; }, 30000);
  QTest::qWait(20);
  const QString written = log->text();
  log.reset();
  ASSERT_TRUE(finished);
  EXPECT_EQ(s.fakes.reminders->doneCount, 1);
  EXPECT_EQ(written.count(QStringLiteral("EventManager: 启动提醒准备失败: 通知服务不可用\n")), 1) << written.toStdString();
}

// A load that cannot read the file (written by a newer version) is no change:
// the server's reminder set hears of no events and stops waiting for them.
TEST(EventManager, ALoadThatCannotReadTheFileTellsTheReminderSetItIsDoneWithoutEvents) {
  Store s;
  s.manager().addEvent(timed("kept", at(2025, 5, 5, 9), 60));
  s.flush();
  s.engine.reset();
  {
    auto db = SqliteDatabase::open(s.dir.filePath("events.db"));
    ASSERT_TRUE(db && db->setUserVersion(EventDatabase::schemaVersion + 1));
  }
  s.open();
  int announced = 0;
  QObject::connect(&s.engine->get<StoreChanges>(), &StoreChanges::changed, [&](const StoreChange& c) {
    if (c.store == StoreKind::events) ++announced;
  });
  QString error;
  bool done = false;
  s.manager().loadFromDatabase(false, [&](const QString& e) {
    error = e;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(s.fakes.reminders->doneCount, 1);
  EXPECT_TRUE(s.fakes.reminders->added.isEmpty());
  EXPECT_EQ(announced, 0);
}
