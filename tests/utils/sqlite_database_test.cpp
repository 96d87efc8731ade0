#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "utils/sqlite_database.h"
#include "utils/sqlite_salvage.h"
#include "utils/sqlite_worker.h"
#include "support/event_loop.h"
#include "support/sqlite_damage.h"
#include "utils/utils_app.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

SqliteDatabase::Schema notesSchema(int version) {
  SqliteDatabase::Schema s;
  s.version = version;
  s.onCreate = [version](SqliteDatabase& db) {
    if (!db.exec("CREATE TABLE notes (id TEXT PRIMARY KEY, title TEXT NOT NULL)")) return false;
    return version < 2 || db.exec("ALTER TABLE notes ADD COLUMN starred INTEGER NOT NULL DEFAULT 0");
  };
  s.onUpgrade = [](SqliteDatabase& db, int oldVersion, int) {
    if (oldVersion < 2 && !db.exec("ALTER TABLE notes ADD COLUMN starred INTEGER NOT NULL DEFAULT 0")) return false;
    return true;
  };
  return s;
}

TEST(SqliteDatabase, BoundValuesRoundTripWithoutInterpretation) {
  QTemporaryDir dir;
  QString error;
  auto db = SqliteDatabase::open(dir.filePath("a.db"), &error, notesSchema(2));
  ASSERT_TRUE(db) << error.toStdString();
  const QString hostile = "x'); DROP TABLE notes; --";
  ASSERT_TRUE(db->execute("INSERT INTO notes (id, title, starred) VALUES (?, ?, ?)", {QString("1"), hostile, qint64(1)}));
  QString title;
  qint64 starred = 0;
  ASSERT_TRUE(db->query("SELECT title, starred FROM notes WHERE id = ?", {QString("1")}, [&](const SqliteStatement& s) {
    title = s.text(0);
    starred = s.int64(1);
  }));
  EXPECT_EQ(title, hostile);
  EXPECT_EQ(starred, 1);
  EXPECT_TRUE(db->tableExists("notes"));
  EXPECT_FALSE(db->execute("INSERT INTO notes (id, title) VALUES (?, ?)", {QString("only one")}));
  EXPECT_FALSE(db->lastError().isEmpty());

  QString mode;
  ASSERT_TRUE(db->query("PRAGMA journal_mode", {}, [&](const SqliteStatement& s) { mode = s.text(0); }));
  EXPECT_EQ(mode, "wal");
}

// A deleted row's text is overwritten, not left in a free page of the file
// (a sign-out deletes an account's rows and must leave none readable).
TEST(SqliteDatabase, DeletedRowsLeaveNoReadableText) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.db");
  const QString secret = QStringLiteral("secret-note-text-") + QString(200, QLatin1Char('s'));
  {
    auto db = SqliteDatabase::open(path, nullptr, notesSchema(2));
    ASSERT_TRUE(db);
    for (int i = 0; i < 50; ++i)
      ASSERT_TRUE(db->execute("INSERT INTO notes (id, title) VALUES (?, ?)", {QString::number(i), secret}));
    ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    ASSERT_TRUE(db->execute("DELETE FROM notes"));
    ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  for (const char* suffix : {"", "-wal"}) {
    QFile f(path + QLatin1String(suffix));
    if (!f.exists()) continue;
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("secret-note-text-")) << suffix;
  }
}

TEST(SqliteDatabase, UpgradeFromAnOlderVersionKeepsRows) {
  QTemporaryDir dir;
  const QString path = dir.filePath("notes.db");
  {
    auto v1 = SqliteDatabase::open(path, nullptr, notesSchema(1));
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->userVersion(), 1);
    ASSERT_TRUE(v1->execute("INSERT INTO notes (id, title) VALUES (?, ?)", {QString("n1"), QString("旧笔记")}));
  }
  auto v2 = SqliteDatabase::open(path, nullptr, notesSchema(2));
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->userVersion(), 2);
  EXPECT_EQ(v2->columnNames("notes"), (QStringList{"id", "title", "starred"}));
  int rows = 0;
  ASSERT_TRUE(v2->query("SELECT title, starred FROM notes", {}, [&](const SqliteStatement& s) {
    ++rows;
    EXPECT_EQ(s.text(0), "旧笔记");
    EXPECT_EQ(s.int64(1), 0);
  }));
  EXPECT_EQ(rows, 1);
}

TEST(SqliteDatabase, FailedUpgradeLeavesTheFileAsItWas) {
  QTemporaryDir dir;
  const QString path = dir.filePath("notes.db");
  ASSERT_TRUE(SqliteDatabase::open(path, nullptr, notesSchema(1)));
  auto broken = notesSchema(3);
  broken.onUpgrade = [](SqliteDatabase& db, int, int) {
    return db.exec("ALTER TABLE notes ADD COLUMN pinned INTEGER") && db.exec("THIS IS NOT SQL");
  };
  QString error;
  EXPECT_FALSE(SqliteDatabase::open(path, &error, broken));
  EXPECT_FALSE(error.isEmpty());
  auto again = SqliteDatabase::open(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->userVersion(), 1);
  EXPECT_EQ(again->columnNames("notes"), (QStringList{"id", "title"}));
}

TEST(SqliteTransaction, RollsBackUnlessCommitted) {
  QTemporaryDir dir;
  auto db = SqliteDatabase::open(dir.filePath("t.db"), nullptr, notesSchema(2));
  ASSERT_TRUE(db);
  {
    SqliteTransaction tx(*db);
    ASSERT_TRUE(tx.active());
    ASSERT_TRUE(db->execute("INSERT INTO notes (id, title) VALUES ('a', 'A')"));
  }
  {
    SqliteTransaction tx(*db);
    ASSERT_TRUE(db->execute("INSERT INTO notes (id, title) VALUES ('b', 'B')"));
    ASSERT_TRUE(tx.commit());
  }
  QStringList ids;
  ASSERT_TRUE(db->query("SELECT id FROM notes ORDER BY id", {}, [&](const SqliteStatement& s) { ids << s.text(0); }));
  EXPECT_EQ(ids, QStringList{"b"});
}


// A write that fills the disk makes SQLite roll the whole transaction back
// itself: the guard then has nothing to roll back, and the full disk stays the
// failure told (not "cannot rollback - no transaction is active").
TEST(SqliteTransaction, AWriteThatFillsTheDiskIsToldByItsOwnCause) {
  QTemporaryDir dir;
  auto db = SqliteDatabase::open(dir.filePath("t.db"), nullptr, notesSchema(2));
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE blobs (b BLOB)"));
  ASSERT_TRUE(db->exec("PRAGMA max_page_count = 40"));  // a disk that holds little more than the file
  {
    SqliteTransaction tx(*db);
    ASSERT_TRUE(db->execute("INSERT INTO notes (id, title) VALUES ('a', 'A')"));
    EXPECT_FALSE(db->execute("INSERT INTO blobs VALUES (?)", {QByteArray(1 << 20, 'x')}));
    EXPECT_FALSE(tx.commit());
  }
  EXPECT_EQ(db->lastErrorCode() & 0xff, 13) << "SQLITE_FULL, not " << db->lastError().toStdString();
  EXPECT_TRUE(db->lastError().contains("database or disk is full")) << db->lastError().toStdString();
  // Nothing of it was kept, and the next transaction runs.
  {
    SqliteTransaction tx(*db);
    ASSERT_TRUE(tx.active()) << db->lastError().toStdString();
    ASSERT_TRUE(db->execute("INSERT INTO notes (id, title) VALUES ('b', 'B')"));
    ASSERT_TRUE(tx.commit());
  }
  QStringList ids;
  ASSERT_TRUE(db->query("SELECT id FROM notes ORDER BY id", {}, [&](const SqliteStatement& s) { ids << s.text(0); }));
  EXPECT_EQ(ids, QStringList{"b"});
}
TEST(SqliteDatabase, NewerFileThanTheCodeIsRefused) {
  QTemporaryDir dir;
  const QString path = dir.filePath("n.db");
  ASSERT_TRUE(SqliteDatabase::open(path, nullptr, notesSchema(2)));
  QString error;
  EXPECT_FALSE(SqliteDatabase::open(path, &error, notesSchema(1)));
  EXPECT_TRUE(error.contains("newer"));
}

TEST(SqliteDatabase, ACurrentFileOpensAndReadsWhileAnotherConnectionHoldsTheWriteLock) {
  QTemporaryDir dir;
  const QString path = dir.filePath("n.db");
  {
    auto db = SqliteDatabase::open(path, nullptr, notesSchema(2));
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("INSERT INTO notes (id, title) VALUES (?, ?)", {QString("a"), QString("已存")}));
  }
  // The other writer: a separate connection (as another process would be)
  // in the middle of a write transaction.
  auto writer = SqliteDatabase::open(path);
  ASSERT_TRUE(writer);
  SqliteTransaction tx(*writer);
  ASSERT_TRUE(tx.active());
  ASSERT_TRUE(writer->execute("INSERT INTO notes (id, title) VALUES (?, ?)", {QString("b"), QString("未提交")}));

  QString error;
  auto reader = SqliteDatabase::open(path, &error, notesSchema(2));
  ASSERT_TRUE(reader) << error.toStdString();
  QStringList ids;
  ASSERT_TRUE(reader->query("SELECT id FROM notes", {}, [&](const SqliteStatement& s) { ids << s.text(0); }));
  EXPECT_EQ(ids, QStringList{"a"});

  // An upgrade still needs the lock, and says so.
  int code = 0;
  EXPECT_FALSE(SqliteDatabase::open(path, &error, notesSchema(3), &code));
  EXPECT_TRUE(SqliteDatabase::isBusyCode(code)) << code << " " << error.toStdString();
}

TEST(PrivateFolders, TheDataFolderAndEveryFolderMadeForADatabaseAreTheUsersAlone) {
  QTemporaryDir dir;
  const mode_t previous = ::umask(002);
  const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
  const QString dataDir = Utils::getUserDataDir();
  ASSERT_TRUE(SqliteDatabase::open(dataDir + "/databases/tavuri/holiday.db"));
  const auto mode = [](const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(mode(dataDir), 0700u);
  EXPECT_EQ(mode(dataDir + "/databases"), 0700u);
  EXPECT_EQ(mode(dataDir + "/databases/tavuri"), 0700u);
  // A data folder an older version made readable to all is closed.
  ASSERT_TRUE(QFile::setPermissions(dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadOther | QFile::ExeOther));
  EXPECT_EQ(Utils::getUserDataDir(), dataDir);
  EXPECT_EQ(mode(dataDir), 0700u);
  qputenv("XDG_DATA_HOME", savedHome);
  ::umask(previous);
}

// A database file and SQLite's journals beside it are the user's alone, also
// under a permissive umask, and a file an older version left readable to all
// is closed when it is opened.
TEST(PrivateFiles, ADatabaseAndItsJournalsAreTheOwnersOnly) {
  QTemporaryDir dir;
  const mode_t previous = ::umask(022);
  const QString path = dir.filePath("notes.db");
  {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE t (x)"));
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES (1)"));
    const auto mode = [](const QString& p) {
      struct stat st {};
      return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(mode(path + "-wal"), 0600u);
    EXPECT_EQ(mode(path + "-shm"), 0600u);
  }
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
  ASSERT_TRUE(SqliteDatabase::open(path));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::umask(previous);
}

// What still reads of a damaged file comes back in a fresh file with the
// old file's tables, indexes and version; the damaged file is kept aside.
TEST(SqliteSalvage, ADamagedPageLosesOnlyItsRowsAndTheRestKeepsItsShape) {
  QTemporaryDir dir;
  const QString path = dir.filePath("store.db");
  {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE items (id TEXT PRIMARY KEY, body TEXT)"));
    ASSERT_TRUE(db->exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER)"));
    ASSERT_TRUE(db->exec("CREATE INDEX items_body ON items (body)"));
    ASSERT_TRUE(db->execute("INSERT INTO meta VALUES ('seeded', 1)"));
    for (int i = 0; i < 500; ++i)
      ASSERT_TRUE(db->execute("INSERT INTO items VALUES (?, ?)", {QStringLiteral("i%1").arg(i), QString(200, QChar('a' + i % 26))}));
    ASSERT_TRUE(db->setUserVersion(3));
    ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  ASSERT_GT(damageTableLeafPage(path), 2);
  QFile damaged(path);
  ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
  const QByteArray damagedBytes = damaged.readAll();
  damaged.close();

  const sqlite_salvage::Outcome outcome = sqlite_salvage::rebuild(path);
  ASSERT_TRUE(outcome.replaced()) << outcome.error.toStdString();
  QFile copy(outcome.backupPath);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), damagedBytes);
  EXPECT_GT(outcome.rowsRecovered, 400);
  EXPECT_LT(outcome.rowsRecovered, 501);

  auto db = SqliteDatabase::open(path);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->userVersion(), 3);
  EXPECT_EQ(db->columnNames("items"), (QStringList{"id", "body"}));
  int rows = 0, seeded = 0, indexes = 0;
  ASSERT_TRUE(db->query("SELECT count(*) FROM items", {}, [&](const SqliteStatement& s) { rows = int(s.int64(0)); }));
  ASSERT_TRUE(db->query("SELECT value FROM meta WHERE key = 'seeded'", {}, [&](const SqliteStatement& s) { seeded = int(s.int64(0)); }));
  ASSERT_TRUE(db->query("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'items_body'", {},
                        [&](const SqliteStatement& s) { indexes = int(s.int64(0)); }));
  EXPECT_EQ(rows + 1, outcome.rowsRecovered);
  EXPECT_EQ(seeded, 1);
  EXPECT_EQ(indexes, 1);
  ASSERT_TRUE(db->query("PRAGMA integrity_check", {}, [&](const SqliteStatement& s) { EXPECT_EQ(s.text(0), "ok"); }));
}

// A file rebuilt after damage numbers its new rows above every id its
// counter had handed out (rows deleted or lost with it) and above what the
// owner says is held elsewhere, whichever is higher.
TEST(SqliteSalvage, ARebuiltFileNumbersNewRowsAboveEveryIdItMayHaveHeld) {
  struct Case {
    const char* name;
    qint64 heldElsewhere;
    qint64 expected;
  };
  for (const Case& c : {Case{"the file's counter", 0, 61}, Case{"held elsewhere", 90, 91}}) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("items.db");
    SqliteDatabase::Schema schema;
    schema.onCreate = [](SqliteDatabase& db) {
      return db.exec("CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT)");
    };
    {
      auto db = SqliteDatabase::open(path, nullptr, schema);
      ASSERT_TRUE(db);
      for (int i = 0; i < 60; ++i) ASSERT_TRUE(db->execute("INSERT INTO items (body) VALUES ('x')"));
      ASSERT_TRUE(db->execute("DELETE FROM items WHERE id > 10"));
      ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // A file the store cannot write takes the damaged file's road.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);

    QObject owner;
    SqliteWorker worker(&owner, path, schema, QStringLiteral("[Items]"), {.salvageDamagedFile = true});
    worker.setIdFloor([held = c.heldElsewhere] { return held; });
    std::optional<std::pair<qint64, QString>> inserted;
    worker.write<qint64>(
        "insert",
        [](SqliteDatabase& db, qint64& id, QString&) {
          if (!db.execute("INSERT INTO items (body) VALUES ('new')")) return false;
          id = db.lastInsertRowId();
          return true;
        },
        [&](qint64 id, QString error) { inserted = {id, error}; });
    ASSERT_TRUE(waitUntil([&] { return inserted.has_value(); }));
    ASSERT_EQ(inserted->second, QString());
    EXPECT_EQ(inserted->first, c.expected);
    EXPECT_EQ(worker.rebuildCount(), 1u);
  }
}

// Rows put into a file through its log; the file's own part as it was.
bool addRowsThroughTheLog(SqliteDatabase& db) {
  SqliteTransaction tx(db);
  if (!tx.active()) return false;
  for (int i = 0; i < 120; ++i)
    if (!db.execute("INSERT INTO items (body) VALUES (?)", {QString(300, QChar('a' + i % 26))})) return false;
  return tx.commit();
}

int itemCount(const QString& path) {
  auto db = SqliteDatabase::open(path);
  int n = -1;
  if (db) (void)db->query("SELECT count(*) FROM items", {}, [&](const SqliteStatement& s) { n = int(s.int64(0)); });
  return n;
}

// A process killed while it copied the log into the file leaves a file
// shorter than its header says, with the rest in the log: SQLite reads it
// whole, so it is no damage. Without the log, or with the log's frames of the
// missing pages broken, it is.
TEST(SqliteSalvage, AFileWhoseLogHoldsTheMissingPagesIsNotCutShort) {
  struct Case {
    const char* name;
    // Of the pages the file takes with its new rows.
    std::function<qint64(qint64 pages)> pagesCopied;
    std::function<void(const QString& log)> alterLog;
    const char* problem;
  };
  const auto breakLastFrame = [](const QString& log) {
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() - 100);
    f.write("broken");
  };
  const auto first = [](qint64) { return qint64(1); };
  const std::vector<Case> cases = {
      {"only the header page copied", first, {}, ""},
      {"half the pages copied", [](qint64 pages) { return pages / 2; }, {}, ""},
      {"all but the last page copied", [](qint64 pages) { return pages - 1; }, {}, ""},
      {"the log gone", first, [](const QString& log) { ASSERT_TRUE(QFile::remove(log)); }, "is cut short"},
      {"the log's last commit broken", first, breakLastFrame, "is cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("items.db");
    {
      auto db = SqliteDatabase::open(path);
      ASSERT_TRUE(db);
      ASSERT_TRUE(db->exec("CREATE TABLE items (id INTEGER PRIMARY KEY, body TEXT)"));
      ASSERT_TRUE(db->execute("INSERT INTO items (body) VALUES ('first')"));
    }
    // The pages the file takes with its new rows: found by writing them once elsewhere.
    const QString probe = dir.filePath("probe.db");
    ASSERT_TRUE(QFile::copy(path, probe));
    ASSERT_TRUE(stopCheckpointAfter(probe, 0, addRowsThroughTheLog));
    qint64 pages = 0;
    {
      auto db = SqliteDatabase::open(probe);
      ASSERT_TRUE(db);
      ASSERT_TRUE(db->query("PRAGMA page_count", {}, [&](const SqliteStatement& s) { pages = s.int64(0); }));
    }
    const qint64 pagesCopied = c.pagesCopied(pages);
    ASSERT_TRUE(stopCheckpointAfter(path, pagesCopied, addRowsThroughTheLog));
    const auto [pageSize, headerCount] = headerPages(path);
    ASSERT_GT(pageSize * headerCount, QFileInfo(path).size()) << "the file must be shorter than its header says";
    if (c.alterLog) c.alterLog(path + "-wal");

    EXPECT_EQ(sqlite_salvage::problemOf(path), QString::fromUtf8(c.problem));
    if (QString(c.problem).isEmpty()) EXPECT_EQ(itemCount(path), 121);
  }
}

// A row read with a value missing that its table requires takes the empty
// value of the column's type (a default of the column's own where it has
// one); a row the table refuses outright stays in the copy aside and is
// counted; a row of which nothing but its key read is no row.
// A notes file of four rows whose rules (as a damaged page no longer holds
// to them) row 1 keeps, row 2 lacks required values of, row 3 breaks and
// row 4 holds nothing of but its key.
void writeNotesAgainstTheirRules(const QString& path) {
  auto db = SqliteDatabase::open(path);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, color INTEGER, "
                       "tag TEXT, body TEXT)"));
  ASSERT_TRUE(db->execute("INSERT INTO notes VALUES (1, 'kept', 3, 'x', 'whole')"));
  ASSERT_TRUE(db->execute("INSERT INTO notes VALUES (2, NULL, NULL, NULL, 'no title')"));
  ASSERT_TRUE(db->execute("INSERT INTO notes VALUES (3, 'refused', 1, 'x', 'far too long')"));
  ASSERT_TRUE(db->execute("INSERT INTO notes VALUES (4, NULL, NULL, NULL, NULL)"));
  ASSERT_TRUE(db->exec("PRAGMA writable_schema=ON"));
  ASSERT_TRUE(db->execute(
      "UPDATE sqlite_master SET sql = 'CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "title TEXT NOT NULL, color INTEGER NOT NULL, tag TEXT NOT NULL DEFAULT ''none'', "
      "body TEXT CHECK (length(body) < 10))' WHERE name = 'notes'"));
  ASSERT_TRUE(db->setUserVersion(4));
  ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
}

TEST(SqliteSalvage, RowsMissingRequiredValuesAreFilledOrCountedAndTheFileIsRebuilt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("notes.db");
  writeNotesAgainstTheirRules(path);
  const sqlite_salvage::Outcome outcome = sqlite_salvage::rebuild(path);
  ASSERT_TRUE(outcome.replaced()) << outcome.error.toStdString();
  EXPECT_EQ(outcome.rowsRecovered, 2);
  EXPECT_EQ(outcome.rowsDropped, 2);

  auto db = SqliteDatabase::open(path);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->userVersion(), 4);
  QStringList rows;
  ASSERT_TRUE(db->query("SELECT id, title, typeof(title), color, tag, body FROM notes ORDER BY id", {},
                        [&](const SqliteStatement& s) {
                          rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                                      .arg(s.int64(0))
                                      .arg(s.text(1), s.text(2))
                                      .arg(s.int64(3))
                                      .arg(s.text(4), s.text(5));
                        }));
  EXPECT_EQ(rows, (QStringList{"1|kept|text|3|x|whole", "2||text|0|none|no title"}));
  EXPECT_TRUE(db->execute("INSERT INTO notes (title, color) VALUES ('new', 1)")) << db->lastError().toStdString();
}

// A store that fails to rebuild its file tries again at every start; the
// file it keeps aside is the same each time and is kept once.
TEST(SqliteSalvage, AFileKeptAsideBeforeIsNotCopiedAgain) {
  QTemporaryDir dir;
  const QString path = dir.filePath("store.db");
  {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE items (id INTEGER PRIMARY KEY, body TEXT)"));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(db->execute("INSERT INTO items (body) VALUES (?)", {QString(200, 'b')}));
    ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  ASSERT_TRUE(QFile(path).resize(QFileInfo(path).size() / 2 + 100));
  QFile damaged(path);
  ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
  const QByteArray damagedBytes = damaged.readAll();
  damaged.close();

  const sqlite_salvage::Outcome first = sqlite_salvage::rebuild(path);
  ASSERT_TRUE(first.replaced()) << first.error.toStdString();
  // The same damaged file again, as a start after a rebuild that did not stay.
  {
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(again.write(damagedBytes), damagedBytes.size());
  }
  const sqlite_salvage::Outcome second = sqlite_salvage::rebuild(path);
  ASSERT_TRUE(second.replaced()) << second.error.toStdString();
  EXPECT_EQ(second.backupPath, first.backupPath);
  EXPECT_EQ(QDir(dir.path()).entryList({"store.db.damaged-*"}, QDir::Files).size(), 1);
  EXPECT_EQ(second.rowsRecovered, first.rowsRecovered);

  // Other damage is a copy of its own, even within the same second.
  ASSERT_TRUE(QFile(path).resize(QFileInfo(path).size() / 2 + 100));
  const sqlite_salvage::Outcome third = sqlite_salvage::rebuild(path);
  ASSERT_TRUE(third.replaced()) << third.error.toStdString();
  EXPECT_NE(third.backupPath, first.backupPath);
  QFile firstCopy(first.backupPath);
  ASSERT_TRUE(firstCopy.open(QIODevice::ReadOnly));
  EXPECT_EQ(firstCopy.readAll(), damagedBytes);
}

// A file whose tables cannot be made again in a fresh file (here one names
// a collation this program lacks) is replaced by an empty file, which the
// store's schema makes anew; every row it read stays in the copy aside and
// is counted.
TEST(SqliteSalvage, AFileWhoseTablesCannotBeMadeAgainGivesWayToAnEmptyOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath("items.db");
  {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE items (id INTEGER PRIMARY KEY, body TEXT)"));
    ASSERT_TRUE(db->execute("INSERT INTO items (body) VALUES ('one'), ('two')"));
    ASSERT_TRUE(db->exec("PRAGMA writable_schema=ON"));
    ASSERT_TRUE(db->execute("UPDATE sqlite_master SET sql = 'CREATE TABLE items (id INTEGER PRIMARY KEY, "
                            "body TEXT COLLATE missing)' WHERE name = 'items'"));
    ASSERT_TRUE(db->setUserVersion(3));
    ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  const sqlite_salvage::Outcome outcome = sqlite_salvage::rebuild(path);
  ASSERT_TRUE(outcome.replaced()) << outcome.error.toStdString();
  EXPECT_EQ(outcome.rowsRecovered, 0);
  EXPECT_EQ(outcome.rowsDropped, 2);
  EXPECT_TRUE(QFileInfo(outcome.backupPath).isFile());

  SqliteDatabase::Schema schema;
  schema.version = 3;
  schema.onCreate = [](SqliteDatabase& db) { return db.exec("CREATE TABLE items (id INTEGER PRIMARY KEY, body TEXT)"); };
  QString error;
  auto db = SqliteDatabase::open(path, &error, schema);
  ASSERT_TRUE(db) << error.toStdString();
  EXPECT_TRUE(db->execute("INSERT INTO items (body) VALUES ('new')")) << db->lastError().toStdString();
}

// The user hears how many rows were read and how many stayed behind in the
// copy aside, and where that copy is.
TEST(SqliteSalvage, TheAlertCountsTheRowsLeftInTheCopyAside) {
  QTemporaryDir dir;
  const QString path = dir.filePath("notes.db");
  writeNotesAgainstTheirRules(path);
  // A file the store cannot write takes the damaged file's road.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  QObject owner;
  SqliteWorker worker(&owner, path, SqliteDatabase::Schema{.version = 4}, QStringLiteral("[Notes]"),
                      {.salvageDamagedFile = true});
  engine.get<DataAlerts>().watchStore(worker, QStringLiteral("笔记数据库"), {});
  std::optional<QString> read;
  worker.read<int>([](SqliteDatabase& db, int&, QString&) { return db.exec("SELECT count(*) FROM notes"); },
                   [&](int, QString error) { read = error; });
  ASSERT_TRUE(waitUntil([&] { return read.has_value() && !engine.get<DataAlerts>().raised().isEmpty(); }));
  EXPECT_EQ(*read, QString());
  const QStringList copies = QDir(dir.path()).entryList({"notes.db.damaged-*"}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(engine.get<DataAlerts>().raised(),
            QStringList{QStringLiteral("笔记数据库已损坏，已读取其中 2 条记录，另有 2 条记录未能恢复，仍保留在原文件的备份中，"
                                       "原文件已备份为 ") +
                        dir.filePath(copies[0])});
}

}  // namespace
