// Records, record categories, notes, note groups, shift plans and timetables
// from the cloud, over the real stores and the emulator: each row shape's
// outcome, the chunks, the unsent local changes that win, and the rows that
// stay staged for a later run.

#include "sync/engine/queued_item_changes.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/sync_pull_world.h"

#include "arrange/arrange_manager.h"
#include "accounts/event_transfer_fence.h"
#include "course/course_entity_codec.h"
#include "course/course_manager.h"
#include "platform/store_changes.h"
#include "note/note_database.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "settings/settings_manager.h"
#include "support/stdout_capture.h"
#include "utils/sqlite_database.h"
#include "utils/sqlite_worker.h"
#include "wiring/sync_install.h"
#include "wiring/sync_queue_install.h"

#include <QDir>

#include <atomic>
#include <semaphore>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

const QString kRecordsRetained = QStringLiteral("部分记录暂未处理，原始数据已保留，下次同步重新检查");

// The pull world with the item stores loaded and wired to the sync engine as
// the app has them; nothing queued is pushed, so a local change stays unsent
// for as long as a test needs.
struct ItemPullWorld : SyncPullWorld {
  ItemPullWorld() {
    installCloudSync(*engine);
    installSyncQueueFollower(*engine);
    for (const SyncEntityType type : allSyncEntityTypes) sync().setProcessor(type, {});
  }
  void start() {
    settle([&](auto done) { engine->get<NoteManager>().init(done); });
    settle([&](auto done) { engine->get<NoteGroupManager>().init(done); });
    settle([&](auto done) { engine->get<RecordManager>().init(done); });
    settle([&](auto done) { engine->get<ArrangeManager>().init(done); });
    settle([&](auto done) { engine->get<CourseManager>().init(done); });
    SyncPullWorld::start();
  }
  void settle(const std::function<void(std::function<void(const QString&)>)>& step) {
    std::optional<QString> error;
    step([&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 20000));
    ASSERT_EQ(*error, QString());
  }
  // A pull and what it logged (the capture ends before any assertion prints).
  QString pullLogged() {
    StdoutCapture capture;
    pull();
    return capture.text();
  }
  RecordManager& records() { return engine->get<RecordManager>(); }
  // Stops the pulls (an event transfer begins, released by `resume`) once
  // the pulled records number `count`; `atStop` runs then.
  void stopPullAtRecords(qsizetype count, std::function<void()> atStop = {}) {
    auto& changes = engine->get<StoreChanges>();
    QObject::connect(&changes, &StoreChanges::changed, &changes, [this, count, atStop](const StoreChange& change) {
      if (change.store != StoreKind::records || !change.pulled || stopped) return;
      if (records().allRecords().size() < count) return;
      stopped = true;
      if (atStop) atStop();
      (void)engine->get<EventTransferFence>().acquire({QStringLiteral("x")}, {});  // the run stops at its next check
    });
  }
  void resume() { engine->get<EventTransferFence>().release({QStringLiteral("x")}, {}); }
  bool stopped = false;
  NoteManager& notes() { return engine->get<NoteManager>(); }
  ArrangeManager& plans() { return engine->get<ArrangeManager>(); }
  CourseManager& courses() { return engine->get<CourseManager>(); }

  RecordPtr recordOfRemote(qint64 remoteId) {
    for (const RecordPtr& r : records().allRecords())
      if (r->remoteId == QString::number(remoteId)) return r;
    return nullptr;
  }
  std::optional<RecordCategory> categoryNamed(const QString& name) {
    for (const RecordCategory& c : records().getAllCategoryMetas())
      if (c.name == name) return c;
    return std::nullopt;
  }
  std::optional<ArrangeItem> planOfRemote(qint64 syncId) {
    for (const ArrangeItem& p : plans().getAll())
      if (p.syncId == syncId) return p;
    return std::nullopt;
  }
  std::optional<CourseSyncEntity> courseEntity(const QString& uuid) { return courses().entityByUuid(uuid); }
  static Json recordData(const QString& name, const QString& value) {
    return Json{{"name", json::toStd(name)}, {"value", json::toStd(value)}, {"year", 2026}, {"month", 5}, {"day", 1}};
  }
  static QSet<QString> ids(std::initializer_list<qint64> list) {
    QSet<QString> out;
    for (qint64 id : list) out.insert(QString::number(id));
    return out;
  }
};

}  // namespace

// ---- records

// Each row shape ends as it should: applied, retained (with a failure line
// only when the row was read and failed, its id included); a chunk that
// fails for one blank name applies its other changes one by one.
TEST(SyncPullRecords, RowShapes) {
  ItemPullWorld w;
  w.start();
  Json minutes = ItemPullWorld::recordData(QStringLiteral("跑步"), QStringLiteral("5"));
  minutes["min"] = 30;
  minutes["updated_at"] = 1700000000;  // seconds
  const auto& plain = w.seed(ServerDataType::record, minutes);
  const qint64 plainId = plain.id;
  const qint64 plainRevision = plain.updateTime;
  Json numeric = ItemPullWorld::recordData(QStringLiteral("体重"), QString());
  numeric["value"] = 12;
  const qint64 numberValue = w.seed(ServerDataType::record, numeric).id;
  auto& objectRow = w.seed(ServerDataType::record, Json::object());
  objectRow.pulledData = ItemPullWorld::recordData(QStringLiteral("读书"), QStringLiteral("1"));
  const qint64 object = objectRow.id;
  const qint64 blank = w.seed(ServerDataType::record, ItemPullWorld::recordData(QStringLiteral("  "), QStringLiteral("1"))).id;
  auto& badId = w.seed(ServerDataType::record, ItemPullWorld::recordData(QStringLiteral("坏"), QStringLiteral("1")));
  badId.pulledId = "abc";

  const QString log = w.pullLogged();

  const RecordPtr applied = w.recordOfRemote(plainId);
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->minute, 30);
  EXPECT_EQ(applied->updatedAt, 1700000000000LL);
  EXPECT_EQ(applied->serverRevision, plainRevision);
  EXPECT_FALSE(applied->needsCloudSync);
  for (qint64 id : {numberValue, object, blank}) EXPECT_FALSE(w.recordOfRemote(id)) << id;
  const QSet<QString> staged = w.staged(ServerDataType::record);
  EXPECT_EQ(staged.size(), 4) << "the row of id \"abc\" too";
  EXPECT_TRUE(staged.contains(ItemPullWorld::ids({numberValue, object, blank})));
  EXPECT_EQ(log.count(QStringLiteral("解析/处理远端记录失败: ")), 2) << "the number value and the id \"abc\" fail";
  EXPECT_FALSE(log.contains(QStringLiteral("体重"))) << "no row data in the log";
  EXPECT_EQ(w.runner().lastPullError(), kRecordsRetained);
  EXPECT_EQ(w.cursor(ServerDataType::record), w.server.serverTime);
  // The pulled name had no settings yet: a default category, queued for upload.
  EXPECT_TRUE(w.categoryNamed(QStringLiteral("跑步")));
  EXPECT_TRUE(w.entry(SyncEntityType::recordCategory, QStringLiteral("跑步")));
}

// 120 upserts arrive in chunks of 50, 50 and 20; then 30 deletions and 30
// new records in one run: a chunk of 50 after the 20th new record, the other
// 10 after the loop.
TEST(SyncPullRecords, ManyRowsInChunks) {
  ItemPullWorld w;
  w.start();
  QList<qsizetype> chunks;  // the records each pulled write told
  QObject::connect(&w.engine->get<StoreChanges>(), &StoreChanges::changed, &w.engine->get<StoreChanges>(),
                   [&chunks](const StoreChange& change) {
                     if (change.store == StoreKind::records && change.pulled) chunks << change.ids.size();
                   });
  QList<qint64> ids;
  for (int i = 0; i < 120; ++i)
    ids << w.seed(ServerDataType::record, ItemPullWorld::recordData(QStringLiteral("步数"), QString::number(i))).id;
  w.pull();
  EXPECT_EQ(chunks, (QList<qsizetype>{50, 50, 20}));
  chunks.clear();
  EXPECT_EQ(w.records().allRecords().size(), 120);
  EXPECT_TRUE(w.staged(ServerDataType::record).isEmpty());
  for (int i = 0; i < 30; ++i) w.server.seedDelete(7, wireNumber(ServerDataType::record), ids[i]);
  for (int i = 0; i < 30; ++i)
    w.seed(ServerDataType::record, ItemPullWorld::recordData(QStringLiteral("步数"), QStringLiteral("新") + QString::number(i)));
  w.pull();
  // (a deletion's chunk also names the removed rows)
  ASSERT_EQ(chunks.size(), 2);
  EXPECT_EQ(chunks.last(), 10);
  EXPECT_EQ(w.records().allRecords().size(), 120);
  EXPECT_FALSE(w.recordOfRemote(ids[0]));
  EXPECT_TRUE(w.recordOfRemote(ids[30]));
  EXPECT_TRUE(w.staged(ServerDataType::record).isEmpty());
  EXPECT_TRUE(w.runner().lastPullSucceeded());
}

// A record edited here and not yet sent meets a copy another device sent
// later (the server took it after this device last pulled): the copy is
// shown and the edit waits in the queue, not sent, for the user to keep or
// let go; a deletion that carries no revision still deletes a record the
// cloud gave.
TEST(SyncPullRecords, AnUnsentEditALaterCopyMeetsIsOfferedBackAndBareDeletionsStillDelete) {
  ItemPullWorld w;
  w.start();
  const qint64 gone = w.seed(ServerDataType::record, ItemPullWorld::recordData(QStringLiteral("读书"), QStringLiteral("1"))).id;
  const qint64 edited = w.seed(ServerDataType::record, ItemPullWorld::recordData(QStringLiteral("读书"), QStringLiteral("2"))).id;
  w.pull();
  ASSERT_TRUE(w.recordOfRemote(gone));
  ASSERT_GT(w.recordOfRemote(gone)->serverRevision, 0);
  RecordItem mine = *w.recordOfRemote(edited);
  mine.value = QStringLiteral("本地");
  w.settle([&](auto done) { w.records().update(mine, [done](auto, const QString& e) { done(e); }); });

  w.server.seedDelete(7, wireNumber(ServerDataType::record), gone).omitUpdateTime = true;
  w.server.seedRow(7, wireNumber(ServerDataType::record),
                   json::dump(ItemPullWorld::recordData(QStringLiteral("读书"), QStringLiteral("云端"))), 0, edited);
  w.pull();

  EXPECT_FALSE(w.recordOfRemote(gone));
  ASSERT_TRUE(w.recordOfRemote(edited));
  EXPECT_EQ(w.recordOfRemote(edited)->value, QStringLiteral("云端"));
  EXPECT_TRUE(w.staged(ServerDataType::record).isEmpty());
  QStringList offered;
  for (const SyncQueueEntryPtr& e : w.sync().queueItems())
    if (e->entityType == SyncEntityType::record && CloudWriteConflicts::isReplaced(*e)) offered << e->entityId;
  EXPECT_EQ(offered, QStringList{QString::number(mine.id)}) << "the edit waits for the user, not sent";
  EXPECT_TRUE(w.runner().lastPullSucceeded());
}

// Applied records leave the staging table a slice of many chunks at a time,
// only once applied: a run stopped after its first slice leaves every row it
// did not apply staged; the next run applies the rest once each, and only the
// rows that fail (one before the first slice's end, one after it) stay.
TEST(SyncPullRecords, AppliedRowsLeaveStagingInSlices) {
  ItemPullWorld w;
  w.start();
  const int slice = PullRun::kChunkedAcknowledgedSlice;
  QList<qint64> ids;
  QSet<QString> blanks;
  for (int i = 0; i < slice + 200; ++i) {
    const bool blank = i == 10 || i == slice - 10 || i == slice + 100;
    ids << w.seed(ServerDataType::record,
                  ItemPullWorld::recordData(blank ? QStringLiteral("  ") : QStringLiteral("步数"), QString::number(i)))
               .id;
    if (blank) blanks.insert(QString::number(ids.last()));
  }
  w.stopPullAtRecords(slice + 100);
  w.pull();
  ASSERT_TRUE(w.stopped);
  const QSet<QString> left = w.staged(ServerDataType::record);
  for (const qint64 id : ids)
    EXPECT_TRUE(w.recordOfRemote(id) || left.contains(QString::number(id))) << id << " is neither applied nor staged";
  EXPECT_TRUE(left.contains(blanks));
  EXPECT_LT(left.size(), ids.size()) << "the first slice left staging";
  EXPECT_FALSE(w.cursor(ServerDataType::record));

  w.resume();
  w.pull();
  EXPECT_EQ(w.records().allRecords().size(), ids.size() - blanks.size()) << "each row applied once";
  EXPECT_EQ(w.staged(ServerDataType::record), blanks);
  EXPECT_EQ(w.cursor(ServerDataType::record), w.server.serverTime);
}

namespace {

// Holds the staging worker inside its first insert of a pulled row of `dataType` until `letGo`: a
// temporary trigger on the worker's own connection calls a function that waits once.
struct StagingHold {
  std::binary_semaphore letGo{0};
  std::atomic<bool> held{false};

  void install(SyncQueueDatabase& store, int dataType) {
    std::optional<QString> installed;
    store.worker().submit(
        "holdStaging",
        [this, dataType](SqliteDatabase& db, QString&) {
          const auto wait = [](sqlite3_context* context, int, sqlite3_value**) {
            auto* hold = static_cast<StagingHold*>(sqlite3_user_data(context));
            if (!hold->held.exchange(true)) hold->letGo.acquire();
            sqlite3_result_null(context);
          };
          return sqlite3_create_function(db.handle(), "hold_staging", 0, SQLITE_UTF8, this, wait, nullptr, nullptr) ==
                     SQLITE_OK &&
                 db.execute(QStringLiteral("CREATE TEMP TRIGGER hold_staging BEFORE INSERT ON cloud_pull_recovery "
                                           "WHEN NEW.data_type = %1 BEGIN SELECT hold_staging(); END")
                                .arg(dataType));
        },
        [&installed](const QString& error) { installed = error; });
    ASSERT_TRUE(waitUntil([&] { return installed.has_value(); }));
    ASSERT_EQ(*installed, QString());
  }
};

}  // namespace

// With nothing staged, the rows are applied while their staging is written:
// a run stopped while that write still waits leaves every row it did not
// acknowledge staged once the write lands (the first slice's acknowledgement
// comes after it), stores no cursor, and the next run applies the rest.
TEST(SyncPullRecords, RowsAppliedWhileTheirStagingIsWrittenSurviveAStop) {
  ItemPullWorld w;
  w.start();
  const int slice = PullRun::kChunkedAcknowledgedSlice;
  QList<qint64> ids;
  for (int i = 0; i < slice + 200; ++i)
    ids << w.seed(ServerDataType::record, ItemPullWorld::recordData(QStringLiteral("步数"), QString::number(i))).id;
  StagingHold hold;
  hold.install(w.store(), wireNumber(ServerDataType::record));
  w.stopPullAtRecords(slice + 100, [&hold] {
    EXPECT_TRUE(hold.held) << "the staging is still being written";
    hold.letGo.release();
  });
  w.pull();
  if (!w.stopped) hold.letGo.release();
  ASSERT_TRUE(w.stopped);
  const QSet<QString> left = w.staged(ServerDataType::record);
  for (int i = 0; i < ids.size(); ++i) {
    const QString id = QString::number(ids[i]);
    if (i < slice) {
      EXPECT_FALSE(left.contains(id)) << ids[i] << " of the first slice was acknowledged";
    } else {
      EXPECT_TRUE(w.recordOfRemote(ids[i]) || left.contains(id)) << ids[i] << " is neither applied nor staged";
    }
  }
  EXPECT_FALSE(left.isEmpty());
  EXPECT_FALSE(w.cursor(ServerDataType::record));

  w.resume();
  w.pull();
  EXPECT_EQ(w.records().allRecords().size(), ids.size()) << "each row applied once";
  EXPECT_TRUE(w.staged(ServerDataType::record).isEmpty());
  EXPECT_EQ(w.cursor(ServerDataType::record), w.server.serverTime);
  EXPECT_TRUE(w.runner().lastPullSucceeded());
}

// A staging write made beside the apply that fails ends the run as an awaited
// one does: no cursor, nothing staged; the next run pulls every row again.
TEST(SyncPullRecords, AFailedStagingBesideTheApplyFailsTheRun) {
  ItemPullWorld w;
  w.start();
  QList<qint64> ids;
  for (int i = 0; i < 300; ++i)
    ids << w.seed(ServerDataType::record, ItemPullWorld::recordData(QStringLiteral("步数"), QString::number(i))).id;
  const QString path = QDir(w.dir.path()).filePath(QStringLiteral("sync_queue.db"));
  {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TRIGGER fail_staging BEFORE INSERT ON cloud_pull_recovery "
                                        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")));
  }
  w.pull();
  ASSERT_TRUE(w.runner().lastPullError());
  EXPECT_TRUE(w.runner().lastPullError()->startsWith(QStringLiteral("同步数据处理失败，请稍后重试：")));
  EXPECT_TRUE(w.runner().lastPullError()->contains(QStringLiteral("disk is full")));
  EXPECT_FALSE(w.cursor(ServerDataType::record));
  EXPECT_TRUE(w.staged(ServerDataType::record).isEmpty());
  EXPECT_LT(w.records().allRecords().size(), ids.size()) << "the run stopped at a chunk after the failure";
  {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(QStringLiteral("DROP TRIGGER fail_staging")));
  }
  w.pull();
  EXPECT_TRUE(w.runner().lastPullSucceeded());
  EXPECT_EQ(w.records().allRecords().size(), ids.size());
  EXPECT_TRUE(w.staged(ServerDataType::record).isEmpty());
  EXPECT_EQ(w.cursor(ServerDataType::record), w.server.serverTime);
}

// After chunks of new, changed, renamed and deleted records, the store holds
// in memory what a start reads from its file: every record in its order, the
// latest record of each tracker, the trackers' names and the records of a
// range.
TEST(SyncPullRecords, MemoryMatchesTheFileAfterChunks) {
  ItemPullWorld w;
  w.start();
  const auto data = [](const QString& name, int i, const QString& value) {
    Json d = ItemPullWorld::recordData(name, value);
    d["day"] = 1 + i % 28;
    d["hour"] = i % 24;
    d["minute"] = i % 3 == 0 ? 0 : 30;  // some share their minute: the id orders them
    return d;
  };
  const QStringList names = {QStringLiteral("步数"), QStringLiteral("读书"), QStringLiteral("跑步")};
  QList<qint64> ids;
  for (int i = 0; i < 90; ++i)
    ids << w.seed(ServerDataType::record, data(names[i % 3], i / 2, QString::number(i))).id;
  w.pull();
  for (int i = 0; i < 25; ++i) w.server.seedDelete(7, wireNumber(ServerDataType::record), ids[i]);
  for (int i = 25; i < 60; ++i)
    w.server.seedRow(7, wireNumber(ServerDataType::record),
                     json::dump(data(i % 2 ? names[1] : QStringLiteral("喝水"), i + 7, QStringLiteral("改"))), 0, ids[i]);
  for (int i = 0; i < 40; ++i)
    w.seed(ServerDataType::record, data(i % 2 ? QStringLiteral("喝水") : names[2], i, QStringLiteral("新")));
  w.pull();
  ASSERT_TRUE(w.runner().lastPullSucceeded());

  const auto snapshot = [](RecordManager& records) {
    QStringList out;
    for (const RecordPtr& r : records.allRecords())
      out << QStringLiteral("%1|%2|%3|%4|%5-%6-%7 %8:%9|%10").arg(r->id).arg(r->remoteId, r->name, r->value)
                 .arg(r->year).arg(r->month).arg(r->day).arg(r->hour).arg(r->minute).arg(r->serverRevision);
    out << QStringLiteral("latest:");
    for (const RecordItem& r : records.getRecordList()) out << r.name + u'=' + QString::number(r.id);
    out << QStringLiteral("names:") + records.getAllCategoryNames().join(u',');
    out << QStringLiteral("range:");
    for (const RecordPtr& r : records.getRecordsInRange(DateTime::local(2026, 5, 10), DateTime::local(2026, 5, 20)))
      out << QString::number(r->id);
    return out;
  };
  const QStringList inMemory = snapshot(w.records());
  EXPECT_EQ(w.records().allRecords().size(), 105);

  Engine later(Engine::Options{.kind = EngineKind::main, .dataDir = w.dir.path()});
  std::optional<QString> loaded;
  later.get<RecordManager>().init([&](const QString& e) { loaded = e; });
  ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }, 20000));
  ASSERT_EQ(*loaded, QString());
  EXPECT_EQ(inMemory, snapshot(later.get<RecordManager>()));
}

// ---- record categories

// Settings merge by name; a deletion takes its name from user_data when its
// data names none and keeps the records; a boolean flag fails the row; a
// pulled plain tracker whose records here carry no value becomes a check-in
// one and goes back up; a category with an unsent change holds its row back.
TEST(SyncPullRecordCategories, MergeDeleteAndProtect) {
  ItemPullWorld w;
  w.start();
  const int type = wireNumber(ServerDataType::recordCategory);
  const qint64 plainRecord =
      w.seed(ServerDataType::record, Json{{"name", "冥想"}, {"year", 2026}, {"month", 5}, {"day", 1}}).id;
  const qint64 reading = w.seed(ServerDataType::recordCategory,
                                Json{{"name", "读书"}, {"is_star", 1}, {"icon_code_point", 58000}, {"updated_at", 1000}})
                             .id;
  w.seed(ServerDataType::record, ItemPullWorld::recordData(QStringLiteral("读书"), QStringLiteral("30")));
  w.pull();
  ASSERT_TRUE(w.recordOfRemote(plainRecord));
  ASSERT_TRUE(w.categoryNamed(QStringLiteral("读书")));
  EXPECT_TRUE(w.categoryNamed(QStringLiteral("读书"))->isStar);
  EXPECT_EQ(w.categoryNamed(QStringLiteral("读书"))->remoteId, QString::number(reading));

  auto& deletion = w.server.seedDelete(7, type, reading, QStringLiteral("{}"));
  deletion.userData = QStringLiteral("读书");
  const qint64 boolStar = w.seed(ServerDataType::recordCategory, Json{{"name", "跑步"}, {"is_star", true}}).id;
  // Newer than the default settings the pulled record made here.
  const qint64 later = w.now().millisecondsSinceEpoch() + 60'000;
  const qint64 checkIn =
      w.seed(ServerDataType::recordCategory, Json{{"name", "冥想"}, {"is_check_in", 0}, {"updated_at", later}}).id;
  const QString log = w.pullLogged();

  EXPECT_FALSE(w.categoryNamed(QStringLiteral("读书"))) << "the settings went";
  EXPECT_FALSE(w.records().getRecordListByName(QStringLiteral("读书")).isEmpty()) << "the records stay";
  EXPECT_FALSE(w.categoryNamed(QStringLiteral("跑步")));
  EXPECT_EQ(log.count(QStringLiteral("解析远端记录分类失败: ")), 1);
  ASSERT_TRUE(w.categoryNamed(QStringLiteral("冥想")));
  EXPECT_TRUE(w.categoryNamed(QStringLiteral("冥想"))->isCheckIn);
  EXPECT_EQ(w.categoryNamed(QStringLiteral("冥想"))->remoteId, QString::number(checkIn));
  // The check-in is this device's reading of its records: stored as synced, stamped now.
  EXPECT_FALSE(w.categoryNamed(QStringLiteral("冥想"))->isUnsynced());
  EXPECT_EQ(w.categoryNamed(QStringLiteral("冥想"))->updatedAt, w.now().millisecondsSinceEpoch());
  EXPECT_EQ(w.staged(ServerDataType::recordCategory), ItemPullWorld::ids({boolStar}));
  EXPECT_EQ(w.runner().lastPullError(), QStringLiteral("部分记录分类暂未处理，原始数据已保留，下次同步重新检查"));

  // The cloud's next copy merges the same way: a check-in here again.
  w.server.seedRow(7, type, json::dump(Json{{"name", "冥想"}, {"is_check_in", 0}, {"updated_at", later + 1}}), 0, checkIn);
  w.pull();
  EXPECT_TRUE(w.categoryNamed(QStringLiteral("冥想"))->isCheckIn);
  EXPECT_FALSE(w.categoryNamed(QStringLiteral("冥想"))->isUnsynced());
  EXPECT_FALSE(w.staged(ServerDataType::recordCategory).contains(QString::number(checkIn)));
}

// The merge's two rules beside the check-in one: a pulled copy goes over the
// unsent local settings whatever its stamp says (it is the later write by the
// server's order), and the local change waits offered in the panel; a pulled
// copy without an icon keeps the local icon, takes the current time and goes
// back up with it.
TEST(SyncPullRecordCategories, TheServersOrderDecidesAndAMissingIconIsKept) {
  ItemPullWorld w;
  w.start();
  const int type = wireNumber(ServerDataType::recordCategory);
  // 读书: set here, never uploaded. 跑步: from the cloud, with an icon.
  w.settle([&](auto done) { w.records().setCategoryAppearance(QStringLiteral("读书"), 58000, 0xFF112233, done); });
  const RecordCategory localReading = *w.categoryNamed(QStringLiteral("读书"));
  ASSERT_TRUE(localReading.remoteId.isEmpty());
  ASSERT_TRUE(localReading.isUnsynced());
  const qint64 running = w.seed(ServerDataType::recordCategory,
                                Json{{"name", "跑步"}, {"icon_code_point", 59000}, {"updated_at", 1000}})
                             .id;
  w.pull();
  ASSERT_TRUE(w.categoryNamed(QStringLiteral("跑步")));
  ASSERT_FALSE(w.categoryNamed(QStringLiteral("跑步"))->isUnsynced());
  ASSERT_FALSE(w.entry(SyncEntityType::recordCategory, QStringLiteral("跑步")));
  w.advance(60'000);

  const qint64 older = w.seed(ServerDataType::recordCategory,
                              Json{{"name", "读书"}, {"is_star", 1}, {"icon_code_point", 1}, {"updated_at", 1000}})
                           .id;
  w.server.seedRow(7, type,
                   json::dump(Json{{"name", "跑步"}, {"is_star", 1}, {"icon_code_point", 0},
                                   {"color_value", qint64(0xFF445566)}, {"updated_at", 2000}}),
                   0, running);
  w.pull();

  const RecordCategory reading = *w.categoryNamed(QStringLiteral("读书"));
  EXPECT_TRUE(reading.isStar) << "the copy with the older stamp is the later write";
  EXPECT_EQ(reading.iconCodePoint, 1);
  EXPECT_EQ(reading.remoteId, QString::number(older));
  EXPECT_FALSE(reading.isUnsynced());
  const SyncQueueEntryPtr offered = w.entry(SyncEntityType::recordCategory, QStringLiteral("读书"));
  ASSERT_TRUE(offered) << "the local settings wait for the user";
  EXPECT_TRUE(CloudWriteConflicts::isReplaced(*offered));
  EXPECT_EQ(syncEntryAs<RecordCategorySyncEntry>(*offered)->snapshot->iconCodePoint, localReading.iconCodePoint);

  const RecordCategory run = *w.categoryNamed(QStringLiteral("跑步"));
  EXPECT_TRUE(run.isStar);
  EXPECT_EQ(run.iconCodePoint, 59000) << "icon 0 is no icon: the local one stays";
  EXPECT_EQ(run.colorValue, qint64(0xFF445566));
  EXPECT_EQ(run.updatedAt, w.now().millisecondsSinceEpoch());
  EXPECT_TRUE(run.isUnsynced());
  EXPECT_TRUE(w.entry(SyncEntityType::recordCategory, QStringLiteral("跑步"))) << "the cloud learns the icon";
  EXPECT_TRUE(w.staged(ServerDataType::recordCategory).isEmpty());
  EXPECT_TRUE(w.runner().lastPullSucceeded());
}

// ---- notes

// Notes arrive, and leave, unless a local edit waits or an editor holds
// unsaved text; a note whose only change is a group move keeps its group.
TEST(SyncPullNotes, ApplyAndProtect) {
  ItemPullWorld w;
  w.start();
  const auto noteData = [](const QString& title, std::optional<QString> group = std::nullopt) {
    Json d{{"content", json::toStd(QStringLiteral("<p>") + title + QStringLiteral("</p>"))},
           {"title", json::toStd(title)},
           {"updated_at", 1700000000000}};
    if (group) d["groupUuid"] = json::toStd(*group);
    return d;
  };
  const qint64 edited = w.seed(ServerDataType::note, noteData(QStringLiteral("甲"))).id;
  const qint64 open = w.seed(ServerDataType::note, noteData(QStringLiteral("乙"))).id;
  const qint64 gone = w.seed(ServerDataType::note, noteData(QStringLiteral("丙"))).id;
  w.pull();
  ASSERT_EQ(w.notes().notes().size(), 3);
  NoteItem mine = *w.notes().getNoteByRemoteId(QString::number(edited));
  mine.content = QStringLiteral("<p>本地</p>");
  w.settle([&](auto done) { w.notes().update(mine, [done](auto, const QString& e) { done(e); }); });
  ASSERT_NE(w.notes().getNoteByRemoteId(QString::number(edited))->syncStatus, 1);
  int editor = 0;
  w.notes().setEditorDraftDirty(&editor, true, w.notes().getNoteByRemoteId(QString::number(open))->id);

  w.server.seedRow(7, wireNumber(ServerDataType::note), json::dump(noteData(QStringLiteral("云端甲"))), 0, edited);
  w.server.seedDelete(7, wireNumber(ServerDataType::note), open);
  w.server.seedDelete(7, wireNumber(ServerDataType::note), gone);
  w.pull();

  EXPECT_EQ(w.notes().getNoteByRemoteId(QString::number(edited))->content, QStringLiteral("<p>本地</p>"));
  EXPECT_TRUE(w.notes().getNoteByRemoteId(QString::number(open)));
  EXPECT_FALSE(w.notes().getNoteByRemoteId(QString::number(gone)));
  EXPECT_EQ(w.staged(ServerDataType::note), ItemPullWorld::ids({edited, open}));
  EXPECT_TRUE(w.runner().lastPullSucceeded());
}

TEST(SyncPullNotes, ManyNotesAndUnreadableRows) {
  ItemPullWorld w;
  w.start();
  for (int i = 0; i < 120; ++i)
    w.seed(ServerDataType::note, Json{{"content", "<p>x</p>"}, {"title", json::toStd(QString::number(i))}});
  auto& object = w.seed(ServerDataType::note, Json::object());
  object.pulledData = Json{{"content", "<p>私密</p>"}};
  const qint64 objectId = object.id;
  const qint64 notJson = w.seed(ServerDataType::note, Json::object()).id;
  w.server.rows[7].last().data = QStringLiteral("<p>私密</p>");
  const QString log = w.pullLogged();
  EXPECT_EQ(w.notes().notes().size(), 120);
  EXPECT_EQ(w.staged(ServerDataType::note), ItemPullWorld::ids({objectId, notJson}));
  EXPECT_EQ(log.count(QStringLiteral("❌ 解析/处理远端笔记失败: ")), 1);
  EXPECT_FALSE(log.contains(QStringLiteral("私密"))) << "a note's text never reaches the log";
  EXPECT_EQ(w.runner().lastPullError(), QStringLiteral("部分笔记暂未处理，原始数据已保留，下次同步重新检查"));
}

// After chunks of upserts, updates and deletions the notes in memory are
// what a reload of notes.db gives.
TEST(SyncPullNotes, MemoryMatchesTheFileAfterChunks) {
  ItemPullWorld w;
  w.start();
  QList<qint64> ids;
  for (int i = 0; i < 80; ++i)
    ids << w.seed(ServerDataType::note, Json{{"content", "<p>x</p>"}, {"title", json::toStd(QString::number(i))},
                                              {"updated_at", 1700000000000 + i}})
               .id;
  w.pull();
  for (int i = 0; i < 30; ++i) w.server.seedDelete(7, wireNumber(ServerDataType::note), ids[i]);
  for (int i = 30; i < 60; ++i)
    w.server.seedRow(7, wireNumber(ServerDataType::note),
                     json::dump(Json{{"content", "<p>新</p>"}, {"title", "改"}, {"tag", "标签"}}), 0, ids[i]);
  for (int i = 0; i < 40; ++i) w.seed(ServerDataType::note, Json{{"content", "<p>y</p>"}, {"title", "新"}});
  w.pull();

  NoteDatabase file(w.dir.path());
  std::optional<bool> opened;
  file.init([&](bool ok) { opened = ok; });
  ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
  std::optional<NoteDatabase::Loaded> loaded;
  file.getAll([&](NoteDatabase::Loaded l, const QString&) { loaded = std::move(l); });
  ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
  const auto key = [](const NoteItem& n) -> QString {
    return QString::number(n.id) + u'|' + n.remoteId.value_or(QString()) + u'|' + n.title + u'|' + n.content + u'|' +
           n.tag + u'|' + QString::number(n.updatedAt.microsecondsSinceEpoch());
  };
  QStringList inMemory, inFile;
  for (const NotePtr& n : w.notes().notes()) inMemory << key(*n);
  for (const NoteItem& n : loaded->notes) inFile << key(n);
  inMemory.sort();
  inFile.sort();
  EXPECT_EQ(inMemory.size(), 90);
  EXPECT_EQ(inMemory, inFile);
  ASSERT_TRUE(w.notes().getNoteByRemoteId(QString::number(ids[30])));
  EXPECT_EQ(w.notes().getNoteByRemoteId(QString::number(ids[30]))->title, QStringLiteral("改"));
  EXPECT_FALSE(w.notes().getNoteByRemoteId(QString::number(ids[0])));
}

// A note whose local edit waits (status 0) or whose upload failed (status 2)
// keeps what it has and its row waits; a pulled copy without "groupUuid"
// keeps the note's group, one whose "groupUuid" is empty moves it to the
// default group.
TEST(SyncPullNotes, UnsentStatusesAndTheGroupKey) {
  ItemPullWorld w;
  w.start();
  const QString work = QStringLiteral("3f1c2a4e-8b7d-4c1a-9e2f-5a6b7c8d9e0f");
  const auto noteData = [](const QString& title, const std::optional<QString>& group) {
    Json d{{"content", "<p>x</p>"}, {"title", json::toStd(title)}, {"updated_at", 1700000000000}};
    if (group) d["groupUuid"] = json::toStd(*group);
    return d;
  };
  struct Case {
    const char* name;
    std::optional<int> status;         // set here after the first pull
    std::optional<QString> pulledGroup;  // of the second copy; none: no key
    bool applies;
    QString group;  // afterwards
  };
  const QList<Case> cases{
      {"a local edit waits", 0, work, false, work},
      {"its upload failed", 2, work, false, work},
      {"no group key", std::nullopt, std::nullopt, true, work},
      {"an empty group", std::nullopt, QString(), true, QString()},
  };
  QList<qint64> ids;
  for (const Case& c : cases) ids << w.seed(ServerDataType::note, noteData(QString::fromUtf8(c.name), work)).id;
  w.pull();
  for (int i = 0; i < cases.size(); ++i) {
    const NotePtr note = w.notes().getNoteByRemoteId(QString::number(ids[i]));
    ASSERT_TRUE(note) << cases[i].name;
    ASSERT_EQ(note->groupUuid, work) << cases[i].name;
    if (cases[i].status)
      w.settle([&](auto done) { w.notes().updateSyncStatus(note->id, *cases[i].status, std::nullopt, std::nullopt, done); });
  }
  for (int i = 0; i < cases.size(); ++i)
    w.server.seedRow(7, wireNumber(ServerDataType::note), json::dump(noteData(QStringLiteral("云端"), cases[i].pulledGroup)),
                     0, ids[i]);
  w.pull();
  QSet<QString> waiting;
  for (int i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const NotePtr note = w.notes().getNoteByRemoteId(QString::number(ids[i]));
    ASSERT_TRUE(note) << c.name;
    EXPECT_EQ(note->title, c.applies ? QStringLiteral("云端") : QString::fromUtf8(c.name)) << c.name;
    EXPECT_EQ(note->groupUuid, c.group) << c.name;
    if (c.status) { EXPECT_EQ(note->syncStatus, *c.status) << c.name; }
    if (!c.applies) waiting << QString::number(ids[i]);
  }
  EXPECT_EQ(w.staged(ServerDataType::note), waiting);
  EXPECT_TRUE(w.runner().lastPullSucceeded()) << "rows waiting for local changes are no failure";
}

// ---- note groups

namespace {

Json noteGroupData(const QString& uuid, const QString& name) {
  return Json{{"schema_version", 1}, {"entity_type", "group"}, {"uuid", json::toStd(uuid)},
              {"name", json::toStd(name)}, {"color", qint64(0xFF336699)}, {"sort_order", 1}};
}

}  // namespace

// Without the protocol the store learns groups are unsupported, nothing is
// applied or queued and the cursor stays; with it a group row applies, a
// group move waiting on a note goes up, and rows of another schema or a
// default-group colour the server cannot take stay staged and are reported:
// the run fails and its retry checks them again.
TEST(SyncPullNoteGroups, CapabilitiesRowsAndRetainedRows) {
  ItemPullWorld w;
  w.start();
  w.runner().configureRuntimeFeatures(false, true, false);
  auto& groups = w.engine->get<NoteGroupManager>();
  const QString uuid = QStringLiteral("3f1c2a4e-8b7d-4c1a-9e2f-5a6b7c8d9e0f");
  w.seed(ServerDataType::note, Json{{"content", "<p>x</p>"}, {"title", "便签"}});
  w.server.noteGroupProtocol = false;
  w.pull();
  ASSERT_EQ(w.notes().notes().size(), 1);
  NoteItem moved = *w.notes().notes().first();
  moved.groupDirty = true;
  w.settle([&](auto done) {
    w.notes().update(moved, {.groupChange = true, .touchTimestamp = false}, [done](auto, const QString& e) { done(e); });
  });
  ASSERT_TRUE(w.notes().getNoteById(moved.id)->groupDirty);
  cancelPendingNoteTask(w.sync(), QString::number(moved.id), true);
  const qint64 groupRow = w.seed(ServerDataType::noteGroup, noteGroupData(uuid, QStringLiteral("工作"))).id;
  w.pull();
  EXPECT_FALSE(groups.serverSupported);
  EXPECT_FALSE(groups.group(uuid));
  EXPECT_FALSE(w.entry(SyncEntityType::note, QString::number(moved.id)));
  EXPECT_NE(w.cursor(ServerDataType::noteGroup), w.server.serverTime);

  w.server.noteGroupProtocol = true;
  w.server.noteGroupDefaultColor = false;
  Json newer = noteGroupData(QStringLiteral("4a1c2a4e-8b7d-4c1a-9e2f-5a6b7c8d9e0f"), QStringLiteral("将来"));
  newer["schema_version"] = 2;
  const qint64 newerRow = w.seed(ServerDataType::noteGroup, newer).id;
  auto& defaults = w.seed(ServerDataType::noteGroup, Json{{"schema_version", 1},
                                                           {"entity_type", "defaults"},
                                                           {"name", "默认"},
                                                           {"color", qint64(0xFF123456)}});
  defaults.userData = QStringLiteral("defaults");
  const qint64 defaultsRow = defaults.id;
  const QString log = w.pullLogged();
  EXPECT_TRUE(groups.serverSupported);
  EXPECT_FALSE(groups.defaultColorSupported);
  ASSERT_TRUE(groups.group(uuid)) << "the row left from the earlier run applies";
  EXPECT_EQ(groups.group(uuid)->name(), QStringLiteral("工作"));
  EXPECT_TRUE(w.entry(SyncEntityType::note, QString::number(moved.id))) << "the group move goes up";
  EXPECT_EQ(w.staged(ServerDataType::noteGroup), ItemPullWorld::ids({newerRow, defaultsRow}));
  EXPECT_TRUE(log.contains(QStringLiteral("默认分组颜色尚未支持")));
  EXPECT_EQ(w.cursor(ServerDataType::noteGroup), w.server.serverTime);
  EXPECT_FALSE(w.staged(ServerDataType::noteGroup).contains(QString::number(groupRow)));
  EXPECT_EQ(w.runner().lastPullError(), QStringLiteral("部分便签分组暂未处理，原始数据已保留，下次同步重新检查"));
  EXPECT_TRUE(log.contains(QStringLiteral("[Pull] 便签分组 rejected raw rows retained for retry")));
  EXPECT_FALSE(w.runner().lastPullSucceeded());
  EXPECT_TRUE(w.runner().pullRetryScheduled());
  EXPECT_EQ(w.runner().pullRetryIntervalMs(), 1000);
}

// Every row the pull cannot apply yet, whatever holds it back, stays staged
// and is reported as part of its kind kept for the next sync: the run is no
// success, and its retry, a second later, checks the row again.
TEST(SyncPullRetainedRows, ARowThatCannotApplyYetFailsTheRunAndIsRetried) {
  struct Case {
    const char* name;
    ServerDataType type;
    Json object;
    std::function<void(SyncServiceEmulator::Row&)> spoil;
    QString label;
    QString reason;
  };
  Json newerGroup = noteGroupData(QStringLiteral("4a1c2a4e-8b7d-4c1a-9e2f-5a6b7c8d9e0f"), QStringLiteral("将来"));
  newerGroup["schema_version"] = 2;
  const Case cases[] = {
      {"an event of an id that is no server id", ServerDataType::event, Json{{"title", "周会"}},
       [](SyncServiceEmulator::Row& r) { r.pulledId = "abc"; }, QStringLiteral("日程"), {}},
      {"a record of an id that is no server id", ServerDataType::record,
       ItemPullWorld::recordData(QStringLiteral("跑步"), QStringLiteral("5")),
       [](SyncServiceEmulator::Row& r) { r.pulledId = 0; }, QStringLiteral("记录"), {}},
      {"a note group of another schema version", ServerDataType::noteGroup, newerGroup, {}, QStringLiteral("便签分组"), {}},
      {"a default group's colour the server cannot take yet", ServerDataType::noteGroup,
       Json{{"schema_version", 1}, {"entity_type", "defaults"}, {"name", "默认"}, {"color", qint64(0xFF123456)}},
       [](SyncServiceEmulator::Row& r) { r.userData = QStringLiteral("defaults"); }, QStringLiteral("便签分组"), {}},
      {"a to-do list of an account not loaded here", ServerDataType::todoList,
       Json{{"id", "L_other"}, {"name", "别处"}, {"accountId", "caldav_x"}}, {}, QStringLiteral("待办列表"),
       QStringLiteral("待办清单所属账号尚未就绪：caldav_x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemPullWorld w;
    w.start();
    w.runner().configureRuntimeFeatures(false, true, false);
    w.server.noteGroupDefaultColor = false;
    auto& row = w.seed(c.type, c.object);
    if (c.spoil) c.spoil(row);
    const QString log = w.pullLogged();
    EXPECT_EQ(w.runner().lastPullError(), QStringLiteral("部分") + c.label +
                                              QStringLiteral("暂未处理，原始数据已保留，下次同步重新检查") +
                                              (c.reason.isEmpty() ? QString() : QStringLiteral("：") + c.reason));
    EXPECT_TRUE(log.contains(QStringLiteral("[Pull] ") + c.label + QStringLiteral(" rejected raw rows retained for retry")));
    EXPECT_FALSE(w.runner().lastPullSucceeded());
    EXPECT_TRUE(w.runner().pullRetryScheduled());
    EXPECT_EQ(w.runner().pullRetryIntervalMs(), 1000);
    EXPECT_EQ(w.staged(c.type).size(), 1) << "the row stays staged";
    // The retry finds it as it was: staged, reported again, the next delay.
    w.pull();
    EXPECT_EQ(w.staged(c.type).size(), 1);
    EXPECT_FALSE(w.runner().lastPullSucceeded());
    EXPECT_EQ(w.runner().pullRetryIntervalMs(), 5000);
  }
}

// With the notes' sync switched off the step does nothing: the capability
// flags keep what the last run set though the reply says otherwise, no group
// row is staged or applied and the cursor stays.
TEST(SyncPullNoteGroups, NothingWhileNotesDoNotSync) {
  ItemPullWorld w;
  w.start();
  auto& groups = w.engine->get<NoteGroupManager>();
  w.pull();
  ASSERT_TRUE(groups.serverSupported);
  ASSERT_TRUE(groups.defaultColorSupported);
  ASSERT_TRUE(groups.defaultNameSupported);
  const std::optional<qint64> cursor = w.cursor(ServerDataType::noteGroup);

  w.engine->get<SettingsManager>().setCloudSyncModule(CloudSyncModule::notes, false);
  w.server.noteGroupDefaultColor = false;
  w.server.noteGroupDefaultName = false;
  const QString uuid = QStringLiteral("3f1c2a4e-8b7d-4c1a-9e2f-5a6b7c8d9e0f");
  w.seed(ServerDataType::noteGroup, noteGroupData(uuid, QStringLiteral("工作")));
  w.pull();
  EXPECT_TRUE(groups.serverSupported);
  EXPECT_TRUE(groups.defaultColorSupported);
  EXPECT_TRUE(groups.defaultNameSupported);
  EXPECT_FALSE(groups.group(uuid));
  EXPECT_TRUE(w.staged(ServerDataType::noteGroup).isEmpty());
  EXPECT_EQ(w.cursor(ServerDataType::noteGroup), cursor);
}

// ---- shift plans

// A plan given as an object or as its text is the same plan; "[]" and a row
// without plan data fail and never blank the stored plan; a deletion removes
// the plans of its server id; a later copy of a plan edited here goes over
// the edit, which waits offered back.
TEST(SyncPullShiftPlans, RowShapesAndProtection) {
  ItemPullWorld w;
  w.start();
  const Json plan{{"name", "四班三倒"}, {"start_year", 2026}, {"start_month", 5}, {"start_day", 1},
                  {"end_year", 2026},   {"end_month", 12},   {"end_day", 31},     {"enable", 1},
                  {"work_list", Json::array({Json{{"id", 1}, {"name", "早"}, {"index", 1}}})}};
  const qint64 asText = w.seed(ServerDataType::arrange, plan).id;
  auto& objectRow = w.seed(ServerDataType::arrange, Json::object());
  objectRow.pulledData = plan;
  const qint64 asObject = objectRow.id;
  const qint64 edited = w.seed(ServerDataType::arrange, plan).id;
  w.pull();
  ASSERT_TRUE(w.planOfRemote(asText));
  ASSERT_TRUE(w.planOfRemote(asObject));
  auto a = *w.planOfRemote(asText), b = *w.planOfRemote(asObject);
  a.id = b.id = 0;
  a.syncId = b.syncId = 0;
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.workList, b.workList);
  EXPECT_EQ(a.endDay, 31);

  ArrangeItem mine = *w.planOfRemote(edited);
  mine.name = QStringLiteral("本地");
  w.settle([&](auto done) { w.plans().update(mine, done); });
  const int type = wireNumber(ServerDataType::arrange);
  w.server.seedRow(7, type, QStringLiteral("[]"), 0, asText);
  w.server.seedRow(7, type, QString(), 0, asObject);
  w.server.seedRow(7, type, json::dump(plan), 0, edited);
  w.pull();
  EXPECT_EQ(w.planOfRemote(asText)->name, QStringLiteral("四班三倒"));
  EXPECT_EQ(w.planOfRemote(asObject)->name, QStringLiteral("四班三倒")) << "no empty plan over a stored one";
  EXPECT_EQ(w.planOfRemote(edited)->name, QStringLiteral("四班三倒"));
  QStringList offered;
  for (const SyncQueueEntryPtr& e : w.sync().queueItems())
    if (e->entityType == SyncEntityType::arrange && CloudWriteConflicts::isReplaced(*e)) offered << e->entityId;
  EXPECT_EQ(offered, QStringList{QString::number(mine.id)}) << "the edit waits for the user, not sent";
  EXPECT_EQ(w.staged(ServerDataType::arrange), ItemPullWorld::ids({asText, asObject}));
  EXPECT_EQ(w.runner().lastPullError(), QStringLiteral("部分排班暂未处理，原始数据已保留，下次同步重新检查"));

  w.server.seedDelete(7, type, asText);
  w.pull();
  EXPECT_FALSE(w.planOfRemote(asText));
  EXPECT_FALSE(w.staged(ServerDataType::arrange).contains(QString::number(asText)));
}

// A staged plan row the staging table can no longer read comes back as its id
// alone: it is kept and reported like a failed row, and never blanks the plan
// stored under that id.
TEST(SyncPullShiftPlans, AnUnreadableStagedCopyIsKept) {
  ItemPullWorld w;
  w.start();
  const Json plan{{"name", "四班三倒"}, {"start_year", 2026}, {"start_month", 5}, {"start_day", 1},
                  {"end_year", 2026},   {"end_month", 12},   {"end_day", 31},     {"enable", 1},
                  {"work_list", Json::array({Json{{"id", 1}, {"name", "早"}, {"index", 1}}})}};
  const qint64 id = w.seed(ServerDataType::arrange, plan).id;
  w.pull();
  ASSERT_TRUE(w.planOfRemote(id));
  const int type = wireNumber(ServerDataType::arrange);
  std::optional<QString> staged;
  w.store().stagePullRows(QStringLiteral("7"), type,
                          {Json{{"id", id}, {"update_time", 99}, {"is_delete", 0}, {"data", json::dump(plan)}}},
                          [&](QList<Json>, const QString& error) { staged = error; });
  ASSERT_TRUE(waitUntil([&] { return staged.has_value(); }));
  {
    auto db = SqliteDatabase::open(QDir(w.dir.path()).filePath(QStringLiteral("sync_queue.db")));
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute(QStringLiteral("UPDATE cloud_pull_recovery SET wire = '{broken' WHERE identity = ?"),
                            {QString::number(id)}));
  }
  w.pull();
  ASSERT_TRUE(w.planOfRemote(id));
  EXPECT_EQ(w.planOfRemote(id)->name, QStringLiteral("四班三倒"));
  EXPECT_EQ(w.planOfRemote(id)->workList.size(), 1);
  EXPECT_EQ(w.staged(ServerDataType::arrange), ItemPullWorld::ids({id}));
  EXPECT_EQ(w.runner().lastPullError(), QStringLiteral("部分排班暂未处理，原始数据已保留，下次同步重新检查"));
}

// ---- timetables

namespace {

TimetableEntity courseTerm(const QString& uuid, const QString& name) {
  TimetableEntity t;
  t.uuid = uuid;
  t.name = name;
  t.termStart = QDate(2026, 9, 1);
  t.termEnd = QDate(2027, 1, 15);
  t.enabled = true;
  return t;
}

}  // namespace

// A pulled enabled term switches the local one off; a term of a newer schema
// is kept while the others apply, and the run reports it and is retried; a
// row whose id is no server id is kept and reported too; a deletion names by stable key the
// course this device created and never learned the id of, and removes it and
// its queued create, so nothing uploads it again.
TEST(SyncPullCourses, TermsDeletionsAndNewerSchemas) {
  ItemPullWorld w;
  w.start();
  const QString localUuid = QStringLiteral("local-term");
  std::optional<QString> saved;
  w.courses().saveTimetable(courseTerm(localUuid, QStringLiteral("本地学期")), {},
                            [&](auto, const QString& e) { saved = e; });
  ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
  CourseEntity lesson;
  lesson.uuid = QStringLiteral("local-course");
  lesson.timetableUuid = localUuid;
  lesson.name = QStringLiteral("高等数学");
  saved.reset();
  w.courses().saveCourse(lesson, [&](auto, const QString& e) { saved = e; });
  ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
  ASSERT_EQ(*saved, QString());
  ASSERT_TRUE(waitUntil([&] { return w.entry(SyncEntityType::course, lesson.uuid) != nullptr; }))
      << "its create waits in the queue";

  const QString pulledUuid = QStringLiteral("cloud-term");
  const qint64 pulled = w.seed(ServerDataType::course, CourseEntityCodec::toProtocolJson(
                                                           courseTerm(pulledUuid, QStringLiteral("云端学期"))))
                            .id;
  Json newer = CourseEntityCodec::toProtocolJson(courseTerm(QStringLiteral("future-term"), QStringLiteral("将来")));
  newer["schema_version"] = 2;
  const qint64 newerRow = w.seed(ServerDataType::course, newer).id;
  const QString log = w.pullLogged();
  ASSERT_TRUE(w.courseEntity(pulledUuid));
  EXPECT_EQ(courseSync(*w.courseEntity(pulledUuid)).remoteId, QString::number(pulled));
  EXPECT_TRUE(std::get<TimetableEntity>(*w.courseEntity(pulledUuid)).enabled);
  EXPECT_FALSE(std::get<TimetableEntity>(*w.courseEntity(localUuid)).enabled);
  EXPECT_FALSE(w.courseEntity(QStringLiteral("future-term")));
  EXPECT_EQ(w.staged(ServerDataType::course), ItemPullWorld::ids({newerRow}));
  EXPECT_TRUE(log.contains(QStringLiteral("课程数据暂未处理，原始数据已保留: 课程数据版本 2 高于当前支持版本，请升级Oruvelia")));
  EXPECT_TRUE(log.contains(QStringLiteral("[Pull] 课程 rejected raw rows retained for retry")));
  EXPECT_FALSE(w.runner().lastPullSucceeded()) << "a row this version cannot read fails the run";
  EXPECT_EQ(w.runner().lastPullError(), QStringLiteral("部分课程暂未处理，原始数据已保留，下次同步重新检查"));
  EXPECT_EQ(w.cursor(ServerDataType::course), w.server.serverTime);
  // The next run offers it again, with the same outcome.
  const QString again = w.pullLogged();
  EXPECT_TRUE(again.contains(QStringLiteral("课程数据版本 2 高于当前支持版本")));
  EXPECT_EQ(w.staged(ServerDataType::course), ItemPullWorld::ids({newerRow}));
  EXPECT_FALSE(w.runner().lastPullSucceeded());

  // A row whose id is no server id is kept and reported, not set aside.
  Json odd = CourseEntityCodec::toProtocolJson(courseTerm(QStringLiteral("odd-term"), QStringLiteral("无号")));
  w.seed(ServerDataType::course, odd).pulledId = 0;
  const QString oddLog = w.pullLogged();
  EXPECT_TRUE(oddLog.contains(QStringLiteral("课程数据暂未处理，原始数据已保留: 云同步行身份无效")));
  EXPECT_FALSE(w.runner().lastPullSucceeded());
  EXPECT_EQ(w.staged(ServerDataType::course).size(), 2);

  // Another device deleted the course this one created (its upload went
  // there under a server id this device never heard of).
  auto& tombstone = w.server.seedRow(7, wireNumber(ServerDataType::course), QString(), 1);
  tombstone.userData = QStringLiteral("course:") + lesson.uuid;
  w.pull();
  EXPECT_FALSE(w.courseEntity(lesson.uuid));
  EXPECT_FALSE(w.entry(SyncEntityType::course, lesson.uuid));
  EXPECT_TRUE(w.staged(ServerDataType::course).contains(QString::number(newerRow)));
  w.run(w.sync().enqueueAllUnsynced());
  EXPECT_FALSE(w.entry(SyncEntityType::course, lesson.uuid)) << "nothing uploads it again";
}

// The loop pauses once after every 50th counted row: deletions count, rows
// the store refuses for a local version with unsent changes do not.
TEST(SyncPullCourses, OnePauseAfterTheFiftiethCountedRow) {
  struct Case {
    const char* name;
    int entities, deletions, refused, pauses;
  };
  const QList<Case> cases{
      {"49 courses", 49, 0, 0, 0},
      {"50 courses", 50, 0, 0, 1},
      {"48 courses and 2 deletions", 48, 2, 0, 1},
      {"49 courses and 3 refused", 49, 0, 3, 0},
      {"100 courses", 100, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemPullWorld w;
    w.start();
    const QString term = QStringLiteral("local-term");
    std::optional<QString> saved;
    w.courses().saveTimetable(courseTerm(term, QStringLiteral("本地学期")), {},
                              [&](auto, const QString& e) { saved = e; });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    const auto course = [&term](const QString& uuid) {
      CourseEntity lesson;
      lesson.uuid = uuid;
      lesson.timetableUuid = term;
      lesson.name = QStringLiteral("课程");
      return lesson;
    };
    for (int i = 0; i < c.refused; ++i) {
      // Made here and not uploaded: the cloud's copy of the same course loses.
      saved.reset();
      w.courses().saveCourse(course(QStringLiteral("mine-%1").arg(i)), [&](auto, const QString& e) { saved = e; });
      ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
      ASSERT_EQ(*saved, QString());
      w.seed(ServerDataType::course, CourseEntityCodec::toProtocolJson(course(QStringLiteral("mine-%1").arg(i))));
    }
    for (int i = 0; i < c.entities; ++i)
      w.seed(ServerDataType::course, CourseEntityCodec::toProtocolJson(course(QStringLiteral("cloud-%1").arg(i))));
    for (int i = 0; i < c.deletions; ++i)
      w.server.seedRow(7, wireNumber(ServerDataType::course), QString(), 1).userData =
          QStringLiteral("course:gone-%1").arg(i);
    auto run = std::make_shared<PullRun>(*w.engine, makePullSteps());
    w.runner().pullRun = [run](bool) { return run->run(); };
    w.pull();
    EXPECT_EQ(run->yields(), c.pauses);
    EXPECT_EQ(w.staged(ServerDataType::course).size(), c.refused);
    EXPECT_TRUE(w.runner().lastPullSucceeded());
  }
}
