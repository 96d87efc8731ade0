// The push loop over the emulator's sync service with test processors and a
// manual clock: order, back-off, stops, changes while a push is out, saves that
// fail, and the service asking for a pull first.

#include "support/sqlite_damage.h"
#include "support/stdout_capture.h"
#include "sync/error_codes.h"
#include "sync/sync_queue_world.h"

#include <QTimer>

#include <sqlite3.h>

namespace {

using F = SyncServiceEmulator::Fault;

// Waits until the processors were called `n` times in all.
bool waitForPushes(SyncQueueWorld& w, qsizetype n) {
  return waitUntil([&] { return w.pushed.size() >= n; }, 20000);
}

// Lower kinds first; one kind in the order it was queued.
TEST(SyncQueueLoop, PushesByKindThenByQueueTime) {
  SyncQueueWorld w;
  w.init();
  const auto add = [&](SyncQueueEntryPtr e) {
    w.sync().enqueueOrMerge(std::move(e), false);
    w.advance(10);
  };
  const DateTime t = w.now();
  add(std::make_shared<RecordCategorySyncEntry>("喝水", SyncOperationType::update, w.now(), std::nullopt,
                                                RecordCategory::make("喝水", 1)));
  add(std::make_shared<NoteSyncEntry>("2", SyncOperationType::create, w.now(), std::nullopt, SyncQueueWorld::note(2, "b")));
  add(std::make_shared<TodoTagSyncEntry>("g1", SyncOperationType::create, w.now(), std::nullopt, TodoTag(TodoTagFields{.id = "g1"})));
  add(std::make_shared<NoteSyncEntry>("1", SyncOperationType::create, w.now(), std::nullopt, SyncQueueWorld::note(1, "a")));
  add(std::make_shared<TodoListSyncEntry>("l1", SyncOperationType::create, w.now(), std::nullopt,
                                          TodoListItem(TodoListItemFields{.id = "l1", .name = "家"})));
  Q_UNUSED(t);
  w.sync().requestWake();
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().isEmpty() && !w.sync().loopRunning(); }, 20000))
      << w.pushed.join(u',').toStdString() << " left " << w.sync().queueItems().size();
  EXPECT_EQ(w.pushed, (QStringList{"todoList:l1", "todoTag:g1", "note:2", "note:1", "recordCategory:喝水"}));
  EXPECT_TRUE(w.storedRows().isEmpty());
}

// A failure without a code backs off 1, 5, 15, 60, 300 and then 300 s, read
// from where the sleeping loop wakes; a text full of digits is no code.
TEST(SyncQueueLoop, BacksOffAndNeverReadsACodeOutOfText) {
  SyncQueueWorld w;
  const QStringList texts{"连接中断 2024-05-01", "401 unauthorized", "", "x", "y", "z"};
  for (const QString& text : texts) w.script.push_back({SyncOutcome::failure(text)});
  w.init();
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "a"), SyncOperationType::create);
  const QList<int> expected{1, 5, 15, 60, 300, 300};
  for (int i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(waitForPushes(w, i + 1));
    const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, "1");
    ASSERT_TRUE(waitUntil([&] { return e->retryCount == i + 1 && w.sync().wakeTarget().has_value(); }));
    EXPECT_EQ(w.now().durationTo(*w.sync().wakeTarget()).count(), qint64(expected[i]) * 1'000'000);
    EXPECT_EQ(e->nextRetryTime, w.now().addSeconds(expected[i]));
    EXPECT_FALSE(e->errorCode);
    EXPECT_EQ(e->errorMessage, texts[i].isEmpty() ? QStringLiteral("未知错误") : texts[i]);
    EXPECT_EQ(w.runner().globalSyncStatus(), SyncStatusGlobal::failed) << "an error shows, though it retries";
    w.advance(qint64(expected[i]) * 1000);
    w.sync().wake();
  }
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().isEmpty(); }, 20000));
  EXPECT_TRUE(w.usage->events.isEmpty());
}

// 405 stops the entry for good: retry count 5, no retry time, the refusal
// naming a note, one usage event, and neither the loop nor its timers come
// back to it.
TEST(SyncQueueLoop, ANonRetriableCodeStopsTheEntry) {
  SyncQueueWorld w;
  w.server.faultCode = 405;
  w.server.pushFaults << F::errorCode;
  w.init();
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "a"), SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return !w.sync().loopRunning() && w.pushed.size() == 1; }, 20000));
  drainEvents(50);
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, "1");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->retryCount, 5);
  EXPECT_FALSE(e->nextRetryTime);
  EXPECT_EQ(e->errorCode, 405);
  EXPECT_EQ(e->errorMessage, QStringLiteral("云端拒绝修改该笔记，请尝试重新同步后再编辑"));
  EXPECT_FALSE(w.sync().autoWakeScheduled());
  ASSERT_EQ(w.usage->events.size(), 1);
  EXPECT_EQ(w.usage->events[0].first, "sync_fail_method");
  EXPECT_EQ(w.usage->events[0].second["type"], "note");
  EXPECT_EQ(w.runner().globalSyncStatus(), SyncStatusGlobal::failed);
  w.sync().requestWake();
  drainEvents(50);
  EXPECT_EQ(w.pushed.size(), 1);
  // Only the user restarts it.
  w.sync().retrySingleEntry(e);
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().isEmpty(); }, 20000));
  EXPECT_EQ(w.pushed.size(), 2);
}

// A change merged while the push is out is pushed again; the first answer books nothing.
TEST(SyncQueueLoop, AChangeMergedDuringThePushGoesAgain) {
  SyncQueueWorld w;
  w.script.push_back({SyncOutcome::failure("boom", 405), true});
  w.init();
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "旧"), SyncOperationType::create);
  ASSERT_TRUE(waitForPushes(w, 1));
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, "1");
  EXPECT_TRUE(e->isProcessing);
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "新"), SyncOperationType::update);
  EXPECT_EQ(e->localRevision, 1);
  EXPECT_EQ(e->operationType, SyncOperationType::create) << "a queued create stays a create";
  w.release();
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().isEmpty(); }, 20000));
  EXPECT_EQ(w.pushed.size(), 2);
  EXPECT_TRUE(w.usage->events.isEmpty());
  const Json stored = w.server.payloadOf(7, "1");
  EXPECT_EQ(stored.is_string() ? json::parse(stored.get<std::string>()).value_or(Json())["title"] : stored["title"], "新");
}

// A sign-out or expiry while the push is out (a new generation): its answer is dropped.
TEST(SyncQueueLoop, AnAnswerOfAnOlderGenerationIsDropped) {
  SyncQueueWorld w;
  w.script.push_back({SyncOutcome::failure("boom", 405), true});
  w.script.push_back({SyncOutcome::failure("held", std::nullopt), false});
  w.init();
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "a"), SyncOperationType::create);
  ASSERT_TRUE(waitForPushes(w, 1));
  w.runner().pauseCloudSyncForAuthInvalidation();
  w.release();
  ASSERT_TRUE(waitForPushes(w, 2));
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, "1");
  ASSERT_TRUE(waitUntil([&] { return e->retryCount == 1; }));
  EXPECT_EQ(e->errorMessage, QStringLiteral("held")) << "the second answer is booked, the first was not";
  EXPECT_TRUE(w.usage->events.isEmpty());
}

// The transport's stale answer (the session or settings moved while it was
// out) is no refusal: nothing is booked, the entry goes again, never a 401 stop.
TEST(SyncQueueLoop, TheStaleCodeBooksNothing) {
  SyncQueueWorld w;
  w.script.push_back({SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest)});
  w.init();
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "a"), SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().isEmpty(); }, 20000));
  EXPECT_EQ(w.pushed.size(), 2);
  EXPECT_TRUE(w.usage->events.isEmpty());
}

// Another connection holds the file: the save fails, the loop stops with its
// line and the panel's error; the keep-alive tick saves again and pushing resumes.
TEST(SyncQueueLoop, AFailedSaveStopsTheLoopUntilASaveSucceeds) {
  SyncQueueWorld w;
  SyncQueueManager::Timings t = w.sync().timings();
  t.keepAliveMs = 100;
  w.sync().setTimings(t);
  w.init();
  w.storedRows();  // the file exists
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QDir(w.dir.path()).filePath("sync_queue.db").toUtf8().constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  StdoutCapture log;
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "a"), SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return w.sync().queuePersistError().has_value(); }, 20000));
  EXPECT_TRUE(w.sync().queuePersistError()->startsWith(QStringLiteral("本地同步任务保存失败，请重试：")));
  EXPECT_TRUE(waitUntil([&] { return log.text().contains(QStringLiteral("同步队列保存/处理失败: ")); }));
  EXPECT_EQ(w.runner().globalSyncStatus(), SyncStatusGlobal::failed);
  EXPECT_EQ(w.runner().lastPullErrorMessage(), w.sync().queuePersistError());
  EXPECT_TRUE(w.pushed.isEmpty()) << "nothing goes out before it is stored";
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  w.runner().configureRuntimeFeatures(true, false, false);
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().isEmpty(); }, 20000));
  EXPECT_FALSE(w.sync().queuePersistError());
  EXPECT_EQ(w.pushed.size(), 1);
  EXPECT_TRUE(log.text().contains(QStringLiteral("[保活] 可执行任务但循环未运行，唤醒")));
}

// The ids the stored queue rows name, in row order.
QStringList storedIds(SyncQueueWorld& w) {
  QStringList ids;
  for (const Json& row : w.storedRows()) ids << json::getString(row, "entityId");
  return ids;
}

// A sent entry's row leaves the file alone, the others stay as they were; a
// delete the file refuses is not lost: the next good save writes the queue
// whole, and no sent entry comes back at the next start.
TEST(SyncQueueLoop, SentEntriesLeaveTheFileRowByRow) {
  SyncQueueWorld w;
  w.script = {{SyncOutcome::success(), true}, {SyncOutcome::success(), true}, {SyncOutcome::success(), true}};
  w.init();
  for (int i = 1; i <= 3; ++i)
    w.sync().addNoteSyncTask(SyncQueueWorld::note(i, QStringLiteral("n%1").arg(i)), SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return bool(w.openGate); }, 20000));
  EXPECT_EQ(storedIds(w), (QStringList{"1", "2", "3"}));
  const QStringList first = w.pushed;
  w.release();
  ASSERT_TRUE(waitUntil([&] { return w.pushed.size() == 2 && bool(w.openGate); }, 20000));
  QStringList left{"1", "2", "3"};
  left.removeOne(first.last().section(u':', 1));
  EXPECT_EQ(storedIds(w), left);

  // The next sent entry's delete meets another connection's lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QDir(w.dir.path()).filePath("sync_queue.db").toUtf8().constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  w.release();
  ASSERT_TRUE(waitUntil([&] { return w.sync().queuePersistError().has_value(); }, 20000));
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  left.removeOne(w.pushed.last().section(u':', 1));
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(w.sync().queueItems().size(), 1);
  bool saved = false;
  w.sync().persistDirtyQueue().then([&](const QString& error) { saved = error.isEmpty(); });
  ASSERT_TRUE(waitUntil([&] { return saved; }, 20000));
  EXPECT_EQ(storedIds(w), left) << "the whole queue is written after a refused delete";
}

// The queue is written on its worker from copies of the entries taken when
// the write begins: nothing is encoded on the caller's thread, a change merged
// meanwhile goes with the write after, and each entry keeps the text last
// written for it (an unchanged entry is not encoded again).
TEST(SyncQueueLoop, AChangeMergedDuringAWriteGoesWithTheNext) {
  SyncQueueWorld w;
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, QStringLiteral("初稿")), SyncOperationType::create);
  const SyncQueueEntryPtr entry = w.entry(SyncEntityType::note, QStringLiteral("1"));
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->encodedPayload().column) << "the write under way encodes nothing here";
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, QStringLiteral("定稿")), SyncOperationType::update);
  EXPECT_EQ(w.run(w.sync().persistDirtyQueue()), QString());

  const QList<Json> rows = w.storedRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("operationType", std::string()), "create");
  const std::optional<Json> payload = json::parse(rows[0].value("payload", std::string()));
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->value("title", std::string()), "定稿");
  const SyncQueueEntry::EncodedPayload& kept = entry->encodedPayload();
  EXPECT_EQ(kept.revision, entry->localRevision);
  ASSERT_TRUE(kept.column);
  EXPECT_EQ(*kept.column, rows[0]["payload"]) << "the entry keeps what was written for it";
}

// A whole-queue write sends only the entries whose rows the file does not
// hold as they stand: every field an entry can change in place still reaches
// the file, and so does the queue when the file changed beside the queue (its
// rows are then all written again).
TEST(SyncQueueLoop, AWholeWriteKeepsEveryChangeMadeInPlace) {
  struct Case {
    const char* name;
    std::function<void(SyncQueueWorld&, SyncQueueEntry&)> change;
  };
  const QList<Case> cases{
      {"nothing changed", [](SyncQueueWorld&, SyncQueueEntry&) {}},
      {"retry count", [](SyncQueueWorld&, SyncQueueEntry& e) { e.retryCount = 3; }},
      {"next retry time", [](SyncQueueWorld& w, SyncQueueEntry& e) { e.nextRetryTime = w.now().addSeconds(60); }},
      {"error text and code",
       [](SyncQueueWorld&, SyncQueueEntry& e) {
         e.errorMessage = QStringLiteral("失败");
         e.errorCode = 500;
       }},
      {"remote id", [](SyncQueueWorld&, SyncQueueEntry& e) { e.remoteId = QStringLiteral("88"); }},
      {"operation", [](SyncQueueWorld&, SyncQueueEntry& e) { e.operationType = SyncOperationType::update; }},
      {"a server id taken over",
       [](SyncQueueWorld& w, SyncQueueEntry& e) { (void)w.sync().adoptServerAssignedId(e, 4242, false); }},
      {"a newer snapshot merged",
       [](SyncQueueWorld& w, SyncQueueEntry&) {
         w.sync().addNoteSyncTask(SyncQueueWorld::note(2, QStringLiteral("改过")), SyncOperationType::update);
       }},
      {"the file changed beside the queue",
       [](SyncQueueWorld& w, SyncQueueEntry&) {
         bool done = false;
         w.store().deleteEntriesForEntity(QStringLiteral("1"), QStringLiteral("note"), [&](const QString&) { done = true; });
         EXPECT_TRUE(waitUntil([&] { return done; }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncQueueWorld w;
    for (int i = 1; i <= 3; ++i)
      w.sync().addNoteSyncTask(SyncQueueWorld::note(i, QStringLiteral("n%1").arg(i)), SyncOperationType::create);
    ASSERT_EQ(w.run(w.sync().persistDirtyQueue()), QString());
    const SyncQueueEntryPtr second = w.entry(SyncEntityType::note, QStringLiteral("2"));
    ASSERT_TRUE(second);
    c.change(w, *second);
    w.sync().markQueueChanged();
    w.sync().addNoteSyncTask(SyncQueueWorld::note(4, QStringLiteral("n4")), SyncOperationType::create);
    ASSERT_EQ(w.run(w.sync().persistDirtyQueue()), QString());

    const QList<SyncQueueEntryPtr> queue = w.sync().queueItems();
    QList<Json> rows = w.storedRows();
    ASSERT_EQ(rows.size(), queue.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      rows[i].erase("id");
      const Json expected = queue[i]->toDbMap();
      EXPECT_EQ(rows[i].size(), expected.size()) << "row " << i;
      for (const auto& [column, value] : expected.items()) EXPECT_EQ(rows[i][column], value) << "row " << i << ' ' << column;
    }
  }
}

// A whole-queue save of more entries than it copies in one turn copies them
// over several turns; whatever changes meanwhile (an entry already copied or
// not yet copied changed in place, or sent and gone, a new one queued) still
// reaches the file: once the save is done, its rows are the queue's.
TEST(SyncQueueLoop, AWholeWriteCopiedOverSeveralTurnsKeepsWhatChangedMeanwhile) {
  const qsizetype count = 2 * SyncQueueManager::saveCopiesPerTurn + 3;
  struct Case {
    const char* name;
    std::function<void(SyncQueueWorld&)> change;
  };
  const auto note = [](qsizetype i) { return QString::number(i + 1); };
  const QList<Case> cases{
      {"a copied entry changed in place",
       [&](SyncQueueWorld& w) {
         const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, note(0));
         e->retryCount = 2;
         e->errorMessage = QStringLiteral("失败");
         w.sync().markEntryChanged(*e);
       }},
      {"an entry not yet copied changed in place",
       [&](SyncQueueWorld& w) {
         const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, note(count - 1));
         e->nextRetryTime = w.now().addSeconds(60);
         w.sync().markEntryChanged(*e);
       }},
      {"a copied entry sent", [&](SyncQueueWorld& w) { w.sync().removeSentEntry(w.entry(SyncEntityType::note, note(1)).get()); }},
      {"an entry not yet copied sent",
       [&](SyncQueueWorld& w) { w.sync().removeSentEntry(w.entry(SyncEntityType::note, note(count - 2)).get()); }},
      {"a new entry queued",
       [&](SyncQueueWorld& w) {
         w.sync().addNoteSyncTask(SyncQueueWorld::note(int(count + 1), QStringLiteral("新")), SyncOperationType::create);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncQueueWorld w;
    w.sync().addNoteSyncTask(SyncQueueWorld::note(1, QStringLiteral("n1")), SyncOperationType::create);
    ASSERT_EQ(w.run(w.sync().persistDirtyQueue()), QString());
    // Queued as one burst: its save starts at once and copies its first slice.
    w.sync().queueAsOneBurst([&] {
      for (qsizetype i = 1; i < count; ++i)
        w.sync().addNoteSyncTask(SyncQueueWorld::note(int(i + 1), QStringLiteral("n%1").arg(i + 1)),
                                 SyncOperationType::create);
    });
    bool saved = false, changedWhileSaving = false;
    w.sync().persistDirtyQueueThen([&](const QString& error) {
      EXPECT_EQ(error, QString());
      saved = true;
    });
    // After the save's first turn of copies, before its last.
    QTimer::singleShot(0, [&] {
      changedWhileSaving = !saved;
      c.change(w);
    });
    ASSERT_TRUE(waitUntil([&] { return saved; }, 60000));
    EXPECT_TRUE(changedWhileSaving);
    ASSERT_EQ(w.run(w.sync().persistDirtyQueue()), QString());

    const QList<SyncQueueEntryPtr> queue = w.sync().queueItems();
    QList<Json> rows = w.storedRows();
    ASSERT_EQ(rows.size(), queue.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      rows[i].erase("id");
      const Json expected = queue[i]->toDbMap();
      ASSERT_EQ(rows[i].size(), expected.size()) << "row " << i;
      for (const auto& [column, value] : expected.items()) ASSERT_EQ(rows[i][column], value) << "row " << i << ' ' << column;
    }
  }
}

// -21: a pull first. A pull that fails backs off with its text; one that
// succeeds retries after the loop's back-off, so refusals in a row wait
// longer each time instead of asking every second for ever.
TEST(SyncQueueLoop, NeedPullPullsFirstAndRefusalsInARowBackOff) {
  SyncQueueWorld w;
  int pulls = 0;
  bool pullSucceeds = false;
  w.runner().pullRun = [&](bool manual) -> QCoro::Task<SyncPullOutcome> {
    EXPECT_TRUE(manual);
    ++pulls;
    net::Delay turn(nullptr, 0);
    co_await turn;
    if (pullSucceeds) co_return SyncPullOutcome{true, {ServerDataType::note}, std::nullopt};
    co_return SyncPullOutcome{false, {}, QStringLiteral("拉取失败：服务繁忙")};
  };
  for (int i = 0; i < 4; ++i) w.script.push_back({SyncOutcome::failure("ERR -21 NeedPull", errCodeNeedPull, true)});
  w.init();
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "a"), SyncOperationType::create);
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, "1");
  ASSERT_TRUE(waitUntil([&] { return pulls == 1 && e->errorMessage == QStringLiteral("拉取失败：服务繁忙"); }, 20000));
  EXPECT_EQ(e->retryCount, 1);
  EXPECT_FALSE(e->errorCode);
  EXPECT_EQ(e->nextRetryTime, w.now().addSeconds(5));
  pullSucceeds = true;
  // Each further refusal, its pull succeeding: 5 s, then 15 s, then 60 s.
  const struct {
    int retryCount;
    int waitSeconds;
  } refusals[] = {{2, 5}, {3, 15}, {4, 60}};
  int wait = 5;
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.retryCount);
    w.advance(wait * 1000);
    w.sync().wake();
    ASSERT_TRUE(waitUntil([&] { return pulls == refusal.retryCount && !e->errorMessage && !e->isProcessing; }, 20000));
    EXPECT_EQ(e->retryCount, refusal.retryCount);
    EXPECT_FALSE(e->errorCode);
    EXPECT_EQ(e->nextRetryTime, w.now().addSeconds(refusal.waitSeconds));
    wait = refusal.waitSeconds;
  }
  w.advance(wait * 1000);
  w.sync().wake();
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().isEmpty(); }, 20000));
}

// The first refusal after a quiet spell retries after a second; one after
// another failure waits as that failure's back-off goes on.
TEST(SyncQueueLoop, NeedPullAfterASucceedingPullRetriesPromptlyOnlyTheFirstTime) {
  SyncQueueWorld w;
  int pulls = 0;
  w.runner().pullRun = [&pulls](bool) -> QCoro::Task<SyncPullOutcome> {
    ++pulls;
    co_return SyncPullOutcome{true, {ServerDataType::note}, std::nullopt};
  };
  w.script.push_back({SyncOutcome::failure("ERR -21 NeedPull", errCodeNeedPull, true)});
  w.script.push_back({SyncOutcome::failure("ERR 503", 503)});
  w.script.push_back({SyncOutcome::failure("ERR -21 NeedPull", errCodeNeedPull, true)});
  w.init();
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "a"), SyncOperationType::create);
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, "1");
  ASSERT_TRUE(waitUntil([&] { return pulls == 1 && !e->isProcessing && !e->errorCode && !e->errorMessage; }, 20000));
  EXPECT_EQ(e->retryCount, 1);
  EXPECT_EQ(e->nextRetryTime, w.now().addSeconds(1)) << "a second after the pull";
  w.advance(1000);
  w.sync().wake();
  ASSERT_TRUE(waitUntil([&] { return e->errorCode == 503 && !e->isProcessing; }, 20000));
  EXPECT_EQ(e->retryCount, 2);
  EXPECT_EQ(e->nextRetryTime, w.now().addSeconds(5));
  w.advance(5000);
  w.sync().wake();
  ASSERT_TRUE(waitUntil([&] { return pulls == 2 && !e->isProcessing && !e->errorCode && !e->errorMessage; }, 20000));
  EXPECT_EQ(e->retryCount, 3);
  EXPECT_EQ(e->nextRetryTime, w.now().addSeconds(15));
  w.advance(15000);
  w.sync().wake();
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().isEmpty(); }, 20000));
}

// Entries of a kind without a processor wait: neither sent nor booked.
TEST(SyncQueueLoop, AKindWithoutProcessorIsHeld) {
  SyncQueueWorld w;
  w.sync().setProcessor(SyncEntityType::arrange, {});
  w.init();
  ArrangeItem plan;
  plan.id = 3;
  w.sync().addArrangeSyncTask(plan, SyncOperationType::create);
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "a"), SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().size() == 1 && !w.sync().loopRunning(); }, 20000));
  const SyncQueueEntryPtr held = w.entry(SyncEntityType::arrange, "3");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->retryCount, 0);
  EXPECT_FALSE(held->errorMessage);
  EXPECT_EQ(w.pushed, QStringList{"note:1"});
  EXPECT_EQ(w.storedRows().size(), 1);
}

}  // namespace
