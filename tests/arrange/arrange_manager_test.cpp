// The shift plan manager over a real arranges.db, with a recording sync queue.

#include "arrange/arrange_database.h"
#include "arrange/arrange_manager.h"

#include "engine/engine.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "utils/sqlite_database.h"
#include "wiring/sync_queue_install.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

struct RecordingArrangeSync final : ArrangeSyncQueue {
  QStringList tasks;  // "create 0 name"
  void addArrangeSyncTask(const ArrangeItem& plan, SyncOperationType op, Done done) override {
    const char* names[] = {"create", "update", "delete"};
    tasks << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(names[int(op)])).arg(plan.syncId).arg(plan.name);
    if (done) done({});
  }
};

struct ArrangeWorld {
  QTemporaryDir dir;
  std::shared_ptr<RecordingArrangeSync> sync = std::make_shared<RecordingArrangeSync>();
  std::unique_ptr<Engine> engine;

  ArrangeWorld() { open(); }
  void open() {
    engine.reset();
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    engine->get<ArrangeStorePorts>().syncQueue = sync;
    installSyncQueueFollower(*engine);
  }
  ArrangeManager& m() { return engine->get<ArrangeManager>(); }
  QString run(FunctionRef<void(ArrangeManager::Done)> call) {
    std::optional<QString> error;
    call([&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return error.value_or("no answer");
  }
  QString init() {
    return run([&](auto done) { m().init(done); });
  }
  ArrangeItem create(const ArrangeItem& p, bool sync = true) {
    std::optional<ArrangeItem> out;
    m().create(p, [&](ArrangeItem c, const QString& e) {
      EXPECT_EQ(e, QString());
      out = c;
    }, sync);
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(ArrangeItem{});
  }
  QString path() const { return QDir(dir.path()).filePath("arranges.db"); }
};

ArrangeItem amPlan(const QString& name, bool enable = false) {
  ArrangeItem p;
  p.name = name;
  p.enable = enable;
  p.startYear = 2026, p.startMonth = 3, p.startDay = 1;
  p.endYear = 2026, p.endMonth = 12, p.endDay = 31;
  p.workList = {WorkItem(1, "早班", 0xFF3B82F6, -1, -1, -1, -1, 1), WorkItem(2, "夜班", 0xFF8B5CF6, 22, 0, 6, 0, 2)};
  return p;
}

QStringList amNames(const QList<ArrangeItem>& plans) {
  QStringList out;
  for (const auto& p : plans) out << p.name + (p.enable ? "*" : "");
  return out;
}

}  // namespace

TEST(ArrangeManager, LoadsNewestFirstAndAnswersTheEnabledPlansShifts) {
  ArrangeWorld w;
  ASSERT_EQ(w.init(), "");
  w.create(amPlan("三", true));
  w.create(amPlan("五"));
  w.create(amPlan("七", true));
  w.open();
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(amNames(w.m().getAll()), (QStringList{"七*", "五", "三*"}));
  ASSERT_NE(w.m().getEnableItem(), nullptr);
  EXPECT_EQ(w.m().getEnableItem()->name, "七");
  ASSERT_NE(w.m().getWorkForDate(2026, 3, 2), nullptr);
  EXPECT_EQ(w.m().getWorkForDate(2026, 3, 2)->name, "夜班");
  EXPECT_EQ(amNames(w.m().getAll("  五 ")), QStringList{"五"});
  EXPECT_EQ(w.m().getAll("").size(), 3);
}

// What each change leaves in the sync fields and queues.
TEST(ArrangeManager, SyncStateOfEachChange) {
  ArrangeWorld w;
  ASSERT_EQ(w.init(), "");
  ArrangeItem a = w.create(amPlan("甲"));
  EXPECT_EQ(a.id, 1);
  EXPECT_FALSE(a.isSync);
  EXPECT_EQ(w.sync->tasks, QStringList{"create 0 甲"});
  a.name = "甲2";
  ASSERT_EQ(w.run([&](auto d) { w.m().update(a, d); }), "");
  EXPECT_EQ(w.sync->tasks.last(), "create 0 甲2");  // never uploaded: still a create
  ASSERT_EQ(w.run([&](auto d) { w.m().updateSyncStatus(a.id, 42, d); }), "");
  EXPECT_EQ(w.m().getById(a.id)->syncId, 42);
  EXPECT_TRUE(w.m().getById(a.id)->isSync);
  EXPECT_TRUE(w.m().getUnsyncedArranges().isEmpty());
  const int queued = int(w.sync->tasks.size());
  ASSERT_EQ(w.run([&](auto d) { w.m().markSynced(a.id, d); }), "");
  EXPECT_EQ(w.sync->tasks.size(), queued);

  // Removing an uploaded plan keeps its row hidden and queues a delete.
  ASSERT_EQ(w.run([&](auto d) { w.m().remove(a.id, d); }), "");
  EXPECT_EQ(w.sync->tasks.last(), "delete 42 甲2");
  EXPECT_FALSE(w.m().getById(a.id));
  // A plan never uploaded goes without a task.
  const ArrangeItem b = w.create(amPlan("乙"));
  const int before = int(w.sync->tasks.size());
  ASSERT_EQ(w.run([&](auto d) { w.m().remove(b.id, d); }), "");
  EXPECT_EQ(w.sync->tasks.size(), before);
  w.open();
  ASSERT_EQ(w.init(), "");
  EXPECT_TRUE(w.m().getAll().isEmpty());
  auto raw = SqliteDatabase::open(w.path());
  QStringList rows;
  ASSERT_TRUE(raw->query("SELECT name, is_delete FROM arrange", {},
                         [&](const SqliteStatement& s) { rows << s.text(0) + s.text(1); }));
  EXPECT_EQ(rows, QStringList{"甲21"});
}

TEST(ArrangeManager, SetEnableWritesEveryPlanInOneStepAndNotifiesOnce) {
  ArrangeWorld w;
  ASSERT_EQ(w.init(), "");
  const ArrangeItem p3 = w.create(amPlan("三", true));
  w.create(amPlan("五"));
  w.create(amPlan("七", true));
  w.sync->tasks.clear();
  QSignalSpy spy(&w.m(), &ArrangeManager::changed);
  ASSERT_EQ(w.run([&](auto d) { w.m().setEnable(p3.id, d); }), "");
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(amNames(w.m().getAll()), (QStringList{"七", "五", "三*"}));
  EXPECT_EQ(w.sync->tasks, (QStringList{"create 0 七", "create 0 五", "create 0 三"}));
  ASSERT_EQ(w.run([&](auto d) { w.m().setEnable(999, d); }), "");
  EXPECT_EQ(w.m().getEnableItem(), nullptr);
  EXPECT_EQ(w.m().getWorkForDate(2026, 3, 2), nullptr);
  w.open();
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(amNames(w.m().getAll()), (QStringList{"七", "五", "三"}));
}

// A write that fails changes nothing: memory, queue and file stay, the caller hears it.
TEST(ArrangeManager, AFailedWriteChangesNothingAndReachesTheCaller) {
  ArrangeWorld w;
  ASSERT_EQ(w.init(), "");
  const ArrangeItem a = w.create(amPlan("甲", true));
  w.create(amPlan("乙"));
  w.sync->tasks.clear();
  {
    auto raw = SqliteDatabase::open(w.path());
    ASSERT_TRUE(raw->exec("CREATE TRIGGER refuse BEFORE UPDATE ON arrange BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    ASSERT_TRUE(raw->exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON arrange BEGIN SELECT RAISE(ABORT, 'no'); END"));
  }
  QSignalSpy spy(&w.m(), &ArrangeManager::changed);
  EXPECT_NE(w.run([&](auto d) { w.m().setEnable(2, d); }), "");
  EXPECT_EQ(amNames(w.m().getAll()), (QStringList{"乙", "甲*"}));
  ArrangeItem renamed = a;
  renamed.name = "丙";
  EXPECT_NE(w.run([&](auto d) { w.m().update(renamed, d); }), "");
  EXPECT_EQ(w.m().getById(a.id)->name, "甲");
  std::optional<QString> createError;
  w.m().create(amPlan("丁"), [&](ArrangeItem, const QString& e) { createError = e; });
  ASSERT_TRUE(waitUntil([&] { return createError.has_value(); }));
  EXPECT_FALSE(createError->isEmpty());
  EXPECT_EQ(w.m().getAll().size(), 2);
  EXPECT_TRUE(w.sync->tasks.isEmpty());
  EXPECT_EQ(spy.count(), 0);
}

// A plan made offline is open in the editor while its first upload answers
// with id 42: the save is an update of 42, and an override set meanwhile stays.
TEST(ArrangeManager, SavingAfterTheFirstUploadUpdatesInsteadOfCreatingAgain) {
  ArrangeWorld w;
  ASSERT_EQ(w.init(), "");
  const ArrangeItem opened = w.create(amPlan("离线"));
  ASSERT_EQ(w.run([&](auto d) { w.m().updateSyncStatus(opened.id, 42, d); }), "");
  ASSERT_EQ(w.run([&](auto d) { w.m().setCustomDate(opened.id, "20260310", 2, d); }), "");
  w.sync->tasks.clear();
  // The editor's save: the held plan, with the fields it changed.
  ArrangeItem save = *w.m().getById(opened.id);
  save.name = "白天";
  ASSERT_EQ(w.run([&](auto d) { w.m().update(save, d); }), "");
  EXPECT_EQ(w.sync->tasks, QStringList{"update 42 白天"});
  EXPECT_EQ(w.m().getById(opened.id)->dateWorkMap.value("20260310"), 2);
}

TEST(ArrangeManager, DownloadsUpsertBySyncIdAndRemoveByIt) {
  ArrangeWorld w;
  ASSERT_EQ(w.init(), "");
  ArrangeItem local = w.create(amPlan("本地"));
  ASSERT_EQ(w.run([&](auto d) { w.m().updateSyncStatus(local.id, 12, d); }), "");
  w.sync->tasks.clear();
  ArrangeItem down = amPlan("云端");
  down.syncId = 12;
  ASSERT_EQ(w.run([&](auto d) { w.m().upsertFromServer(down, d); }), "");
  EXPECT_EQ(w.m().getAll().size(), 1);
  EXPECT_EQ(w.m().getById(local.id)->name, "云端");
  ArrangeItem fresh = amPlan("新的");
  fresh.syncId = 13;
  ASSERT_EQ(w.run([&](auto d) { w.m().upsertFromServer(fresh, d); }), "");
  EXPECT_EQ(amNames(w.m().getAll()), (QStringList{"新的", "云端"}));
  EXPECT_TRUE(w.m().getUnsyncedArranges().isEmpty());
  EXPECT_TRUE(w.sync->tasks.isEmpty());
  QSignalSpy spy(&w.m(), &ArrangeManager::changed);
  ASSERT_EQ(w.run([&](auto d) { w.m().removeBySyncId(13, d); }), "");
  ASSERT_EQ(w.run([&](auto d) { w.m().removeBySyncId(777, d); }), "");
  EXPECT_EQ(spy.count(), 2);  // also when nothing matched
  EXPECT_EQ(amNames(w.m().getAll()), QStringList{"云端"});
}

TEST(ArrangeManager, LogoutRemovesUploadedPlansOutsideTheKeptSet) {
  ArrangeWorld w;
  ASSERT_EQ(w.init(), "");
  for (const char* name : {"一", "二", "三", "四"}) w.create(amPlan(name));
  for (qint64 id : {1, 2, 4}) ASSERT_EQ(w.run([&](auto d) { w.m().updateSyncStatus(id, id + 100, d); }), "");
  StdoutCapture out;
  ASSERT_EQ(w.run([&](auto d) { w.m().deleteSyncedArranges({"4"}, d); }), "");
  EXPECT_EQ(amNames(w.m().getAll()), (QStringList{"四", "三"}));
  EXPECT_TRUE(out.text().contains("ArrangeManager: 已删除 2 条已同步排班"));
  ASSERT_EQ(w.run([&](auto d) { w.m().deleteSyncedArranges({"4"}, d); }), "");
  EXPECT_EQ(out.text().count("已删除"), 1);
  w.open();
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(w.m().getAll().size(), 2);
}

// The popup window's manager is filled from the main one's snapshot and never opens the file.
TEST(ArrangeManager, ThePopupSnapshotCarriesThePlansToASecondEngine) {
  ArrangeWorld w;
  ASSERT_EQ(w.init(), "");
  ArrangeItem p = amPlan("甲", true);
  p.dateWorkMap.insert("20260302", 1);
  w.create(p);
  QTemporaryDir popupDir;
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .dataDir = popupDir.path()});
  auto& copy = popup.get<ArrangeManager>();
  Json snapshot = w.m().exportPopupSnapshot();
  snapshot.push_back(5);
  copy.applyPopupSnapshot(json::parse(json::dump(snapshot)).value());
  EXPECT_TRUE(copy.isInitialized());
  ASSERT_EQ(copy.getAll().size(), 1);
  EXPECT_EQ(copy.getAll()[0], w.m().getAll()[0]);
  EXPECT_EQ(copy.getWorkForDate(2026, 3, 2)->name, "早班");
  std::optional<QString> error;
  copy.create(amPlan("乙"), [&](ArrangeItem, const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_FALSE(error->isEmpty());
  EXPECT_FALSE(QFileInfo::exists(QDir(popupDir.path()).filePath("arranges.db")));
}
