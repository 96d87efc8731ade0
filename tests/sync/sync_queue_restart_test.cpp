// The stored queue across a restart: a session killed while it queues leaves
// every change it had stored, and the next session writes nothing to the file
// before it has read it, whatever it queues first and however the read fails
// at first. A re-queue and a restart keep an entry's stop and back-off; a
// full sync whose pull moved a cursor sends it again.

#include "engine/data_alerts.h"
#include "support/sqlite_damage.h"
#include "support/stdout_capture.h"
#include "sync/error_codes.h"
#include "sync/sync_queue_world.h"

#include <QCoreApplication>
#include <QProcess>

#include <sqlite3.h>
#include <signal.h>

#include <cstdio>

namespace {

const char* const kChildDirVariable = "ORUVELIA_SYNC_RESTART_CHILD_DIR";

// A main engine over `dir` whose queue holds every kind (nothing is sent).
struct HeldQueueSession {
  std::unique_ptr<Engine> engine;
  explicit HeldQueueSession(const QString& dir)
      : engine(std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir})) {
    for (const SyncEntityType type : allSyncEntityTypes) sync().setProcessor(type, nullptr);
  }
  SyncQueueManager& sync() { return engine->get<SyncQueueManager>(); }
  void init() {
    bool ready = false;
    sync().init().then([&] { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }, 20000));
  }
  QString save() {
    std::optional<QString> saved;
    sync().persistDirtyQueue().then([&](const QString& e) { saved = e; });
    EXPECT_TRUE(waitUntil([&] { return saved.has_value(); }, 30000));
    return saved.value_or(QStringLiteral("no answer"));
  }
  QList<Json> storedRows() {
    std::optional<QList<Json>> rows;
    engine->get<SyncQueueDatabase>().fetchAllEntries([&](QList<Json> r, QString) { rows = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return rows.has_value(); }, 20000));
    return rows.value_or(QList<Json>());
  }
};

NoteItem restartNote(qint64 id) {
  NoteItem n = SyncQueueWorld::note(id, QStringLiteral("笔记 %1").arg(id));
  n.remoteId = QString::number(500 + id);
  return n;
}

// How many rows of each note id, and the operation of the last one.
QMap<QString, QPair<int, QString>> notesIn(const QList<Json>& rows) {
  QMap<QString, QPair<int, QString>> out;
  for (const Json& row : rows) {
    auto& slot = out[json::getString(row, "entityId")];
    ++slot.first;
    slot.second = json::getString(row, "operationType");
  }
  return out;
}

// The session the restart test kills: it queues a note, and the delete of the
// one before at every fifth, and says so once each change is stored, until
// it is killed.
TEST(SyncQueueRestart, DISABLED_ChildQueuesUntilKilled) {
  const QString dir = qEnvironmentVariable(kChildDirVariable);
  ASSERT_FALSE(dir.isEmpty());
  HeldQueueSession session(dir);
  session.init();
  for (qint64 i = 1;; ++i) {
    session.sync().addNoteSyncTask(restartNote(i), SyncOperationType::create);
    if (i % 5 == 0) session.sync().addNoteSyncTask(restartNote(i - 1), SyncOperationType::remove);
    ASSERT_EQ(session.save(), QString());
    std::printf("stored %lld\n", static_cast<long long>(i));
    std::fflush(stdout);
  }
}

// The last "stored N" a child printed.
qint64 lastStored(const QByteArray& out) {
  qint64 last = 0;
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith("stored ")) last = line.mid(7).toLongLong();
  return last;
}

// Killed with SIGKILL while it queues, a session leaves each stored change in
// the file exactly once; the next session queues a change before it has read
// the file, and every one of them is still there, in memory and in the file.
TEST(SyncQueueRestart, AChangeBeforeTheReadKeepsWhatAKilledSessionStored) {
  QTemporaryDir dir;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildDirVariable), dir.path());
  // The child runs its one test whole, whatever shard of the program this is.
  for (const char* name : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
    env.remove(QString::fromLatin1(name));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=SyncQueueRestart.DISABLED_ChildQueuesUntilKilled")});
  ASSERT_TRUE(child.waitForStarted(20000));
  QByteArray out;
  ASSERT_TRUE(waitUntil(
      [&] {
        out += child.readAllStandardOutput();
        return lastStored(out) >= 40 || child.state() == QProcess::NotRunning;
      },
      60000));
  ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
  ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
  ASSERT_TRUE(child.waitForFinished(20000));
  out += child.readAllStandardOutput();
  const qint64 stored = lastStored(out);
  ASSERT_GE(stored, 40);

  HeldQueueSession next(dir.path());
  // A store announces a change before the engine's start-up has read the queue.
  next.sync().addNoteSyncTask(restartNote(1000), SyncOperationType::create);
  EXPECT_EQ(next.save(), QString());
  next.init();

  const auto check = [&](const QMap<QString, QPair<int, QString>>& notes, const char* where) {
    for (qint64 i = 1; i <= stored; ++i) {
      const QPair<int, QString> slot = notes.value(QString::number(i));
      EXPECT_EQ(slot.first, 1) << where << ": note " << i;
      const bool deleted = (i + 1) % 5 == 0 && i + 1 <= stored;
      if (slot.first == 1) {
        EXPECT_EQ(slot.second, deleted ? "delete" : "create") << where << ": note " << i;
      }
    }
    EXPECT_EQ(notes.value(QStringLiteral("1000")).first, 1) << where;
  };
  QList<Json> queued;
  for (const SyncQueueEntryPtr& e : next.sync().queueItems()) queued << e->toDbMap();
  check(notesIn(queued), "queue");
  EXPECT_EQ(next.save(), QString());
  check(notesIn(next.storedRows()), "file");
}

// A first read that fails (another process holds the file) leaves the stored
// rows alone: the change queued next goes into the file beside them once a
// read has succeeded.
TEST(SyncQueueRestart, AFailedReadNeverLetsASaveOverwriteTheUnreadRows) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QString::fromLatin1(SyncQueueDatabase::fileName));
  {
    HeldQueueSession first(dir.path());
    first.init();
    first.sync().addNoteSyncTask(restartNote(1), SyncOperationType::create);
    first.sync().addNoteSyncTask(restartNote(2), SyncOperationType::remove);
    ASSERT_EQ(first.save(), QString());
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
  // Out of WAL, so that the lock below keeps readers out too.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  HeldQueueSession next(dir.path());
  StdoutCapture log;
  next.init();
  EXPECT_TRUE(log.text().contains(QStringLiteral("同步队列读取失败: "))) << log.text().toStdString();
  EXPECT_TRUE(next.sync().queueItems().isEmpty());
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  next.sync().addNoteSyncTask(restartNote(3), SyncOperationType::create);
  EXPECT_EQ(next.save(), QString());
  const QMap<QString, QPair<int, QString>> stored = notesIn(next.storedRows());
  EXPECT_EQ(stored.value(QStringLiteral("1")), qMakePair(1, QStringLiteral("create")));
  EXPECT_EQ(stored.value(QStringLiteral("2")), qMakePair(1, QStringLiteral("delete")));
  EXPECT_EQ(stored.value(QStringLiteral("3")), qMakePair(1, QStringLiteral("create")));
  EXPECT_EQ(next.sync().queueItems().size(), 3);
}

// Stopped by the service (-20) or backing off (503), an entry keeps that
// state through the re-queue of everything unsent and through a restart; a
// full sync whose pull moved a cursor sends both again, as the user's retry
// does.
TEST(SyncQueueRestart, ARequeueAndARestartKeepAStopAndABackOffAndAFullSyncSendsThemAgain) {
  SyncQueueWorld w;
  w.loadStores(w.notes(), w.groups(), w.records());
  w.init();
  // Notes the store holds unsent, so that every re-queue offers them again.
  std::optional<NoteItem> stopped, backingOff;
  w.notes().create(SyncQueueWorld::note(0, "a"), [&](std::optional<NoteItem> n, const QString&) { stopped = n.value_or(NoteItem()); });
  ASSERT_TRUE(waitUntil([&] { return stopped.has_value(); }));
  w.notes().create(SyncQueueWorld::note(0, "b"), [&](std::optional<NoteItem> n, const QString&) { backingOff = n.value_or(NoteItem()); });
  ASSERT_TRUE(waitUntil([&] { return backingOff.has_value(); }));
  const QString stoppedId = QString::number(stopped->id), backingOffId = QString::number(backingOff->id);
  w.script.push_back({SyncOutcome::failure(QStringLiteral("ERR -20"), errCodeInvalidPostData)});
  w.script.push_back({SyncOutcome::failure(QStringLiteral("ERR 503"), 503)});
  w.sync().addNoteSyncTask(*stopped, SyncOperationType::create);
  w.sync().addNoteSyncTask(*backingOff, SyncOperationType::create);
  // The one backing off is not due on the test's clock: the loop sleeps.
  const auto booked = [&] {
    const SyncQueueEntryPtr s = w.entry(SyncEntityType::note, stoppedId);
    const SyncQueueEntryPtr b = w.entry(SyncEntityType::note, backingOffId);
    return s && b && !s->isProcessing && !b->isProcessing && s->errorCode && b->errorCode;
  };
  ASSERT_TRUE(waitUntil([&] { return w.pushed.size() == 2 && booked(); }, 20000));
  const auto expectKept = [&](const char* where) {
    const SyncQueueEntryPtr s = w.entry(SyncEntityType::note, stoppedId);
    const SyncQueueEntryPtr b = w.entry(SyncEntityType::note, backingOffId);
    ASSERT_TRUE(s && b) << where;
    EXPECT_EQ(s->errorCode, errCodeInvalidPostData) << where;
    EXPECT_EQ(s->retryCount, 5) << where;
    EXPECT_EQ(b->errorCode, 503) << where;
    EXPECT_EQ(b->retryCount, 1) << where;
    ASSERT_TRUE(b->nextRetryTime) << where;
    EXPECT_EQ(*b->nextRetryTime, w.now().addSeconds(1)) << where;
  };
  expectKept("after the pushes");
  for (int i = 0; i < 3; ++i) {
    const QMap<QString, int> counts = w.run(w.sync().enqueueAllUnsynced());
    EXPECT_EQ(counts.value(QStringLiteral("note")), 2);
    drainEvents(50);
    expectKept("after a re-queue");
  }
  EXPECT_EQ(w.pushed.size(), 2) << "no re-queue sends either again";

  // An automatic full sync whose pull stored a cursor resets both: both go
  // again, and fail as before.
  w.runner().pullRun = [](bool) -> QCoro::Task<SyncPullOutcome> {
    co_return SyncPullOutcome{.succeeded = true, .advancedTypes = {ServerDataType::note}};
  };
  w.script.push_back({SyncOutcome::failure(QStringLiteral("ERR -20"), errCodeInvalidPostData)});
  w.script.push_back({SyncOutcome::failure(QStringLiteral("ERR 503"), 503)});
  w.run(w.runner().syncAll(false));
  ASSERT_TRUE(waitUntil([&] { return w.pushed.size() == 4 && booked(); }, 20000));
  EXPECT_EQ(w.pushed.mid(2), (QStringList{QStringLiteral("note:") + stoppedId, QStringLiteral("note:") + backingOffId}));
  expectKept("after a full sync sent both again");

  // A restart: read back, both as they were; the start-up's full sync sends
  // them once more, and they go through now.
  ASSERT_EQ(w.run(w.sync().persistDirtyQueue()), QString());
  w.engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = w.dir.path(), .clock = w.clock});
  w.engine->get<ServerSyncClient>().setConfig({.origin = w.server.baseUrl()});
  w.signIn(7);
  for (const SyncEntityType type : allSyncEntityTypes) w.sync().setProcessor(type, w.processor());
  w.loadStores(w.notes(), w.groups(), w.records());
  w.init();
  expectKept("after a restart");
  w.runner().pullRun = [](bool) -> QCoro::Task<SyncPullOutcome> {
    co_return SyncPullOutcome{.succeeded = true, .advancedTypes = {ServerDataType::note}};
  };
  const qsizetype before = w.pushed.size();
  w.run(w.runner().syncAll(false));
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().isEmpty() && !w.sync().loopRunning(); }, 20000));
  EXPECT_EQ(w.pushed.size(), before + 2);
  EXPECT_TRUE(w.pushed.mid(before).contains(QStringLiteral("note:") + stoppedId));
  EXPECT_TRUE(w.pushed.mid(before).contains(QStringLiteral("note:") + backingOffId));
}

// A damaged queue file takes every store's road: rebuilt from what still
// reads, the user told how many rows were read, and the keep-alive queues
// again what the stores still hold unsent, so no change is lost.
TEST(SyncQueueRestart, ADamagedQueueFileIsToldAndRefilledFromTheStores) {
  SyncQueueWorld w;
  for (const SyncEntityType type : allSyncEntityTypes) w.sync().setProcessor(type, nullptr);
  w.loadStores(w.notes(), w.groups(), w.records());
  w.init();
  QSet<QString> ids;
  for (int i = 0; i < 60; ++i) {
    std::optional<NoteItem> made;
    NoteItem n = SyncQueueWorld::note(0, QStringLiteral("笔记%1").arg(i));
    n.content = QStringLiteral("<p>") + QString(2000, QChar(u'字')) + QStringLiteral("</p>");
    w.notes().create(n, [&](std::optional<NoteItem> stored, const QString&) { made = stored.value_or(NoteItem()); });
    ASSERT_TRUE(waitUntil([&] { return made.has_value(); }));
    w.sync().addNoteSyncTask(*made, SyncOperationType::create);
    ids << QString::number(made->id);
  }
  ASSERT_EQ(w.run(w.sync().persistDirtyQueue()), QString());
  const QString path = QDir(w.dir.path()).filePath(QString::fromLatin1(SyncQueueDatabase::fileName));
  w.engine.reset();
  {
    auto raw = SqliteDatabase::open(path);
    ASSERT_TRUE(raw->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
  }
  ASSERT_GT(damageTableLeafPage(path), 2);

  w.engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = w.dir.path(), .clock = w.clock});
  w.engine->get<ServerSyncClient>().setConfig({.origin = w.server.baseUrl()});
  w.signIn(7);
  for (const SyncEntityType type : allSyncEntityTypes) w.sync().setProcessor(type, nullptr);
  SyncQueueManager::Timings timings = w.sync().timings();
  timings.keepAliveMs = 50;
  w.sync().setTimings(timings);
  w.loadStores(w.notes(), w.groups(), w.records());
  w.init();
  const qsizetype read = w.sync().queueItems().size();
  EXPECT_LT(read, 60) << "the damaged page's rows are gone";
  const QStringList alerts = w.engine->get<DataAlerts>().raised();
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("同步队列数据库已损坏，已读取其中 %1 条记录").arg(read))) << alerts[0].toStdString();
  w.runner().configureRuntimeFeatures(true, false, false);
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().size() == 60; }, 20000));
  QSet<QString> queued;
  for (const SyncQueueEntryPtr& e : w.sync().queueItems()) queued << e->entityId;
  EXPECT_EQ(queued, ids);
}

}  // namespace
