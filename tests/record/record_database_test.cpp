// The two record files: fresh creation, upgrades from older versions, damaged
// rows, and the sync binds and pulls that keep one row per remote id.

#include "record/record_database.h"
#include "record/record_test_support.h"
#include "utils/sqlite_database.h"

#include <QDir>
#include <QFile>

namespace {

std::unique_ptr<SqliteDatabase> openRaw(const QString& path) {
  QString error;
  auto db = SqliteDatabase::open(path, &error);
  EXPECT_TRUE(db) << error.toStdString();
  return db;
}

QList<QStringList> rows(const QString& path, const QString& sql) {
  auto db = openRaw(path);
  QList<QStringList> out;
  EXPECT_TRUE(db->query(sql, {}, [&](const SqliteStatement& s) {
    QStringList row;
    for (int i = 0; i < s.columnCount(); ++i) row << (s.isNull(i) ? QStringLiteral("NULL") : s.text(i));
    out << row;
  }));
  return out;
}

TEST(RecordDatabase, AFreshStartCreatesBothFilesAtTheirVersions) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  const QString records = QDir(s.dir.path()).filePath("records.db");
  const QString categories = QDir(s.dir.path()).filePath("record_categories.db");
  auto db = openRaw(records);
  EXPECT_EQ(db->userVersion(), 2);
  EXPECT_EQ(db->columnNames("records").size(), 18);
  EXPECT_EQ(rows(records, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_records_%' ORDER BY name"),
            (QList<QStringList>{{"idx_records_date"}, {"idx_records_name"}, {"idx_records_remote_id"}}));
  auto cats = openRaw(categories);
  EXPECT_EQ(cats->userVersion(), 5);
  EXPECT_EQ(cats->columnNames("record_categories").size(), 12);
  // A stored record keeps the legacy appearance columns at their defaults.
  const RecordItem r = s.create(recordOf("体重", "65", 2025, 3, 9));
  EXPECT_EQ(rows(records, QStringLiteral("SELECT icon_code_point, color_value FROM records WHERE id = %1").arg(r.id)),
            (QList<QStringList>{{"58639", "4283215696"}}));
}

TEST(RecordDatabase, AVersionOneFileGainsSyncColumnsAndMarksUnsentRows) {
  RecordStore s;
  {
    auto db = openRaw(QDir(s.dir.path()).filePath("records.db"));
    ASSERT_TRUE(db->exec(
        "CREATE TABLE records (id INTEGER PRIMARY KEY AUTOINCREMENT, remote_id TEXT DEFAULT '', name TEXT NOT NULL, "
        "type TEXT DEFAULT '', \"desc\" TEXT DEFAULT '', unit TEXT DEFAULT '', value TEXT DEFAULT '', "
        "icon_code_point INTEGER DEFAULT 58639, color_value INTEGER DEFAULT 4283215696, year INTEGER NOT NULL, "
        "month INTEGER NOT NULL, day INTEGER NOT NULL, hour INTEGER DEFAULT 0, minute INTEGER DEFAULT 0, "
        "is_deleted INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0)"));
    ASSERT_TRUE(db->exec("INSERT INTO records (remote_id, name, value, year, month, day, is_deleted) VALUES "
                         "('', '跑步', '5', 2024, 3, 1, 0), ('r2', '跑步', '6', 2024, 3, 2, 0), "
                         "('r3', '跑步', '7', 2024, 3, 3, 1)"));
    ASSERT_TRUE(db->setUserVersion(1));
  }
  ASSERT_EQ(s.load(), QString());
  QStringList flags;
  for (const RecordPtr& r : s.manager().allRecords()) flags << r->remoteId + ":" + QString::number(r->needsCloudSync);
  EXPECT_EQ(flags, (QStringList{"r3:1", "r2:0", ":1"}));
  EXPECT_EQ(openRaw(QDir(s.dir.path()).filePath("records.db"))->userVersion(), 2);
}

TEST(RecordDatabase, AnOlderCategoryFileKeepsItsSettings) {
  RecordStore s;
  {
    // A version-4 file: no quick check-in behaviour and no sync time yet.
    auto db = openRaw(QDir(s.dir.path()).filePath("record_categories.db"));
    ASSERT_TRUE(db->exec("CREATE TABLE record_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, remote_id TEXT, "
                         "name TEXT NOT NULL UNIQUE, is_star INTEGER DEFAULT 0, is_lock INTEGER DEFAULT 0, "
                         "tag TEXT DEFAULT '', icon_code_point INTEGER DEFAULT 0, color_value INTEGER DEFAULT 0, "
                         "is_check_in INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0)"));
    ASSERT_TRUE(db->exec("CREATE INDEX idx_record_categories_name ON record_categories(name)"));
    ASSERT_TRUE(db->exec("INSERT INTO record_categories (remote_id, name, is_lock, tag, color_value, updated_at) "
                         "VALUES ('c1', '日记', 1, '私密', 4294198070, 1000)"));
    ASSERT_TRUE(db->setUserVersion(4));
  }
  ASSERT_EQ(s.load(), QString());
  const RecordCategory c = s.manager().getCategoryMeta("日记");
  EXPECT_EQ(c.id, 1);
  EXPECT_TRUE(c.isLock);  // a locked tracker stays locked
  EXPECT_EQ(c.tag, "私密");
  EXPECT_EQ(c.remoteId, "c1");
  EXPECT_EQ(c.colorValue, 4294198070);
  EXPECT_EQ(c.quickCheckInBehavior, RecordQuickCheckInBehavior::autoMode);
  auto db = openRaw(QDir(s.dir.path()).filePath("record_categories.db"));
  EXPECT_EQ(db->userVersion(), 5);
  EXPECT_EQ(db->columnNames("record_categories").size(), 12);
  EXPECT_FALSE(db->tableExists("record_categories_before_upgrade"));
}

TEST(RecordDatabase, ADamagedRowIsLeftOutAndTheRestLoads) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  s.create(recordOf("体重", "65", 2025, 3, 9));
  s.create(recordOf("体重", "66", 2025, 3, 8));
  {
    auto db = openRaw(QDir(s.dir.path()).filePath("records.db"));
    ASSERT_TRUE(db->exec("UPDATE records SET year = 'soon' WHERE value = '66'"));
  }
  s.open();
  ASSERT_EQ(s.load(), QString());
  ASSERT_EQ(s.manager().allRecords().size(), 1);
  EXPECT_EQ(s.manager().allRecords().first()->value, "65");
  // The unreadable row stays in the file.
  EXPECT_EQ(rows(QDir(s.dir.path()).filePath("records.db"), "SELECT count(*) FROM records"),
            (QList<QStringList>{{"2"}}));
}

TEST(RecordDatabase, AnUnopenableFileFailsTheStartAndWritesRefuse) {
  RecordStore s;
  // A file of a newer version is neither read nor written.
  const QString path = QDir(s.dir.path()).filePath("records.db");
  {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db && db->setUserVersion(RecordDatabase::schemaVersion + 1));
  }
  EXPECT_EQ(s.load(), "RecordManager not initialized");
  EXPECT_TRUE(s.manager().getRecordList().isEmpty());
  EXPECT_EQ(s.createError(recordOf("体重", "65", 2025, 3, 9)), "RecordManager not initialized");
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_EQ(s.load(), QString());  // tried again
}

TEST(RecordDatabase, BindAndPullKeepOneRowPerRemoteId) {
  QTemporaryDir dir;
  RecordDatabase db(dir.path());
  bool opened = false;
  db.init([&](bool ok) { opened = ok; });
  ASSERT_TRUE(waitUntil([&] { return opened; }));
  QList<qint64> ids;
  db.createAll({recordOf("a", "1", 2024, 1, 1), recordOf("a", "2", 2024, 1, 2), recordOf("a", "3", 2024, 1, 3)},
               [&](QList<qint64> made, const QString& e) {
                 EXPECT_EQ(e, QString());
                 ids = made;
               });
  ASSERT_TRUE(waitUntil([&] { return ids.size() == 3; }));
  EXPECT_LT(ids[0], ids[1]);
  std::optional<QString> error;
  db.bindRemoteId(999, "r1", false, 5, [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, "追踪记录上传确认未能保存，请重试同步");
  const auto sqlRows = [&](const char* sql) { return rows(db.path(), sql); };
  ASSERT_TRUE(openRaw(db.path())->exec(QStringLiteral("UPDATE records SET remote_id = 'r1' WHERE id IN (%1, %2)").arg(ids[0]).arg(ids[2])));
  error.reset();
  db.bindRemoteId(ids[1], "r1", false, 5, [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, QString());
  EXPECT_EQ(sqlRows("SELECT value, needs_cloud_sync, server_revision FROM records WHERE remote_id = 'r1'"),
            (QList<QStringList>{{"2", "0", "5"}}));
  // A pull whose second change fails applies nothing.
  RecordItem pulled = recordOf("a", "9", 2024, 1, 9);
  pulled.remoteId = "r2";
  RecordItem broken = pulled;
  broken.remoteId = "r3";
  broken.name = QString();  // NOT NULL: SQLite takes the empty text, so break it another way below
  error.reset();
  ASSERT_TRUE(openRaw(db.path())->exec("CREATE TRIGGER no_r3 BEFORE INSERT ON records WHEN NEW.remote_id = 'r3' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  db.applyServerChanges({RecordDatabaseChange{pulled, {}}, RecordDatabaseChange{broken, {}}},
                        [&](const RecordServerApplied&, const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_TRUE(error->contains("refused"));
  EXPECT_EQ(sqlRows("SELECT count(*) FROM records WHERE remote_id = 'r2'"), (QList<QStringList>{{"0"}}));
  error.reset();
  RecordServerApplied applied;
  db.applyServerChanges({RecordDatabaseChange{pulled, {}}, RecordDatabaseChange{std::nullopt, "r1"}},
                        [&](const RecordServerApplied& a, const QString& e) {
                          applied = a;
                          error = e;
                        });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, QString());
  EXPECT_EQ(sqlRows("SELECT remote_id, value FROM records WHERE remote_id <> '' ORDER BY id"),
            (QList<QStringList>{{"r2", "9"}}));
  // The answer names the new row's id and the rows that went.
  const QString r2Id = sqlRows("SELECT id FROM records WHERE remote_id = 'r2'").value(0).value(0);
  EXPECT_EQ(applied.ids, (QList<qint64>{r2Id.toLongLong(), 0}));
  EXPECT_EQ(applied.removedIds, (QList<qint64>{ids[1]}));
  // A pulled record of a remote id two rows share replaces the lower one; the other goes.
  ASSERT_TRUE(openRaw(db.path())->exec("INSERT INTO records (remote_id, name, year, month, day) "
                                       "VALUES ('r4', 'a', 2024, 1, 4), ('r4', 'a', 2024, 1, 5)"));
  const QList<QStringList> r4 = sqlRows("SELECT id FROM records WHERE remote_id = 'r4' ORDER BY id");
  ASSERT_EQ(r4.size(), 2);
  RecordItem again = recordOf("a", "10", 2024, 1, 10);
  again.remoteId = "r4";
  error.reset();
  db.applyServerChanges({RecordDatabaseChange{again, {}}}, [&](const RecordServerApplied& a, const QString& e) {
    applied = a;
    error = e;
  });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, QString());
  EXPECT_EQ(applied.ids, (QList<qint64>{r4[0][0].toLongLong()}));
  EXPECT_EQ(applied.removedIds, (QList<qint64>{r4[1][0].toLongLong()}));
  EXPECT_EQ(sqlRows("SELECT value FROM records WHERE remote_id = 'r4'"), (QList<QStringList>{{"10"}}));
}

}  // namespace
