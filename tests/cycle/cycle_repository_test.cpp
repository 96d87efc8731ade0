#include "cycle/cycle_repository.h"

#include "cycle/core/cycle_model.h"

#include "support/event_loop.h"
#include "utils/sqlite_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

struct Store {
  QTemporaryDir dir;
  QString path = QDir(dir.path()).filePath(QStringLiteral("cycle.db"));
  std::unique_ptr<CycleRepository> repo = std::make_unique<CycleRepository>(path);

  std::pair<CycleRepository::Loaded, QString> tryLoad(const QString& account) {
    std::pair<CycleRepository::Loaded, QString> out;
    bool done = false;
    repo->load(account, [&](CycleRepository::Loaded l, QString e) {
      out = {std::move(l), e};
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return out;
  }
  CycleRepository::Loaded load(const QString& account) {
    auto [loaded, error] = tryLoad(account);
    EXPECT_EQ(error, QString());
    return loaded;
  }
  std::pair<CycleLocalOptions, QString> options(const QString& account) {
    std::pair<CycleLocalOptions, QString> out;
    bool done = false;
    repo->loadOptions(account, [&](CycleLocalOptions o, QString e) {
      out = {o, e};
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return out;
  }
  QString commit(const QString& account, const QList<CycleRow>& rows, const CycleLocalOptions& o = {}) {
    QString error = QStringLiteral("pending");
    repo->commit(account, rows, o, [&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error != QLatin1String("pending"); }));
    return error;
  }
  std::pair<CycleRepository::MergeResult, QString> merge(const QString& account, std::function<bool()> current,
                                                         qint64 nowMs) {
    std::pair<CycleRepository::MergeResult, QString> out;
    bool done = false;
    repo->mergeGuestInto(account, std::move(current), nowMs, [&](CycleRepository::MergeResult r, QString e) {
      out = {r, e};
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return out;
  }
  void sql(const QString& statement) {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(statement)) << db->lastError().toStdString();
  }
};

CycleRow periodRow(const QString& id, const char* start, const char* end, qint64 revision = 1) {
  Json data = CyclePeriod{id, *cycleParseDate(start, nullptr), *cycleParseDate(end, nullptr), {}}.toJson();
  return CycleRow{QStringLiteral("period:") + id, data, 0, true, false, revision};
}

const qint64 kNowMs = DateTime::utc(2025, 3, 15, 2).millisecondsSinceEpoch();

TEST(CycleRepository, FreshFileSchemaVersionAndOwnerOnlyModes) {
  Store s;
  ASSERT_EQ(s.commit(QStringLiteral("guest"), {}), QString());
  auto db = SqliteDatabase::open(s.path);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->userVersion(), 1);
  QStringList sql;
  ASSERT_TRUE(db->query(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY rowid"), {},
                        [&](const SqliteStatement& st) { sql << st.text(0); }));
  EXPECT_EQ(sql.at(0),
            "CREATE TABLE cycle_entities(account TEXT NOT NULL,entity_key TEXT NOT NULL,payload TEXT NOT NULL,"
            "remote_id INTEGER NOT NULL DEFAULT 0,dirty INTEGER NOT NULL DEFAULT 1,deleted INTEGER NOT NULL DEFAULT "
            "0,revision INTEGER NOT NULL DEFAULT 0,PRIMARY KEY(account,entity_key))");
  EXPECT_TRUE(sql.contains("CREATE TABLE cycle_options(account TEXT PRIMARY KEY,payload TEXT NOT NULL)"));
  for (const QString& file : QStringList{s.path, s.path + "-wal", s.path + "-shm"}) {
    if (!QFile::exists(file)) continue;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file.toStdString();
  }
}

TEST(CycleRepository, OptionsReadLenientlyAndDropTheLegacyKey) {
  Store s;
  EXPECT_EQ(s.options("7").first, CycleLocalOptions{});
  s.sql(R"(CREATE TABLE IF NOT EXISTS cycle_options(account TEXT PRIMARY KEY,payload TEXT NOT NULL))");
  struct Case {
    const char* payload;
    std::function<void(const CycleLocalOptions&)> check;
    bool fails = false;
  } cases[] = {
      {R"({"lead":9,"reminder_minutes":1500})", [](auto& o) { EXPECT_EQ(o.reminderDays, 7); EXPECT_EQ(o.reminderMinutes, 1439); }},
      {R"({"lead":-1,"show":"true","reminders":1})", [](auto& o) { EXPECT_EQ(o.reminderDays, 0); EXPECT_FALSE(o.showInCalendar); EXPECT_FALSE(o.reminders); }},
      {R"({"cloud":true,"cursor":42})", [](auto& o) { EXPECT_EQ(o.cloud, true); EXPECT_EQ(o.cursor, 42); }},
      {R"({"cursor":"42"})", {}, true},
      {R"({"reminder_plan":7})", {}, true},
      {R"([1,2])", {}, true},
  };
  for (const Case& c : cases) {
    s.sql(QStringLiteral("INSERT OR REPLACE INTO cycle_options VALUES('7','%1')").arg(QString::fromUtf8(c.payload)));
    const auto [o, error] = s.options("7");
    EXPECT_EQ(!error.isEmpty(), c.fails) << c.payload;
    if (c.check) c.check(o);
  }
  s.sql(R"(INSERT OR REPLACE INTO cycle_options VALUES('7','{"cloud":true}'))");
  CycleLocalOptions o = s.options("7").first;
  ASSERT_EQ(s.commit("7", {}, o.withReminderPlan(std::nullopt, std::nullopt, std::nullopt)), QString());
  auto db = SqliteDatabase::open(s.path);
  QString stored;
  ASSERT_TRUE(db->query("SELECT payload FROM cycle_options WHERE account='7'", {}, [&](const SqliteStatement& st) { stored = st.text(0); }));
  EXPECT_EQ(stored, R"({"show":false,"reminders":false,"lead":2,"reminder_minutes":540,"cursor":0})");
}

TEST(CycleRepository, RowsRoundTrip) {
  Store s;
  CycleRow tomb{QStringLiteral("day:2025-03-01"), cycleTombstonePayload(CycleDay{QDate(2025, 3, 1)}.toJson()), 5,
                true, true, 9};
  const CycleRow p1 = periodRow("0b6a2f1e-1d2c-4e5f-8a9b-0c1d2e3f4a5b", "2025-03-01", "2025-03-05");
  ASSERT_EQ(s.commit("7", {p1, tomb}), QString());
  // The same key again: one row, the later values.
  CycleRow later = p1;
  later.revision = 2;
  later.dirty = false;
  ASSERT_EQ(s.commit("7", {later}), QString());
  s.sql(R"(INSERT INTO cycle_entities VALUES('7','settings:default','{"schema_version":1}',0,2,1,1))");
  const auto loaded = s.load("7");
  ASSERT_EQ(loaded.rows.size(), 3);
  // A replaced row moves to the end of the stored order.
  EXPECT_TRUE(loaded.rows[0] == tomb);
  EXPECT_TRUE(loaded.rows[1] == later);
  EXPECT_FALSE(loaded.rows[2].dirty);  // dirty 2 is not 1
  EXPECT_TRUE(loaded.rows[2].deleted);
  EXPECT_TRUE(s.load("8").rows.isEmpty());
  EXPECT_EQ(json::dump(tomb.toWire()),
            R"({"id":5,"client_id":"day:2025-03-01","user_data":"day:2025-03-01","data_type":13,"data":"{\"schema_version\":1,\"entity_type\":\"day\",\"uuid\":\"2025-03-01\"}","is_delete":1})");
}

// A row that does not decode fails the account's load (the manager shows its
// load error) and stays in the file as it is; other accounts still load.
TEST(CycleRepository, ARowThatDoesNotDecodeFailsTheLoad) {
  struct Case {
    const char* name;
    const char* insert;
  };
  const Case cases[] = {
      {"payload not JSON", "INSERT INTO cycle_entities VALUES('7','day:2025-03-02','not json',0,1,0,1)"},
      {"payload not an object", "INSERT INTO cycle_entities VALUES('7','day:2025-03-02','[1]',0,1,0,1)"},
      {"remote id not an integer", "INSERT INTO cycle_entities VALUES('7','day:2025-03-02','{}','x',1,0,1)"},
      {"revision not an integer", "INSERT INTO cycle_entities VALUES('7','day:2025-03-02','{}',0,1,0,1.5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s;
    ASSERT_EQ(s.commit("7", {periodRow("0b6a2f1e-1d2c-4e5f-8a9b-0c1d2e3f4a5b", "2025-03-01", "2025-03-05")}), QString());
    ASSERT_EQ(s.commit("8", {periodRow("0b6a2f1e-1d2c-4e5f-8a9b-0c1d2e3f4a5c", "2025-03-01", "2025-03-05")}), QString());
    s.sql(c.insert);
    const auto [loaded, error] = s.tryLoad("7");
    EXPECT_TRUE(error.contains("day:2025-03-02")) << error.toStdString();
    EXPECT_TRUE(loaded.rows.isEmpty());
    EXPECT_EQ(s.load("8").rows.size(), 1);
    auto db = SqliteDatabase::open(s.path);
    int count = 0;
    ASSERT_TRUE(db->query("SELECT COUNT(*) FROM cycle_entities WHERE account='7'", {},
                          [&](const SqliteStatement& st) { count = int(st.int64(0)); }));
    EXPECT_EQ(count, 2);
  }
}

TEST(CycleRepository, GuestMergeRules) {
  Store s;
  const QString a = "aaaaaaaa-0000-4000-8000-000000000001", b = "bbbbbbbb-0000-4000-8000-000000000002";
  const QString c = "cccccccc-0000-4000-8000-000000000003";
  CycleRow settings{"settings:default", CycleSettings{}.toJson(), 0, true, false, 1};
  CycleRow day{"day:2025-03-02", CycleDay{QDate(2025, 3, 2), 1}.toJson(), 0, true, false, kNowMs + 50};
  CycleRow unreadable{"period:" + c, Json{{"schema_version", 1}, {"entity_type", "period"}, {"uuid", c.toStdString()}, {"start_date", "2025-02-30"}}, 0, true, false, 1};
  ASSERT_EQ(s.commit("guest", {periodRow(b, "2025-03-03", "2025-03-06"), periodRow(a, "2025-03-01", "2025-03-04"),
                               settings, day, unreadable}),
            QString());
  // The account already holds the day as a tombstone.
  CycleRow tomb = day;
  tomb.deleted = true;
  tomb.data = cycleTombstonePayload(day.data);
  ASSERT_EQ(s.commit("7", {tomb}), QString());

  EXPECT_EQ(s.merge("guest", [] { return true; }, kNowMs).second, "请先登录");
  // A guest period that does not read as one fails the whole merge.
  const auto [unreadMerge, unreadError] = s.merge("7", [] { return true; }, kNowMs);
  EXPECT_TRUE(unreadError.contains("period:" + c)) << unreadError.toStdString();
  EXPECT_EQ(unreadMerge.imported, 0);
  EXPECT_EQ(s.load("guest").rows.size(), 5);
  EXPECT_EQ(s.load("7").rows.size(), 1);
  s.sql("DELETE FROM cycle_entities WHERE account='guest' AND entity_key='period:" + c + "'");
  // A switch during the merge leaves both accounts as they were.
  int asked = 0;
  EXPECT_EQ(s.merge("7", [&] { return ++asked < 3; }, kNowMs).second, "账号已切换，请重新合并");
  EXPECT_EQ(s.load("guest").rows.size(), 4);
  EXPECT_EQ(s.load("7").rows.size(), 1);

  const auto [result, error] = s.merge("7", [] { return true; }, kNowMs);
  ASSERT_EQ(error, QString());
  EXPECT_EQ(result.imported, 1);  // period a
  EXPECT_EQ(result.retained, 2);  // period b overlaps a, the day's key is taken
  QStringList keys;
  for (const CycleRow& r : s.load("7").rows) {
    keys << r.entityKey;
    if (r.entityKey == "period:" + a) {
      EXPECT_EQ(r.revision, kNowMs);
      EXPECT_TRUE(r.dirty);
      EXPECT_EQ(r.remoteId, 0);
    }
  }
  EXPECT_EQ(keys, (QStringList{"day:2025-03-02", "period:" + a, "settings:default"}));
  QStringList left;
  for (const CycleRow& r : s.load("guest").rows) left << r.entityKey;
  EXPECT_EQ(left, (QStringList{"period:" + b, "day:2025-03-02"}));
}

TEST(CycleRepository, MergedRowAheadOfTheClockGrowsByOne) {
  Store s;
  const QString a = "aaaaaaaa-0000-4000-8000-000000000001";
  ASSERT_EQ(s.commit("guest", {periodRow(a, "2025-03-01", "2025-03-04", kNowMs + 500)}), QString());
  ASSERT_EQ(s.merge("7", [] { return true; }, kNowMs).second, QString());
  EXPECT_EQ(s.load("7").rows.at(0).revision, kNowMs + 501);
}

}  // namespace
