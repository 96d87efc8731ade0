// What the event store does when events.db fails it: a write that does not
// land, a file another program keeps locked, a damaged page.

#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/series_changes.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"

#include "calendar/event/event_store_fakes.h"
#include "support/event_loop.h"
#include "support/few_cores.h"
#include "support/sqlite_damage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

EventPtr timedEvent(const QString& id, int day, const QString& title = {}) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = title.isEmpty() ? id : title;
  e->categoryId = "default_category_work";
  e->start = DateTime::local(2025, 5, day, 9, 0);
  e->end = e->start->addMinutes(60);
  return e;
}

QString waitDone(FunctionRef<void(EventManager::Done)> start, int timeoutMs = 5000) {
  std::optional<QString> result;
  start([&](const QString& error) { result = error; });
  EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, timeoutMs));
  return result.value_or("no answer");
}

int rowCount(const QString& path) {
  auto raw = SqliteDatabase::open(path);
  int count = -1;
  if (raw) (void)raw->query("SELECT COUNT(*) FROM events", {}, [&](const SqliteStatement& s) { count = int(s.int64(0)); });
  return count;
}

// Writes into events.db fail from now on, as a full disk would make them.
void failWrites(const QString& path) {
  auto raw = SqliteDatabase::open(path);
  ASSERT_TRUE(raw);
  for (const char* when : {"INSERT", "UPDATE", "DELETE"})
    ASSERT_TRUE(raw->exec(QString("CREATE TRIGGER fail_%1 BEFORE %1 ON events BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                              .arg(when)));
}

TEST(EventStoreSafety, AFailedWriteReachesTheCallerRestoresTheIndexAndTellsTheUser) {
  EventStoreFixture s;
  s.load();
  auto& m = s.manager();
  ASSERT_EQ(waitDone([&](auto done) { m.addEvent(timedEvent("kept", 5, "原标题"), done); }), "");
  failWrites(s.dir.filePath("events.db"));
  const QStringList alertsBefore = s.engine->get<DataAlerts>().raised();

  // A new event that does not reach the file leaves the index.
  const QString addError = waitDone([&](auto done) { m.addEvent(timedEvent("lost", 6), done); });
  EXPECT_TRUE(addError.contains("disk is full")) << addError.toStdString();
  EXPECT_FALSE(m.storedEvent("lost"));

  // An edit given as a new object, and one made in place, both go back to the row.
  auto edited = std::make_shared<CalendarEvent>(*m.storedEvent("kept"));
  edited->title = "新标题";
  EXPECT_NE(waitDone([&](auto done) { m.updateEvent(edited, done); }), "");
  EXPECT_EQ(m.storedEvent("kept")->title, "原标题");
  EventPtr inPlace = m.storedEvent("kept");
  inPlace->title = "就地修改";
  EXPECT_NE(waitDone([&](auto done) { m.updateEvent(inPlace, done); }), "");
  EXPECT_EQ(m.storedEvent("kept")->title, "原标题");
  EXPECT_EQ(m.getEventsInRange(DateTime::local(2025, 5, 1, 0, 0), DateTime::local(2025, 5, 31, 0, 0)).size(), 1);

  // A delete the file refuses leaves the event where it was.
  EXPECT_NE(waitDone([&](auto done) { m.deleteEvent("kept", {}, done); }), "");
  ASSERT_TRUE(m.storedEvent("kept"));
  EXPECT_EQ(m.getEventsInRange(DateTime::local(2025, 5, 1, 0, 0), DateTime::local(2025, 5, 31, 0, 0)).size(), 1);

  const QStringList alerts = s.engine->get<DataAlerts>().raised();
  EXPECT_EQ(alerts.size() - alertsBefore.size(), 3);
  EXPECT_TRUE(alerts.last().startsWith("日程未能保存")) << alerts.last().toStdString();

  // What the screen showed is what the next start shows.
  s.open();
  s.load();
  EXPECT_EQ(s.manager().eventCount(), 1);
  EXPECT_EQ(s.manager().storedEvent("kept")->title, "原标题");
}

// Reminders, the sync queue and usage follow the written row: a write the
// file refuses leaves none of them behind, and no change signal.
TEST(EventStoreSafety, ARefusedWriteQueuesNoSyncTaskAndSchedulesNoReminder) {
  EventStoreFixture s;
  s.load();
  auto& m = s.manager();
  failWrites(s.dir.filePath("events.db"));
  QList<ItemsChange> changes;
  QObject::connect(&m, &EventManager::itemsChanged, [&](const ItemsChange& c) { changes << c; });
  auto e = timedEvent("refused", 7);
  e->reminders = QList<EventReminder>{EventReminder()};
  EXPECT_NE(waitDone([&](auto done) { m.addEvent(e, done); }), "");
  EXPECT_TRUE(s.fakes.sync->tasks.isEmpty());
  EXPECT_TRUE(s.fakes.notifications->created.isEmpty());
  EXPECT_TRUE(s.fakes.usage->features.isEmpty());
  EXPECT_FALSE(m.storedEvent("refused"));
  // The index goes back to the file: the views query everything again; no
  // signal announces the refused row as written.
  ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty(); }));
  for (const ItemsChange& c : changes) EXPECT_TRUE(c.whole);
}

// Deletions of several events that the file refuses leave every one of them
// where it was, with nothing queued: a list delete and a delete that also
// leaves a day out of a series. Once the file takes writes, the deletions and
// the series land together and only then reach the sync queue.
TEST(EventStoreSafety, ARefusedBatchDeleteKeepsEveryEventAndQueuesNothing) {
  EventStoreFixture s;
  s.load();
  auto& m = s.manager();
  for (const auto& [id, day] : {std::pair{"a", 5}, {"b", 6}, {"c", 7}})
    ASSERT_EQ(waitDone([&](auto done) { m.addEvent(timedEvent(id, day), done); }), "");
  auto weekly = timedEvent("w", 5);
  weekly->recurrence = EventRecurrence(FrequencyType::weekly, EventRecurrence::Options{});
  ASSERT_EQ(waitDone([&](auto done) { m.addEvent(weekly, done); }), "");
  const QString file = s.dir.filePath("events.db");
  failWrites(file);
  drainEvents(50);
  s.fakes.sync->tasks.clear();
  const auto leftOut = [&] {
    auto w = std::make_shared<CalendarEvent>(*m.storedEvent("w"));
    SeriesChanges::excludeDay(*w, DateTime::local(2025, 5, 12));
    return w;
  };

  EXPECT_NE(waitDone([&](auto done) { m.deleteEventList({"a", "b"}, {}, done); }), "");
  EXPECT_TRUE(m.storedEvent("a"));
  EXPECT_TRUE(m.storedEvent("b"));
  EXPECT_NE(waitDone([&](auto done) { m.deleteEventsTogether({"c"}, {leftOut()}, done); }), "");
  EXPECT_TRUE(m.storedEvent("c"));
  EXPECT_FALSE(m.storedEvent("w")->exDates);
  EXPECT_EQ(m.getEventsInRange(DateTime::local(2025, 5, 1, 0, 0), DateTime::local(2025, 5, 8, 0, 0)).size(), 4);
  drainEvents(50);
  EXPECT_TRUE(s.fakes.sync->tasks.isEmpty());
  EXPECT_EQ(rowCount(file), 4);

  {
    auto raw = SqliteDatabase::open(file);
    ASSERT_TRUE(raw);
    for (const char* when : {"INSERT", "UPDATE", "DELETE"})
      ASSERT_TRUE(raw->exec(QStringLiteral("DROP TRIGGER fail_%1").arg(QLatin1String(when))));
  }
  EXPECT_EQ(waitDone([&](auto done) { m.deleteEventsTogether({"a", "c"}, {leftOut()}, done); }), "");
  EXPECT_FALSE(m.storedEvent("a"));
  EXPECT_FALSE(m.storedEvent("c"));
  ASSERT_TRUE(m.storedEvent("w")->exDates);
  EXPECT_EQ(m.storedEvent("w")->exDates->size(), 1);
  EXPECT_EQ(rowCount(file), 2);
  drainEvents(50);
  using Op = EventSyncQueue::Operation;
  EXPECT_EQ(s.fakes.sync->tasks, (QList<std::pair<QString, Op>>{{"w", Op::update}, {"a", Op::remove}, {"c", Op::remove}}));
}

TEST(EventStoreSafety, AFileLockedByAnotherProgramIsRetriedAndNeverShownAsEmpty) {
  EventStoreFixture s;
  ASSERT_EQ(waitDone([&](auto done) { s.manager().addEvent(timedEvent("a", 5), done); }), "");
  s.open();

  // Another program holds the file exclusively.
  auto other = SqliteDatabase::open(s.dir.filePath("events.db"));
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->exec("PRAGMA locking_mode=EXCLUSIVE"));
  ASSERT_TRUE(other->exec("BEGIN EXCLUSIVE"));

  auto& m = s.manager();
  const QString error = waitDone([&](auto done) { m.loadFromDatabase(false, done); }, 20000);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(m.loadState(), EventManager::LoadState::unavailable);
  EXPECT_TRUE(s.engine->get<DataAlerts>().raised().contains(QString::fromUtf8(EventManager::busyMessage)));

  // Once it lets go, the store reads the file on its own.
  ASSERT_TRUE(other->exec("COMMIT"));
  other.reset();
  EXPECT_TRUE(waitUntil([&] { return m.loadState() == EventManager::LoadState::loaded; }, 20000));
  EXPECT_TRUE(m.storedEvent("a"));
  EXPECT_EQ(s.engine->get<DataAlerts>().raised().count(QString::fromUtf8(EventManager::busyMessage)), 1);
}

TEST(EventStoreSafety, ADamagedPageKeepsACopyLoadsTheRestAndWritesIntoAFreshFile) {
  EventStoreFixture s;
  s.load();
  const int total = 400;
  QList<EventPtr> events;
  for (int i = 0; i < total; ++i) {
    auto e = timedEvent(QString("e%1").arg(i, 3, 10, QChar('0')), 1 + i % 28);
    e->description = QString(300, QChar(u'记'));  // many rows per file, one page per few rows
    events << e;
  }
  ASSERT_EQ(waitDone([&](auto done) { s.manager().addEventListAsync(events, "default_category_work", done); }, 20000), "");
  const QString path = s.dir.filePath("events.db");
  s.engine.reset();  // closes the file (and folds the WAL into it)
  ASSERT_GT(damageTableLeafPage(path), 2);
  QFile damaged(path);
  ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
  const QByteArray damagedBytes = damaged.readAll();
  damaged.close();

  s.open();
  s.load();
  auto& m = s.manager();
  EXPECT_EQ(m.loadState(), EventManager::LoadState::loaded);
  const int loaded = m.eventCount();
  EXPECT_GT(loaded, total / 2);
  EXPECT_LT(loaded, total);

  // The damaged file is kept aside as it was, and the user is told.
  const QStringList copies = QDir(s.dir.path()).entryList({"events.db.damaged-*"}, QDir::Files);
  ASSERT_EQ(copies.filter(QRegularExpression("damaged-\\d{8}-\\d{6}$")).size(), 1) << copies.join(",").toStdString();
  QFile copy(s.dir.filePath(copies.filter(QRegularExpression("\\d$")).first()));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), damagedBytes);
  const QStringList alerts = s.engine->get<DataAlerts>().raised();
  ASSERT_FALSE(alerts.isEmpty());
  EXPECT_TRUE(alerts.last().contains(QString::number(loaded))) << alerts.last().toStdString();
  // Told once: by the load that found it, not again by the file's worker.
  EXPECT_EQ(alerts.filter("已损坏").size(), 1) << alerts.join("\n").toStdString();

  // New writes go into a sound file, and a restart sees them all.
  ASSERT_EQ(waitDone([&](auto done) { m.addEvent(timedEvent("after", 9), done); }), "");
  {
    auto raw = SqliteDatabase::open(path);
    ASSERT_TRUE(raw);
    QString check;
    ASSERT_TRUE(raw->query("PRAGMA integrity_check", {}, [&](const SqliteStatement& st) { check = st.text(0); }));
    EXPECT_EQ(check, "ok");
  }
  s.open();
  s.load();
  EXPECT_EQ(s.manager().eventCount(), loaded + 1);
  EXPECT_EQ(rowCount(path), loaded + 1);
}

// events.db at `path` with `total` events, then one of its table's pages damaged.
void writeDamagedEventsFile(const QString& path, int total) {
  {
    EventDatabase db(path);
    // Each day's row made once: the rows of a day differ only in their id, which is their title too.
    QList<Json> days;
    for (int day = 1; day <= 28; ++day) days << timedEvent(QStringLiteral("e"), day)->toJsonFull();
    QList<Json> rows;
    rows.reserve(total);
    for (int i = 0; i < total; ++i) {
      const std::string id = QString("e%1").arg(i, 4, 10, QChar('0')).toStdString();
      Json row = days[i % 28];
      row["id"] = id;
      row["title"] = id;
      rows << std::move(row);
    }
    ASSERT_EQ(waitDone([&](auto done) { db.insertRows(rows, done); }, 20000), "");
  }
  ASSERT_GT(damageTableLeafPage(path), 2);
}

// A load of every row, and the runs it handed over meanwhile: a restart voids
// the runs before it.
struct DamagedLoad {
  EventDatabase::LoadedEvents loaded;
  QStringList ids;     // the answer's
  QStringList runIds;  // the runs' since the last restart
  qsizetype voided = 0;
  int restarts = 0;
};
DamagedLoad loadThroughDamage(EventDatabase& db) {
  DamagedLoad out;
  bool done = false;
  db.selectAllEvents(
      [&](EventDatabase::LoadedEvents result, const QString& error) {
        EXPECT_EQ(error, "");
        out.loaded = std::move(result);
        done = true;
      },
      [&](const QList<EventPtr>& events, bool restart) {
        EXPECT_FALSE(done);
        if (restart) {
          out.voided += out.runIds.size();
          out.runIds.clear();
          ++out.restarts;
        }
        for (const EventPtr& e : events) out.runIds << e->id;
      });
  EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
  for (const EventPtr& e : std::as_const(out.loaded.events)) out.ids << e->id;
  return out;
}

// A load hands its events over in runs as it reads them; a pass cut short by
// a damaged page is voided by the restart of the pass over the rebuilt file,
// so the runs add up to the answer, in its order.
TEST(EventStoreSafety, RunsReadBeforeADamagedPageAreVoidedByTheRestart) {
  QTemporaryDir dir;
  const QString path = dir.filePath("events.db");
  const int total = 3000;
  ASSERT_NO_FATAL_FAILURE(writeDamagedEventsFile(path, total));

  EventDatabase db(path);
  const DamagedLoad load = loadThroughDamage(db);
  ASSERT_TRUE(load.loaded.recovery);
  EXPECT_EQ(load.restarts, 1);
  EXPECT_GT(load.voided, 0);
  EXPECT_GT(load.ids.size(), total / 2);
  EXPECT_LT(load.ids.size(), total);
  EXPECT_EQ(load.runIds, load.ids);
}

// On one core the reader decodes the rows it reads itself, on two so do
// both readers of a split read, and on eight the four readers of one, whose
// middle ranges hold the damaged page. A pass cut short by it is read again
// from the rebuilt file by readers of a new pass: the answer and its runs
// hold the rebuilt file's rows once each, in its order.
TEST(EventStoreSafety, OnOneTwoOrEightCoresAPassCutShortIsReadAgainWholeFromTheRebuiltFile) {
  for (const int cores : {1, 2, 8}) {
    SCOPED_TRACE(cores);
    QTemporaryDir dir;
    const QString path = dir.filePath("events.db");
    // Enough for a split read on two cores, and for four readers on eight.
    const int total = cores == 8 ? 14000 : 6000;
    ASSERT_NO_FATAL_FAILURE(writeDamagedEventsFile(path, total));

    const OnFewCores pinned(cores);
    EventDatabase db(path);
    const DamagedLoad load = loadThroughDamage(db);
    ASSERT_TRUE(load.loaded.recovery);
    QStringList rebuilt;
    {
      auto raw = SqliteDatabase::open(path);
      ASSERT_TRUE(raw);
      ASSERT_TRUE(raw->query("SELECT id FROM events ORDER BY rowid", {},
                             [&](const SqliteStatement& st) { rebuilt << st.text(0); }));
    }
    EXPECT_GT(rebuilt.size(), total / 2);
    EXPECT_LT(rebuilt.size(), total);
    EXPECT_EQ(load.ids, rebuilt);
    EXPECT_EQ(load.runIds, rebuilt);
  }
}

// A damaged file that a write finds first (nothing loaded it yet) is kept
// aside and rebuilt as well; the write lands in the fresh file and the user
// is told once.
TEST(EventStoreSafety, AWriteThatFindsTheFileDamagedRebuildsItAndIsTold) {
  EventStoreFixture s;
  const QString path = s.dir.filePath("events.db");
  s.engine.reset();
  {
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write(QByteArray(8192, 'G'));
  }
  s.open();
  auto& db = s.engine->get<EventDatabase>();
  ASSERT_EQ(waitDone([&](auto done) { db.insertRows({timedEvent("w", 3)->toJsonFull()}, done); }), "");
  auto& alerts = s.engine->get<DataAlerts>();
  ASSERT_TRUE(waitUntil([&] { return !alerts.raised().isEmpty(); }));
  QTest::qWait(50);
  ASSERT_EQ(alerts.raised().size(), 1) << alerts.raised().join("\n").toStdString();
  EXPECT_TRUE(alerts.raised()[0].startsWith("日程数据库已损坏")) << alerts.raised()[0].toStdString();
  const QStringList copies = QDir(s.dir.path()).entryList({"events.db.damaged-*"}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(alerts.raised()[0].contains(copies[0]));
  s.engine.reset();
  EXPECT_EQ(rowCount(path), 1);
}

}  // namespace
