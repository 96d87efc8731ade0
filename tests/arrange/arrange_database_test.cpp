// arranges.db: the fresh file, the earlier file name, damaged rows, writes.

#include "arrange/arrange_database.h"

#include "support/event_loop.h"
#include "utils/sqlite_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct ArrangeDb {
  QTemporaryDir dir;
  std::unique_ptr<ArrangeDatabase> db;

  QString data() const { return QDir(dir.path()).filePath("data"); }
  bool open() {
    db = std::make_unique<ArrangeDatabase>(data());
    std::optional<bool> ok;
    db->init([&](bool o, const QString&) { ok = o; });
    EXPECT_TRUE(waitUntil([&] { return ok.has_value(); }));
    return ok.value_or(false);
  }
  ArrangeDatabase::Loaded all() {
    std::optional<ArrangeDatabase::Loaded> out;
    db->getAll([&](ArrangeDatabase::Loaded l, const QString& e) {
      EXPECT_EQ(e, QString());
      out = std::move(l);
    });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(ArrangeDatabase::Loaded{});
  }
  qint64 insert(const ArrangeItem& p) {
    std::optional<qint64> id;
    db->create(p, [&](qint64 i, const QString& e) {
      EXPECT_EQ(e, QString());
      id = i;
    });
    EXPECT_TRUE(waitUntil([&] { return id.has_value(); }));
    return id.value_or(0);
  }
  QString path(const char* name = "arranges.db") const { return QDir(data()).filePath(name); }
};

ArrangeItem adbPlan(const QString& name) {
  ArrangeItem p;
  p.name = name;
  p.startYear = 2026, p.startMonth = 1, p.startDay = 1;
  p.endYear = 2026, p.endMonth = 6, p.endDay = 30;
  p.workList = {WorkItem(1, "早班", 0xFF3B82F6, -1, -1, -1, -1, 1)};
  p.dateWorkMap.insert("20260105", 1);
  return p;
}

}  // namespace

TEST(ArrangeDatabase, AFreshFileHasBothTablesAndTheCursorRowInAPrivateFolder) {
  ArrangeDb f;
  ASSERT_TRUE(f.open());
  EXPECT_EQ(QFileInfo(f.data()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  f.db.reset();
  auto raw = SqliteDatabase::open(f.path());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->userVersion(), 1);
  EXPECT_EQ(raw->columnNames("arrange"),
            (QStringList{"id", "sync_id", "name", "work_list", "date_work_map", "start_year", "start_month", "start_day",
                         "end_year", "end_month", "end_day", "enable", "is_sync", "is_delete"}));
  QStringList config;
  ASSERT_TRUE(raw->query("SELECT key, value FROM config", {},
                         [&](const SqliteStatement& s) { config << s.text(0) + "=" + s.text(1); }));
  EXPECT_EQ(config, QStringList{"last_server_time=0"});
}

TEST(ArrangeDatabase, WritesBeforeInitRefuseAndLeaveNoFile) {
  ArrangeDb f;
  ArrangeDatabase db(f.data());
  std::optional<QString> error;
  db.create(adbPlan("a"), [&](qint64 id, const QString& e) {
    EXPECT_EQ(id, 0);
    error = e;
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->isEmpty());
  EXPECT_FALSE(QFileInfo::exists(f.path()));
}

TEST(ArrangeDatabase, RowsRoundTripNewestFirstAndDeletedRowsStayHidden) {
  ArrangeDb f;
  ASSERT_TRUE(f.open());
  ArrangeItem a = adbPlan("甲");
  a.id = 99;  // ignored by create
  const qint64 idA = f.insert(a);
  ArrangeItem b = adbPlan("乙");
  b.syncId = 12;
  b.isDelete = true;
  const qint64 idB = f.insert(b);
  ArrangeItem c = adbPlan("丙");
  c.syncId = 12;
  const qint64 idC = f.insert(c);
  EXPECT_EQ(idA, 1);
  auto loaded = f.all();
  ASSERT_EQ(loaded.plans.size(), 2);
  EXPECT_EQ(loaded.plans[0].id, idC);
  a.id = idA;
  EXPECT_EQ(loaded.plans[1], a);

  // update of id 0 writes nothing.
  std::optional<int> changed;
  f.db->update(adbPlan("x"), [&](int n, const QString&) { changed = n; });
  ASSERT_TRUE(waitUntil([&] { return changed.has_value(); }));
  EXPECT_EQ(*changed, 0);
  // removeBySyncId takes every row of that server id, hidden ones included.
  changed.reset();
  f.db->removeBySyncId(12, [&](int n, const QString&) { changed = n; });
  ASSERT_TRUE(waitUntil([&] { return changed.has_value(); }));
  EXPECT_EQ(*changed, 2);
  (void)idB;
  EXPECT_EQ(f.all().plans.size(), 1);
}

// A row whose JSON is damaged is skipped, named and kept; the others load.
TEST(ArrangeDatabase, ADamagedRowIsSkippedAndKept) {
  ArrangeDb f;
  ASSERT_TRUE(f.open());
  f.insert(adbPlan("好一"));
  const qint64 bad = f.insert(adbPlan("坏"));
  f.insert(adbPlan("好二"));
  f.db.reset();
  {
    auto raw = SqliteDatabase::open(f.path());
    ASSERT_TRUE(raw->execute("UPDATE arrange SET work_list = ? WHERE id = ?", {QString("[{\"id\":"), bad}));
  }
  ASSERT_TRUE(f.open());
  const auto loaded = f.all();
  ASSERT_EQ(loaded.plans.size(), 2);
  EXPECT_EQ(loaded.plans[0].name, "好二");
  EXPECT_EQ(loaded.plans[1].name, "好一");
  ASSERT_EQ(loaded.unreadable.size(), 1);
  EXPECT_TRUE(loaded.unreadable[0].startsWith(QString::number(bad) + ":"));
  f.db.reset();
  auto raw = SqliteDatabase::open(f.path());
  int rows = 0;
  ASSERT_TRUE(raw->query("SELECT count(*) FROM arrange", {}, [&](const SqliteStatement& s) { rows = int(s.int64(0)); }));
  EXPECT_EQ(rows, 3);
}

// The earlier file whose plans live only in its write-ahead log comes through
// whole, and no file of the earlier name is left.
TEST(ArrangeDatabase, TheEarlierFileIsTakenOverWithItsLog) {
  ArrangeDb f;
  ASSERT_TRUE(QDir().mkpath(f.data()));
  const QString legacy = f.path(ArrangeDatabase::legacyFileName);
  // The earlier layout: the same tables, committed into the log and left there
  // by a process that never closed its connection.
  {
    auto writer = SqliteDatabase::open(legacy, nullptr, ArrangeDatabase::schema());
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->exec("PRAGMA wal_autocheckpoint = 0"));
    for (const char* name : {"旧一", "旧二"}) {
      const Json row = adbPlan(name).toDbMap();
      ASSERT_TRUE(writer->execute(
          "INSERT INTO arrange (sync_id, name, work_list, date_work_map, start_year, start_month, start_day, end_year, "
          "end_month, end_day, enable, is_sync, is_delete) VALUES (0, ?, ?, ?, 2026, 1, 1, 2026, 6, 30, 0, 0, 0)",
          {QString::fromUtf8(name), json::toQ(row["work_list"]), json::toQ(row["date_work_map"])}));
    }
    // Copy the three files as they stand while the connection is open: the
    // plans are only in the log.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      ASSERT_TRUE(QFile::copy(legacy + suffix, legacy + ".crash" + suffix));
    }
    EXPECT_GT(QFileInfo(legacy + "-wal").size(), 0);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    QFile::remove(legacy + suffix);
    ASSERT_TRUE(QFile::rename(legacy + ".crash" + suffix, legacy + suffix));
  }
  ASSERT_TRUE(f.open());
  const auto loaded = f.all();
  ASSERT_EQ(loaded.plans.size(), 2);
  EXPECT_EQ(loaded.plans[0].name, "旧二");
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(QFileInfo::exists(legacy + suffix)) << suffix;
}

TEST(ArrangeDatabase, WithBothFilesTheEarlierOneStaysUntouched) {
  ArrangeDb f;
  ASSERT_TRUE(f.open());
  f.insert(adbPlan("新"));
  f.db.reset();
  const QString legacy = f.path(ArrangeDatabase::legacyFileName);
  {
    QFile file(legacy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not even a database");
  }
  ASSERT_TRUE(f.open());
  EXPECT_EQ(f.all().plans.size(), 1);
  QFile file(legacy);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "not even a database");
}

// A second init while the first is opening shares it.
TEST(ArrangeDatabase, ASecondInitWaitsForTheFirstOpen) {
  ArrangeDb f;
  ArrangeDatabase db(f.data());
  int answers = 0;
  db.init([&](bool ok, const QString&) { answers += ok; });
  db.init([&](bool ok, const QString&) { answers += ok; });
  ASSERT_TRUE(waitUntil([&] { return answers == 2; }));
  EXPECT_TRUE(db.isOpen());
}
