// notes.db: schema, upgrade, reads and writes, the pulled batch.

#include "note/note_database.h"

#include "support/event_loop.h"
#include "utils/sqlite_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

struct NoteDb {
  QTemporaryDir dir;
  std::unique_ptr<NoteDatabase> db;

  bool open() {
    db = std::make_unique<NoteDatabase>(dir.path());
    std::optional<bool> ok;
    db->init([&](bool o) { ok = o; });
    EXPECT_TRUE(waitUntil([&] { return ok.has_value(); }));
    return ok.value_or(false);
  }
  template <class R>
  R wait(FunctionRef<void(std::function<void(R, QString)>)> call) {
    std::optional<R> result;
    call([&](R r, const QString& e) {
      EXPECT_EQ(e, QString());
      result = std::move(r);
    });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(R{});
  }
  QList<NoteItem> all() {
    return wait<NoteDatabase::Loaded>([&](auto done) { db->getAll(done); }).notes;
  }
  qint64 insert(const NoteItem& n) { return wait<qint64>([&](auto done) { db->create(n, done); }); }
  QString path() const { return QDir(dir.path()).filePath("notes.db"); }
};

NoteItem dbNote(const QString& title, qint64 updatedMs) {
  NoteItem n(QStringLiteral("<p>") + title + "</p>", title, DateTime::fromMillis(updatedMs));
  return n;
}

TEST(NoteDatabase, FreshFileHasTheTableTheIndexesAndVersionTwo) {
  NoteDb f;
  ASSERT_TRUE(f.open());
  f.db.reset();
  auto raw = SqliteDatabase::open(f.path());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->userVersion(), 2);
  EXPECT_EQ(raw->columnNames("notes").size(), 18);
  QStringList indexes;
  ASSERT_TRUE(raw->query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'notes' ORDER BY name", {},
                         [&](const SqliteStatement& s) { indexes << s.text(0); }));
  EXPECT_EQ(indexes, (QStringList{"idx_notes_is_deleted", "idx_notes_remote_id", "idx_notes_updated_at"}));
}

TEST(NoteDatabase, VersionOneFileKeepsItsRowsAndGainsTheGroupColumns) {
  NoteDb f;
  {
    auto raw = SqliteDatabase::open(f.path());
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->exec(
        "CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, remote_id TEXT DEFAULT '', title TEXT NOT NULL, "
        "content TEXT NOT NULL, color_value INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT "
        "NULL, is_deleted INTEGER DEFAULT 0, sync_status INTEGER DEFAULT 0, sync_error TEXT DEFAULT '', is_star "
        "INTEGER DEFAULT 0, is_lock INTEGER DEFAULT 0, tag TEXT DEFAULT '', year INTEGER DEFAULT 0, month INTEGER "
        "DEFAULT 0, day INTEGER DEFAULT 0)"));
    for (int i = 1; i <= 3; ++i)
      ASSERT_TRUE(raw->execute("INSERT INTO notes (title, content, color_value, created_at, updated_at, remote_id) "
                               "VALUES (?, ?, ?, ?, ?, ?)",
                               {QStringLiteral("旧%1").arg(i), QStringLiteral("<p>x</p>"), qint64(0xFF4CAF50),
                                qint64(1000 * i), qint64(1000 * i), QStringLiteral("r%1").arg(i)}));
    ASSERT_TRUE(raw->setUserVersion(1));
  }
  ASSERT_TRUE(f.open());
  const auto notes = f.all();
  ASSERT_EQ(notes.size(), 3);
  EXPECT_EQ(notes[0].title, "旧3");  // latest update first
  for (const NoteItem& n : notes) {
    EXPECT_TRUE(n.groupUuid.isEmpty());
    EXPECT_FALSE(n.groupDirty);
  }
  f.db.reset();
  EXPECT_EQ(SqliteDatabase::open(f.path())->userVersion(), 2);
}

TEST(NoteDatabase, WritesRefuseOrCountNothingBeforeInit) {
  NoteDb f;
  f.db = std::make_unique<NoteDatabase>(f.dir.path());
  std::optional<QString> error;
  f.db->create(dbNote("a", 1), [&](qint64, const QString& e) { error = e; });
  EXPECT_EQ(error, QStringLiteral("Database not initialized"));
  std::optional<int> changed;
  f.db->update(dbNote("a", 1), [&](int c, const QString&) { changed = c; });
  EXPECT_EQ(changed, 0);
}

TEST(NoteDatabase, SoftDeletedRowsLeaveTheListButNotGetById) {
  NoteDb f;
  ASSERT_TRUE(f.open());
  const qint64 a = f.insert(dbNote("a", 1000));
  const qint64 b = f.insert(dbNote("b", 2000));
  EXPECT_EQ(f.wait<int>([&](auto done) { f.db->remove(a, 5000, done); }), 1);
  const auto notes = f.all();
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes[0].id, b);
  const auto removed = f.wait<std::optional<NoteItem>>([&](auto done) { f.db->getById(a, done); });
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->isDeleted);
  EXPECT_EQ(removed->updatedAt.millisecondsSinceEpoch(), 5000);
}

TEST(NoteDatabase, SyncStatusWritesEmptyErrorAndKeepsRemoteIdUnlessGiven) {
  NoteDb f;
  ASSERT_TRUE(f.open());
  NoteItem n = dbNote("a", 1000);
  n.remoteId = QStringLiteral("r1");
  const qint64 id = f.insert(n);
  EXPECT_EQ(f.wait<int>([&](auto done) { f.db->updateSyncStatus(id, 1, std::nullopt, std::nullopt, done); }), 1);
  auto stored = f.wait<std::optional<NoteItem>>([&](auto done) { f.db->getById(id, done); });
  EXPECT_EQ(stored->syncError, QString(""));
  EXPECT_EQ(stored->remoteId, QStringLiteral("r1"));
  EXPECT_EQ(f.wait<int>([&](auto done) { f.db->updateSyncStatus(id, 2, QStringLiteral("超时"), QStringLiteral("r9"), done); }), 1);
  stored = f.wait<std::optional<NoteItem>>([&](auto done) { f.db->getById(id, done); });
  EXPECT_EQ(stored->syncStatus, 2);
  EXPECT_EQ(stored->syncError, QStringLiteral("超时"));
  EXPECT_EQ(stored->remoteId, QStringLiteral("r9"));
}

TEST(NoteDatabase, CreateAllAnswersIdsInOrder) {
  NoteDb f;
  ASSERT_TRUE(f.open());
  const auto ids = f.wait<QList<qint64>>(
      [&](auto done) { f.db->createAll({dbNote("a", 1), dbNote("b", 2), dbNote("c", 3)}, done); });
  ASSERT_EQ(ids.size(), 3);
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
  EXPECT_EQ(f.wait<QList<qint64>>([&](auto done) { f.db->createAll({}, done); }), QList<qint64>{});
}

TEST(NoteDatabase, PulledBatchInsertsUpdatesAndDeletesInOneTransaction) {
  NoteDb f;
  ASSERT_TRUE(f.open());
  NoteItem kept = dbNote("kept", 1000);
  kept.remoteId = QStringLiteral("r1");
  kept.id = f.insert(kept);
  NoteItem gone = dbNote("gone", 1000);
  gone.remoteId = QStringLiteral("r2");
  f.insert(gone);
  kept.title = QStringLiteral("changed");
  NoteItem fresh = dbNote("fresh", 3000);
  fresh.remoteId = QStringLiteral("r3");
  std::optional<QString> error;
  f.db->applyServerChanges({NoteDatabaseChange{kept, std::nullopt}, NoteDatabaseChange{std::nullopt, "r2"},
                            NoteDatabaseChange{fresh, std::nullopt}, NoteDatabaseChange{std::nullopt, "nobody"}},
                           [&](const NoteDatabase::Written&, const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, QString());
  QStringList titles;
  for (const NoteItem& n : f.all()) titles << n.title;
  EXPECT_EQ(titles, (QStringList{"fresh", "changed"}));
}

TEST(NoteDatabase, UnreadableRowIsSkippedNamedAndKept) {
  NoteDb f;
  ASSERT_TRUE(f.open());
  f.insert(dbNote("good", 1000));
  const qint64 bad = f.insert(dbNote("bad", 2000));
  {
    auto raw = SqliteDatabase::open(f.path());
    ASSERT_TRUE(raw->execute("UPDATE notes SET year = 'soon' WHERE id = ?", {bad}));
  }
  const auto loaded = f.wait<NoteDatabase::Loaded>([&](auto done) { f.db->getAll(done); });
  ASSERT_EQ(loaded.notes.size(), 1);
  EXPECT_EQ(loaded.notes[0].title, "good");
  ASSERT_EQ(loaded.unreadable.size(), 1);
  EXPECT_TRUE(loaded.unreadable[0].startsWith(QString::number(bad) + ": year")) << loaded.unreadable[0].toStdString();
  f.db.reset();
  auto raw = SqliteDatabase::open(f.path());
  int rows = 0;
  ASSERT_TRUE(raw->query("SELECT COUNT(*) FROM notes", {}, [&](const SqliteStatement& s) { rows = int(s.int64(0)); }));
  EXPECT_EQ(rows, 2);
}

}  // namespace
