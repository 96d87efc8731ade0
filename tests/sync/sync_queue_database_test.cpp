// sync_queue.db on a real file: its tables, upgrades from every older version,
// queue rows that do not read, pulled rows staged and acknowledged, and meta.

#include "support/event_loop.h"
#include "support/function_ref.h"
#include "support/sqlite_damage.h"
#include "sync/sync_queue_database.h"
#include "utils/sqlite_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

struct QueueFile {
  QTemporaryDir dir;
  std::unique_ptr<SyncQueueDatabase> store;
  QString path() const { return QDir(dir.path()).filePath(QStringLiteral("sync_queue.db")); }
  SyncQueueDatabase& open() {
    store = std::make_unique<SyncQueueDatabase>(path());
    return *store;
  }
  void close() { store.reset(); }

  QList<Json> load() {
    std::optional<QList<Json>> rows;
    store->loadEntries([&](QList<Json> r, QString error) {
      EXPECT_EQ(error, "");
      rows = std::move(r);
    });
    EXPECT_TRUE(waitUntil([&] { return rows.has_value(); }));
    return rows.value_or(QList<Json>());
  }
  QList<Json> fetchAll() {
    std::optional<QList<Json>> rows;
    store->fetchAllEntries([&](QList<Json> r, QString) { rows = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return rows.has_value(); }));
    return rows.value_or(QList<Json>());
  }
  void save(const QList<Json>& rows) {
    std::optional<QString> error;
    store->replaceAll(rows, [&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, "");
  }
  QList<Json> stage(const QString& account, int type, const QList<Json>& rows) {
    std::optional<QList<Json>> out;
    store->stagePullRows(account, type, rows, [&](QList<Json> r, QString error) {
      EXPECT_EQ(error, "");
      out = std::move(r);
    });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(QList<Json>());
  }
  void done(FunctionRef<void(SyncQueueDatabase::Done)> call) {
    std::optional<QString> error;
    call([&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, "");
  }
  std::optional<qint64> meta(const QString& key) {
    bool answered = false;
    std::optional<qint64> value;
    store->getMetaInt(key, [&](std::optional<qint64> v, QString) {
      value = v;
      answered = true;
    });
    EXPECT_TRUE(waitUntil([&] { return answered; }));
    return value;
  }
  QSet<QString> identities(const QString& account, int type) {
    std::optional<QSet<QString>> out;
    store->retainedPullIdentities(account, type, [&](QSet<QString> ids, QString) { out = std::move(ids); });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(QSet<QString>());
  }
};

Json queueRow(const QString& id, const QString& type = QStringLiteral("note"),
              const QString& op = QStringLiteral("update"), const Json& payload = "{\"title\":\"a\"}") {
  return Json{{"entityId", json::toStd(id)}, {"operationType", json::toStd(op)}, {"entityType", json::toStd(type)},
              {"createdAt", "2025-03-15T10:00:00.000"}, {"retryCount", 0}, {"nextRetryTime", nullptr},
              {"errorMessage", nullptr}, {"errorCode", nullptr}, {"remoteId", nullptr}, {"categoryId", nullptr},
              {"payload", payload}};
}

Json pulled(qint64 id, std::optional<qint64> updateTime, const std::string& text = "x") {
  Json row{{"id", id}, {"data", text}};
  if (updateTime) row["update_time"] = *updateTime;
  return row;
}

QStringList tablesOf(const QString& path) {
  auto db = SqliteDatabase::open(path);
  QStringList out;
  (void)db->query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                 "ORDER BY name"),
                  {}, [&](const SqliteStatement& s) { out << s.text(0); });
  return out;
}

TEST(SyncQueueDatabase, ANewFileHasTheThreeTablesAtVersionFour) {
  QueueFile f;
  f.open();
  f.save({queueRow("n1")});
  f.close();
  EXPECT_EQ(tablesOf(f.path()), (QStringList{"cloud_pull_recovery", "sync_meta", "sync_queue"}));
  auto db = SqliteDatabase::open(f.path());
  EXPECT_EQ(db->userVersion(), 4);
  EXPECT_EQ(db->columnNames("sync_queue"),
            (QStringList{"id", "entityId", "entityType", "operationType", "payload", "createdAt", "retryCount",
                         "nextRetryTime", "errorMessage", "errorCode", "remoteId", "categoryId"}));
  EXPECT_EQ(db->columnNames("cloud_pull_recovery"), (QStringList{"account_id", "data_type", "identity", "wire"}));
  EXPECT_EQ(db->columnNames("sync_meta"), (QStringList{"key", "value"}));
}

// Files of each older version, made as those versions made them, gain what they lack.
TEST(SyncQueueDatabase, OlderFilesUpgradeInOrder) {
  const QString v1Queue = QStringLiteral(
      "CREATE TABLE sync_queue(id INTEGER PRIMARY KEY AUTOINCREMENT,entityId TEXT,entityType TEXT,operationType TEXT,"
      "payload TEXT,createdAt TEXT,retryCount INTEGER,nextRetryTime TEXT,errorMessage TEXT,remoteId TEXT,"
      "categoryId TEXT)");
  struct Case {
    int version;
    QStringList sql;
  };
  const QList<Case> cases{
      {1, {v1Queue}},
      {2, {v1Queue, "CREATE TABLE sync_meta(key TEXT PRIMARY KEY,value TEXT NOT NULL)"}},
      {3,
       {v1Queue, "ALTER TABLE sync_queue ADD COLUMN errorCode INTEGER",
        "CREATE TABLE sync_meta(key TEXT PRIMARY KEY,value TEXT NOT NULL)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    QueueFile f;
    {
      auto db = SqliteDatabase::open(f.path());
      for (const QString& sql : c.sql) ASSERT_TRUE(db->exec(sql)) << sql.toStdString();
      ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO sync_queue(entityId,entityType,operationType,payload) "
                                             "VALUES('old','note','create','{}')")));
      ASSERT_TRUE(db->setUserVersion(c.version));
    }
    f.open();
    const QList<Json> rows = f.load();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["entityId"], "old");
    EXPECT_TRUE(rows[0].contains("errorCode"));
    f.done([&](auto d) { f.store->setMetaInt("k", 5, d); });
    EXPECT_EQ(f.stage("7", 7, {pulled(3, 10)}).size(), 1);
    f.close();
    auto db = SqliteDatabase::open(f.path());
    EXPECT_EQ(db->userVersion(), 4);
    EXPECT_TRUE(db->columnNames("sync_queue").contains("errorCode"));
    EXPECT_TRUE(db->tableExists("cloud_pull_recovery"));
  }
}

// A row this version cannot read is never dropped: kept raw, written back by
// every save, counted by loadError, offered again at the next load.
TEST(SyncQueueDatabase, AnUnreadableRowSurvivesTwoSaves) {
  QueueFile f;
  f.open();
  f.save({queueRow("n1"), queueRow("x", "calendarOfTheFuture"), queueRow("bad", "todo", "create", "{not json"),
          queueRow("d1", "event", "delete", "")});
  const QList<Json> first = f.load();
  ASSERT_EQ(first.size(), 2);
  EXPECT_EQ(first[0]["entityId"], "n1");
  EXPECT_EQ(first[1]["entityId"], "d1");
  EXPECT_EQ(f.store->loadError(), QStringLiteral("2 个同步任务无法读取，原始数据已保留，请重试或联系支持"));
  f.save({first[0]});
  f.save({first[0], queueRow("n2")});
  const QList<Json> stored = f.fetchAll();
  ASSERT_EQ(stored.size(), 4);
  EXPECT_EQ(stored[0]["entityId"], "n1");
  EXPECT_EQ(stored[1]["entityId"], "n2");
  EXPECT_EQ(stored[2]["entityId"], "x");
  EXPECT_EQ(stored[3]["entityId"], "bad");
  EXPECT_EQ(stored[3]["payload"], "{not json");
  // After a restart the rows are still there and still counted.
  f.close();
  f.open();
  EXPECT_EQ(f.load().size(), 2);
  EXPECT_EQ(f.store->loadError(), QStringLiteral("2 个同步任务无法读取，原始数据已保留，请重试或联系支持"));
}

// A queue write that knows each row's number changes only the rows that
// differ, in one transaction; one that cannot keep the order (or after the file
// changed otherwise) writes the queue whole. Either way the file holds the queue
// in order, and a row kept aside survives.
TEST(SyncQueueDatabase, AWriteChangesOnlyTheRowsThatDiffer) {
  QueueFile f;
  f.open();
  f.save({});
  // Every change to the table, as a trigger in the file sees it.
  {
    auto db = SqliteDatabase::open(f.path());
    for (const char* sql :
         {"CREATE TABLE writes(kind TEXT, id INTEGER)",
          "CREATE TRIGGER put AFTER INSERT ON sync_queue BEGIN INSERT INTO writes VALUES('insert', new.id); END",
          "CREATE TRIGGER change AFTER UPDATE ON sync_queue BEGIN INSERT INTO writes VALUES('update', new.id); END",
          "CREATE TRIGGER drop_ AFTER DELETE ON sync_queue BEGIN INSERT INTO writes VALUES('delete', old.id); END"})
      ASSERT_TRUE(db->exec(QString::fromLatin1(sql)));
  }
  const auto writes = [&] {
    QStringList out;
    auto db = SqliteDatabase::open(f.path());
    (void)db->query(QStringLiteral("SELECT kind, id FROM writes ORDER BY rowid"), {},
                    [&](const SqliteStatement& s) { out << s.text(0) + u' ' + s.text(1); });
    (void)db->exec(QStringLiteral("DELETE FROM writes"));
    return out;
  };
  bool known = false;
  const auto save = [&](const QList<Json>& rows, const QList<qint64>& storedRowIds) {
    std::optional<QList<qint64>> ids;
    f.store->replaceAllNumbered([rows] { return rows; }, storedRowIds, [&](QList<qint64> r, bool k, QString error) {
      EXPECT_EQ(error, "");
      known = k;
      ids = std::move(r);
    });
    EXPECT_TRUE(waitUntil([&] { return ids.has_value(); }));
    return ids.value_or(QList<qint64>());
  };
  const auto entityIds = [&] {
    QStringList out;
    for (const Json& row : f.fetchAll()) out << json::toQ(row["entityId"].get<std::string>());
    return out;
  };

  const QList<qint64> first = save({queueRow("a"), queueRow("b"), queueRow("c")}, {0, 0, 0});
  ASSERT_EQ(first.size(), 3);
  writes();
  Json changed = queueRow("b");
  changed["retryCount"] = 1;
  const QList<qint64> second = save({queueRow("a"), changed, queueRow("d")}, {first[0], first[1], 0});
  ASSERT_EQ(second.size(), 3);
  EXPECT_EQ(second.mid(0, 2), first.mid(0, 2));
  EXPECT_EQ(writes(), (QStringList{"delete " + QString::number(first[2]), "update " + QString::number(first[1]),
                                   "insert " + QString::number(second[2])}));
  EXPECT_EQ(entityIds(), (QStringList{"a", "b", "d"}));
  EXPECT_EQ(f.fetchAll()[1]["retryCount"], 1);

  // Rows out of their stored order: written whole, in the new order.
  const QList<qint64> third = save({queueRow("d"), queueRow("a")}, {second[2], second[0]});
  EXPECT_EQ(writes().filter("insert").size(), 2);
  EXPECT_EQ(entityIds(), (QStringList{"d", "a"}));
  // Unchanged rows at their numbers: nothing written.
  EXPECT_EQ(save({queueRow("d"), queueRow("a")}, third), third);
  EXPECT_EQ(writes(), QStringList());
  // Rows sent as null stand for their stored rows: only the others are written,
  // and out of order the stored rows are written whole as they were.
  Json retried = queueRow("a");
  retried["retryCount"] = 2;
  EXPECT_EQ(save({Json(), retried, queueRow("e")}, {third[0], third[1], 0}).mid(0, 2), third);
  EXPECT_TRUE(known);
  EXPECT_EQ(writes().filter("update"), QStringList{"update " + QString::number(third[1])});
  EXPECT_EQ(entityIds(), (QStringList{"d", "a", "e"}));
  EXPECT_EQ(f.fetchAll()[1]["retryCount"], 2);
  const QList<qint64> fourth = [&] {
    auto db = SqliteDatabase::open(f.path());
    QList<qint64> out;
    (void)db->query(QStringLiteral("SELECT id FROM sync_queue ORDER BY id"), {},
                    [&](const SqliteStatement& s) { out << s.int64(0); });
    return out;
  }();
  save({Json(), Json(), Json()}, {fourth[2], fourth[0], fourth[1]});
  EXPECT_TRUE(known);
  EXPECT_EQ(entityIds(), (QStringList{"e", "d", "a"}));
  EXPECT_EQ(f.fetchAll()[2]["retryCount"], 2);
  // A null row of a number the file is not known to hold: nothing written, and told.
  writes();
  EXPECT_EQ(save({Json(), queueRow("z")}, {fourth[2] + 100, 0}), QList<qint64>());
  EXPECT_FALSE(known);
  EXPECT_EQ(writes(), QStringList());
  EXPECT_EQ(entityIds(), (QStringList{"e", "d", "a"}));
  // A number the last write did not answer: written whole.
  save({queueRow("a")}, {third[1] + 100});
  EXPECT_EQ(writes().filter("insert").size(), 1);
  EXPECT_EQ(entityIds(), (QStringList{"a"}));

  // A row kept aside stays after the queue's rows: a new row is then written whole with it.
  f.save({queueRow("a"), queueRow("x", "calendarOfTheFuture")});
  f.close();
  f.open();
  ASSERT_EQ(f.load().size(), 1);
  const QList<qint64> kept = save({queueRow("a")}, {0});
  save({queueRow("a"), queueRow("n")}, {kept[0], 0});
  EXPECT_EQ(entityIds(), (QStringList{"a", "n", "x"}));
  f.close();
  f.open();
  EXPECT_EQ(f.load().size(), 2);
  EXPECT_EQ(f.store->loadError(), QStringLiteral("1 个同步任务无法读取，原始数据已保留，请重试或联系支持"));
}

TEST(SyncQueueDatabase, StagingOrderAndVersions) {
  struct Case {
    const char* name;
    QList<Json> staged;
    QList<Json> incoming;
    QList<qint64> answerIds;       // ids of the rows answered, in order
    QList<std::string> kept;       // the staged texts afterwards, by id order
  };
  const QList<Case> cases{
      {"an older copy is set aside and answered first", {pulled(1, 200, "new")}, {pulled(1, 100, "old")}, {1, 1},
       {"new"}},
      {"a copy without update_time always replaces", {pulled(1, 200, "new")}, {pulled(1, std::nullopt, "plain")}, {1},
       {"plain"}},
      {"a newer copy replaces and moves to the end", {pulled(1, 5, "a"), pulled(2, 5, "b")}, {pulled(1, 9, "a2")},
       {2, 1}, {"a2", "b"}},
      {"set-aside rows come oldest first", {pulled(1, 50), pulled(2, 50)}, {pulled(2, 30), pulled(1, 20)},
       {1, 2, 1, 2}, {"x", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueFile f;
    f.open();
    f.stage("7", 1, c.staged);
    const QList<Json> answer = f.stage("7", 1, c.incoming);
    QList<qint64> ids;
    for (const Json& r : answer) ids << r["id"].get<qint64>();
    EXPECT_EQ(ids, c.answerIds);
    if (QString(c.name).startsWith("set-aside")) {
      EXPECT_EQ(answer[0]["update_time"], 20);
      EXPECT_EQ(answer[1]["update_time"], 30);
    }
    QMap<qint64, QString> captured;
    bool got = false;
    f.store->capturePullRows("7", 1, [&](QMap<qint64, QString> rows, QString) {
      captured = rows;
      got = true;
    });
    ASSERT_TRUE(waitUntil([&] { return got; }));
    QList<std::string> kept;
    for (const QString& wire : captured) kept << json::parse(wire)->at("data").get<std::string>();
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(SyncQueueDatabase, RowsWithoutAnIdAndUnreadableStagedRows) {
  QueueFile f;
  f.open();
  const Json noId{{"data", "loose"}};
  f.stage("7", 2, {noId, Json{{"id", "12"}, {"data", "text id"}}});
  EXPECT_EQ(f.identities("7", 2), (QSet<QString>{"invalid:" + json::dump(noId), "12"}));
  EXPECT_TRUE(f.identities("8", 2).isEmpty());
  f.close();
  {
    auto db = SqliteDatabase::open(f.path());
    ASSERT_TRUE(db->execute(QStringLiteral("UPDATE cloud_pull_recovery SET wire = '{broken' WHERE identity = '12'")));
  }
  f.open();
  const QList<Json> again = f.stage("7", 2, {});
  ASSERT_EQ(again.size(), 2);
  EXPECT_EQ(again[1], (Json{{"id", 12}, {"_unreadableRecovery", true}}));
}

// An acknowledgement removes exactly the copy it applied: a newer copy staged
// meanwhile stays, by row and by the ids a push captured.
TEST(SyncQueueDatabase, ANewerCopySurvivesAnOldAcknowledgement) {
  QueueFile f;
  f.open();
  const Json v1 = pulled(4, 10, "v1");
  f.stage("7", 7, {v1});
  QMap<qint64, QString> captured;
  bool got = false;
  f.store->capturePullRows("7", 7, [&](QMap<qint64, QString> rows, QString) {
    captured = rows;
    got = true;
  });
  ASSERT_TRUE(waitUntil([&] { return got; }));
  ASSERT_EQ(captured.keys(), QList<qint64>{4});
  f.stage("7", 7, {pulled(4, 11, "v2")});
  f.done([&](auto d) { f.store->acknowledgePullRow("7", 7, v1, d); });
  f.done([&](auto d) { f.store->acknowledgePullIds("7", 7, {4}, captured, d); });
  EXPECT_EQ(f.identities("7", 7), QSet<QString>{"4"});
  // The current copy goes.
  f.done([&](auto d) { f.store->acknowledgePullRow("7", 7, pulled(4, 11, "v2"), d); });
  EXPECT_TRUE(f.identities("7", 7).isEmpty());
}

// Many rows unstaged at once: the exact copies go, a newer copy of one stays.
TEST(SyncQueueDatabase, ManyAcknowledgementsAtOnceKeepANewerCopy) {
  QueueFile f;
  f.open();
  const Json a = pulled(4, 10, "a");
  const Json b = pulled(5, 10, "b");
  f.stage("7", 7, {a, b, pulled(6, 10, "c")});
  f.stage("7", 7, {pulled(5, 11, "b2")});
  f.done([&](auto d) { f.store->acknowledgePullRows("7", 7, {a, b}, d); });
  EXPECT_EQ(f.identities("7", 7), (QSet<QString>{"5", "6"}));
}

TEST(SyncQueueDatabase, MetaIntegersAndClearingThemAtSignOut) {
  QueueFile f;
  f.open();
  f.done([&](auto d) { f.store->setMetaInt("last_server_time_note", 1234, d); });
  f.done([&](auto d) { f.store->retainForAccount(7, d); });
  f.done([&](auto d) { f.store->setMetaInt(SyncQueueDatabase::logoutCleanupPendingKey, 99, d); });
  f.done([&](auto d) { f.store->setMetaInt(SyncQueueDatabase::pullBackfillKey("7", 13), 1, d); });
  EXPECT_EQ(f.meta("last_server_time_note"), 1234);
  EXPECT_EQ(f.meta("cloud_pull_backfill_v1:7:13"), 1);
  EXPECT_EQ(f.meta("missing"), std::nullopt);
  f.done([&](auto d) {
    f.store->clearAllMeta({SyncQueueDatabase::retainedAccountKey, SyncQueueDatabase::logoutCleanupPendingKey}, d);
  });
  EXPECT_EQ(f.meta("last_server_time_note"), std::nullopt);
  EXPECT_EQ(f.meta("cloud_pull_backfill_v1:7:13"), std::nullopt);
  EXPECT_EQ(f.meta("retained_local_account_v1"), 7);
  EXPECT_EQ(f.meta("logout_cleanup_pending_v1"), 99);
  f.done([&](auto d) { f.store->clearRetainedAccount(d); });
  EXPECT_EQ(f.meta("retained_local_account_v1"), std::nullopt);
  // A value that is no integer reads as none.
  f.close();
  {
    auto db = SqliteDatabase::open(f.path());
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO sync_meta(key, value) VALUES('odd', 'twelve')")));
  }
  f.open();
  EXPECT_EQ(f.meta("odd"), std::nullopt);
}

// A held value (a push's cursor) stays out of the file until its owner lets
// it go, then goes in with the queue's next write; a direct write, a newer
// held value or the clearing of the key drops it, and its waiter hears so.
TEST(SyncQueueDatabase, AHeldValueGoesInOnlyWithAQueueWriteAfterItIsLetGo) {
  QueueFile f;
  f.open();
  f.save({queueRow("1"), queueRow("2")});
  const QString key = QStringLiteral("last_server_time_event");
  std::optional<QString> heard;
  f.store->holdMetaIntForQueueWrite(key, 1005, [&](const QString& e) { heard = e; });
  EXPECT_EQ(f.store->heldMetaInt(key), 1005);
  // Held, not let go: a queue write leaves it out.
  f.done([&](auto d) { f.store->deleteRows({}, d); });
  EXPECT_EQ(f.meta(key), std::nullopt);
  EXPECT_FALSE(heard);
  // Let go: the next queue write, a whole-queue one, stores it.
  f.store->letHeldMetaGo();
  f.save({queueRow("2")});
  ASSERT_TRUE(heard);
  EXPECT_EQ(*heard, "");
  EXPECT_EQ(f.meta(key), 1005);
  EXPECT_EQ(f.store->heldMetaInt(key), std::nullopt);
  EXPECT_EQ(f.store->knownMetaInt(key), std::optional<std::optional<qint64>>(1005));

  const struct {
    const char* name;
    std::function<void(QueueFile&, const QString&)> meanwhile;
    std::optional<qint64> stored;
  } drops[] = {
      {"a direct write", [](QueueFile& q, const QString& k) { q.done([&](auto d) { q.store->setMetaInt(k, 7, d); }); }, 7},
      {"the key cleared", [](QueueFile& q, const QString&) { q.done([&](auto d) { q.store->clearAllMeta({}, d); }); },
       std::nullopt},
      {"dropped by its owner", [](QueueFile& q, const QString&) { q.store->dropHeldMeta(); }, 1005},
  };
  for (const auto& c : drops) {
    SCOPED_TRACE(c.name);
    f.done([&](auto d) { f.store->setMetaInt(key, 1005, d); });
    std::optional<QString> dropped;
    f.store->holdMetaIntForQueueWrite(key, 2000, [&](const QString& e) { dropped = e; });
    c.meanwhile(f, key);
    ASSERT_TRUE(dropped);
    EXPECT_NE(*dropped, "");
    f.store->letHeldMetaGo();
    f.done([&](auto d) { f.store->deleteRows({}, d); });
    EXPECT_EQ(f.meta(key), c.stored);
  }
}

// What the store answers without asking its worker is what the file holds: a
// value counts once it is in the file, is unknown while a write of it is under
// way or after one failed, and is forgotten when the file is rebuilt.
TEST(SyncQueueDatabase, MetaKnownWithoutTheFileIsWhatTheFileHolds) {
  QueueFile f;
  f.open();
  const QString key = QStringLiteral("last_server_time_record");
  const auto inFile = [&]() -> std::optional<qint64> {
    auto raw = SqliteDatabase::open(f.path());
    std::optional<qint64> value;
    (void)raw->query(QStringLiteral("SELECT value FROM sync_meta WHERE key = ?"), {key},
                     [&](const SqliteStatement& s) { value = s.text(0).toLongLong(); });
    return value;
  };
  using Known = std::optional<std::optional<qint64>>;
  EXPECT_EQ(f.store->knownMetaInt(key), Known()) << "nothing read yet";
  EXPECT_EQ(f.meta(key), std::nullopt);
  EXPECT_EQ(f.store->knownMetaInt(key), Known(std::in_place, std::nullopt)) << "known absent";

  std::optional<QString> written;
  f.store->setMetaInt(key, 5, [&](const QString& e) {
    written = e;
    EXPECT_EQ(inFile(), 5) << "in the file before it counts";
  });
  EXPECT_EQ(f.store->knownMetaInt(key), Known()) << "unknown while the write is under way";
  ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
  EXPECT_EQ(*written, "");
  EXPECT_EQ(f.store->knownMetaInt(key), Known(5));

  {
    auto raw = SqliteDatabase::open(f.path());
    ASSERT_TRUE(raw->exec(QStringLiteral(
        "CREATE TRIGGER fail_meta BEFORE UPDATE ON sync_meta BEGIN SELECT RAISE(ABORT, 'disk is full'); END")));
    ASSERT_TRUE(raw->exec(QStringLiteral(
        "CREATE TRIGGER fail_meta_insert BEFORE INSERT ON sync_meta BEGIN SELECT RAISE(ABORT, 'disk is full'); END")));
  }
  written.reset();
  f.store->setMetaInt(key, 6, [&](const QString& e) { written = e; });
  ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
  EXPECT_TRUE(written->contains("disk is full")) << written->toStdString();
  EXPECT_EQ(f.store->knownMetaInt(key), Known()) << "a failed write leaves the value unknown";
  EXPECT_EQ(f.meta(key), 5);
  EXPECT_EQ(f.store->knownMetaInt(key), Known(5));
  {
    auto raw = SqliteDatabase::open(f.path());
    ASSERT_TRUE(raw->exec(QStringLiteral("DROP TRIGGER fail_meta")));
    ASSERT_TRUE(raw->exec(QStringLiteral("DROP TRIGGER fail_meta_insert")));
  }

  f.store->clearAllMeta({}, {});
  EXPECT_EQ(f.store->knownMetaInt(key), Known()) << "clearing forgets every value at once";
  EXPECT_EQ(f.meta(key), std::nullopt);

  // A file found damaged is rebuilt from what still reads: nothing known
  // survives it. The queue's pages are damaged, the meta page is not.
  f.done([&](auto d) { f.store->setMetaInt(key, 8, d); });
  QList<Json> many;
  for (int i = 0; i < 400; ++i)
    many << queueRow(QString::number(i), "note", "update", json::dump(Json{{"text", std::string(400, 'q')}}));
  f.save(many);
  f.close();
  {
    auto raw = SqliteDatabase::open(f.path());
    ASSERT_TRUE(raw->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
  }
  ASSERT_GT(damageTableLeafPage(f.path()), 2);
  f.open();
  EXPECT_EQ(f.meta(key), 8);
  ASSERT_EQ(f.store->knownMetaInt(key), Known(8));
  EXPECT_LT(f.load().size(), 400) << "the damaged page's rows are gone";
  EXPECT_EQ(f.store->knownMetaInt(key), Known());
  EXPECT_EQ(f.meta(key), 8);
}

// A capture that found no staged row spares later pushes the trip to the
// file, until something is staged for that account and type.
TEST(SyncQueueDatabase, NoStagedRowsKnownUntilSomethingIsStaged) {
  QueueFile f;
  f.open();
  const auto capture = [&](const QString& account, int type) {
    std::optional<QMap<qint64, QString>> rows;
    f.store->capturePullRows(account, type, [&](QMap<qint64, QString> r, QString) { rows = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return rows.has_value(); }));
    return rows.value_or(QMap<qint64, QString>());
  };
  EXPECT_FALSE(f.store->knownNoPullRows("7", 7));
  EXPECT_TRUE(capture("7", 7).isEmpty());
  EXPECT_TRUE(f.store->knownNoPullRows("7", 7));
  EXPECT_FALSE(f.store->knownNoPullRows("7", 1)) << "another type is not known";
  EXPECT_FALSE(f.store->knownNoPullRows("8", 7)) << "another account is not known";

  std::optional<QList<Json>> staged;
  f.store->stagePullRows("7", 7, {pulled(4, 10)}, [&](QList<Json> rows, QString) { staged = std::move(rows); });
  EXPECT_FALSE(f.store->knownNoPullRows("7", 7)) << "unknown from the moment rows are staged";
  ASSERT_TRUE(waitUntil([&] { return staged.has_value(); }));
  EXPECT_EQ(capture("7", 7).keys(), QList<qint64>{4});
  EXPECT_FALSE(f.store->knownNoPullRows("7", 7));

  f.done([&](auto d) { f.store->acknowledgePullRow("7", 7, pulled(4, 10), d); });
  EXPECT_TRUE(capture("7", 7).isEmpty());
  EXPECT_TRUE(f.store->knownNoPullRows("7", 7));
}

TEST(SyncQueueDatabase, DeletingTheEntriesOfOneEntity) {
  QueueFile f;
  f.open();
  f.save({queueRow("a", "note"), queueRow("a", "todo"), queueRow("b", "note")});
  f.done([&](auto d) { f.store->deleteEntriesForEntity("a", "note", d); });
  const QList<Json> rows = f.load();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]["entityType"], "todo");
  EXPECT_EQ(rows[1]["entityId"], "b");
}

}  // namespace
