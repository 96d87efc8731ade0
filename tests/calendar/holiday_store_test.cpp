#include "calendar/holiday/holiday_database.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "support/sqlite_damage.h"
#include "utils/sqlite_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

Engine::Options engineIn(const QString& dir, EngineKind kind = EngineKind::main) {
  Engine::Options o;
  o.kind = kind;
  o.dataDir = dir;
  return o;
}

HolidayItem holiday(HolidayType type, const QString& name, int month, int day, bool enable = true, bool star = false,
                    int priority = 0, int id = 0) {
  HolidayItem h;
  h.id = id;
  h.type = type;
  h.name = name;
  h.shortName = name;
  h.month = month;
  h.day = day;
  h.enable = enable;
  h.isStar = star;
  h.priority = priority;
  h.lunar = type == HolidayType::lunar;
  return h;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

int seedRowCount() {
  QFile f(HolidayDatabase::kDefaultSeedPath);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  auto rows = json::parse(f.readAll());
  return rows && rows->is_array() ? int(rows->size()) : -1;
}

TEST(HolidayItem, FromJsonIsTolerant) {
  struct Case {
    const char* json;
    std::function<void(const HolidayItem&)> check;
  };
  const Case cases[] = {
      {R"({"type": 9})", [](const HolidayItem& h) { EXPECT_EQ(h.type, HolidayType::variation); }},
      {R"({"type": -4})", [](const HolidayItem& h) { EXPECT_EQ(h.type, HolidayType::solar); }},
      {R"({"type": 1.9})", [](const HolidayItem& h) { EXPECT_EQ(h.type, HolidayType::lunar); }},
      {R"({"enable": 1, "isStar": "true", "lunar": true})",
       [](const HolidayItem& h) {
         EXPECT_FALSE(h.enable);
         EXPECT_FALSE(h.isStar);
         EXPECT_TRUE(h.lunar);
       }},
      {R"({"id": 3.7})", [](const HolidayItem& h) { EXPECT_EQ(h.id, 3); }},
      {R"({"id": -3.7, "month": 1e300, "day": "5"})",
       [](const HolidayItem& h) {
         EXPECT_EQ(h.id, -3);
         EXPECT_EQ(h.month, std::numeric_limits<int>::max());
         EXPECT_EQ(h.day, 0);
       }},
      {R"({"name": 12, "shortName": "元"})",
       [](const HolidayItem& h) {
         EXPECT_EQ(h.name, "12");
         EXPECT_EQ(h.shortName, "元");
       }},
      {R"({"nextDate": [1, 2]})", [](const HolidayItem& h) { EXPECT_FALSE(h.nextDate.has_value()); }},
      {R"({"nextDate": {"year": 2026}})",
       [](const HolidayItem& h) {
         ASSERT_TRUE(h.nextDate.has_value());
         EXPECT_EQ((*h.nextDate)["year"], 2026);
       }},
      {R"({})",
       [](const HolidayItem& h) {
         EXPECT_EQ(h, HolidayItem{});
         EXPECT_EQ(h.name, "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    c.check(HolidayItem::fromJson(*json::parse(QByteArray(c.json))));
  }
}

TEST(HolidayItem, ToJsonWritesTheKeysInOrderAndRoundTrips) {
  HolidayItem h = holiday(HolidayType::variation, "母亲节", 2, 0, true, true, 3, 17);
  h.year = 5;
  h.nextDays = 12;
  h.nextDate = Json{{"year", 2026}, {"month", 5}, {"day", 10}};
  const Json j = h.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "name", "shortName", "year", "month", "day", "priority",
                                            "nextDays", "nextDate", "lunar", "enable", "isStar"}));
  EXPECT_EQ(j["type"], 3);
  EXPECT_EQ(HolidayItem::fromJson(j), h);
  EXPECT_TRUE(HolidayItem{}.toJson()["nextDate"].is_null());
}

TEST(HolidayItem, CompareToGivesTheListOrder) {
  std::vector<HolidayItem> items = {
      holiday(HolidayType::solar, "disabled starred", 1, 1, false, true),
      holiday(HolidayType::lunar, "enabled lunar", 1, 1),
      holiday(HolidayType::variation, "enabled starred variation", 5, 2, true, true),
  };
  std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.compareTo(b) < 0; });
  EXPECT_EQ(items[0].name, "enabled starred variation");
  EXPECT_EQ(items[1].name, "enabled lunar");
  EXPECT_EQ(items[2].name, "disabled starred");

  // Same month and day: priority, then id.
  const auto a = holiday(HolidayType::solar, "a", 10, 1, true, false, 1, 9);
  const auto b = holiday(HolidayType::solar, "b", 10, 1, true, false, 2, 1);
  const auto c = holiday(HolidayType::solar, "c", 10, 1, true, false, 2, 5);
  EXPECT_LT(a.compareTo(b), 0);
  EXPECT_LT(b.compareTo(c), 0);
  EXPECT_GT(c.compareTo(b), 0);
  EXPECT_EQ(c.compareTo(c), 0);
}

TEST(HolidayStore, FirstStartCreatesTheFileAndSeedsTheDefaults) {
  QTemporaryDir dir;
  Engine engine(engineIn(dir.path()));
  auto& store = engine.get<HolidayManager>();
  ASSERT_TRUE(store.isReady());  // opened where the service is made
  EXPECT_TRUE(QFile::exists(dir.filePath("databases/tavuri/holiday.db")));
  const int seeded = seedRowCount();
  ASSERT_GT(seeded, 20);
  ASSERT_EQ(int(store.getAll().size()), seeded);
  for (size_t i = 1; i < store.getAll().size(); ++i)
    EXPECT_LE(store.getAll()[i - 1].compareTo(store.getAll()[i]), 0) << "list is not sorted at " << i;
  for (const auto& h : store.getAll()) {
    EXPECT_GT(h.id, 0);
    EXPECT_FALSE(h.isStar);
    EXPECT_FALSE(h.name.isEmpty());
  }
  EXPECT_EQ(store.version(), 0);  // loading is not a change
}

TEST(HolidayStore, ChangesPersistAndRaiseTheVersion) {
  QTemporaryDir dir;
  Engine engine(engineIn(dir.path()));
  auto& store = engine.get<HolidayManager>();
  ASSERT_TRUE(store.init());
  // Every change is announced once (the calendar's queries follow each); the
  // popup's main window hears of the edits, not of the reloads.
  int refreshes = 0, hooks = 0;
  QObject::connect(&engine.get<StoreChanges>(), &StoreChanges::changed, [&](const StoreChange& c) {
    EXPECT_EQ(c.store, StoreKind::holidays);
    ++refreshes;
    if (c.kind != StoreChange::Kind::reloaded) ++hooks;
  });
  QSignalSpy spy(&store, &HolidayManager::versionChanged);
  const size_t before = store.getAll().size();

  HolidayItem mine = holiday(HolidayType::solar, "x'); drop table holiday; --", 3, 3, true, true, 7);
  ASSERT_TRUE(store.create(mine).ok);
  EXPECT_GT(mine.id, 0);
  EXPECT_EQ(store.getAll().size(), before + 1);
  EXPECT_EQ(store.getAll().front().id, mine.id);  // the only starred one sorts first
  EXPECT_EQ(store.version(), 1);

  mine.type = HolidayType::lunar;
  mine.lunar = true;
  mine.month = 8;
  mine.day = 15;
  ASSERT_TRUE(store.update(mine).ok);
  EXPECT_EQ(store.version(), 2);

  ASSERT_TRUE(store.reload().ok);
  EXPECT_EQ(store.version(), 3);
  auto stored = store.getHoliday(mine.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, mine);
  EXPECT_EQ(stored->type, HolidayType::lunar);

  // A new engine reads the same file.
  {
    Engine other(engineIn(dir.path()));
    auto& again = other.get<HolidayManager>();
    ASSERT_TRUE(again.init());
    ASSERT_TRUE(again.getHoliday(mine.id));
    EXPECT_EQ(again.getHoliday(mine.id)->name, mine.name);
  }

  ASSERT_TRUE(store.remove(mine.id).ok);
  EXPECT_FALSE(store.getHoliday(mine.id));
  EXPECT_EQ(store.getAll().size(), before);
  EXPECT_EQ(store.version(), 4);
  EXPECT_EQ(refreshes, 4);
  EXPECT_EQ(hooks, 3);  // create, update, remove; not reload
  EXPECT_EQ(spy.count(), 4);
  EXPECT_EQ(spy.last().at(0).toInt(), 4);
}

TEST(HolidayStore, UnknownIdsChangeNothing) {
  QTemporaryDir dir;
  Engine engine(engineIn(dir.path()));
  auto& store = engine.get<HolidayManager>();
  ASSERT_TRUE(store.init());
  const auto before = store.getAll();
  ASSERT_TRUE(store.remove(99999).ok);
  ASSERT_TRUE(store.update(holiday(HolidayType::solar, "ghost", 1, 2, true, false, 0, 99999)).ok);
  EXPECT_EQ(store.getAll(), before);
  EXPECT_EQ(store.version(), 0);
  ASSERT_TRUE(store.reload().ok);
  EXPECT_EQ(store.getAll(), before);
}

TEST(HolidayStore, PopupSnapshotReplacesTheListAndSkipsNonObjects) {
  QTemporaryDir dir;
  Engine main(engineIn(dir.path()));
  auto& source = main.get<HolidayManager>();
  ASSERT_TRUE(source.init());
  Json snapshot = source.exportPopupSnapshot();
  ASSERT_EQ(snapshot.size(), source.getAll().size());
  snapshot.push_back(42);
  snapshot.push_back("text");

  QTemporaryDir popupDir;
  Engine popup(engineIn(popupDir.path(), EngineKind::almanacPopup));
  auto& copy = popup.get<HolidayManager>();
  EXPECT_FALSE(copy.isReady());
  copy.applyPopupSnapshot(snapshot);
  EXPECT_TRUE(copy.isReady());
  EXPECT_EQ(copy.getAll(), source.getAll());
  EXPECT_EQ(copy.version(), 1);

  // The popup store never opens a file: its changes stay in memory and ask the main window.
  int asked = 0;
  QObject::connect(&popup.get<StoreChanges>(), &StoreChanges::changed, [&](const StoreChange& c) {
    if (c.kind != StoreChange::Kind::reloaded) ++asked;
  });
  HolidayItem item = copy.getAll().front();
  item.isStar = !item.isStar;
  ASSERT_TRUE(copy.update(item).ok);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(copy.getHoliday(item.id)->isStar, item.isStar);
  EXPECT_FALSE(QFile::exists(HolidayManager::databasePath(popupDir.path())));
}

TEST(HolidayStore, UpgradesAVersionOneFile) {
  QTemporaryDir dir;
  const QString path = HolidayManager::databasePath(dir.path());
  {
    auto v1 = SqliteDatabase::open(path);
    ASSERT_TRUE(v1);
    ASSERT_TRUE(v1->exec("create table holiday (id integer primary key autoincrement, holiday_type smallint, "
                         "name text, short_name text, year smallint, month smallint, day smallint, lunar smallint, "
                         "priority smallint, enable smallint)"));
    ASSERT_TRUE(v1->execute("insert into holiday (holiday_type, name, short_name, year, month, day, lunar, priority, "
                            "enable) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                            {qint64(1), QString("春节"), QString("春节"), qint64(0), qint64(1), qint64(1), qint64(1),
                             qint64(10), qint64(1)}));
    ASSERT_TRUE(v1->execute("insert into holiday (holiday_type, name, short_name, year, month, day, lunar, priority, "
                            "enable) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                            {qint64(0), QString("旧节日"), QString(""), qint64(0), qint64(6), qint64(6), qint64(0),
                             qint64(0), qint64(0)}));
    ASSERT_TRUE(v1->setUserVersion(1));
  }
  Engine engine(engineIn(dir.path()));
  auto& store = engine.get<HolidayManager>();
  ASSERT_TRUE(store.init());
  ASSERT_EQ(store.getAll().size(), 2u);  // upgraded, not re-seeded
  EXPECT_EQ(store.getAll()[0].name, "春节");
  EXPECT_EQ(store.getAll()[0].type, HolidayType::lunar);
  EXPECT_TRUE(store.getAll()[0].lunar);
  EXPECT_FALSE(store.getAll()[1].enable);
  for (const auto& h : store.getAll()) EXPECT_FALSE(h.isStar);

  auto db = SqliteDatabase::open(path);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->userVersion(), 2);
  EXPECT_TRUE(db->columnNames("holiday").contains("is_star"));
  int zeros = 0;
  ASSERT_TRUE(db->query("select count(*) from holiday where is_star = 0", {},
                        [&](const SqliteStatement& s) { zeros = int(s.int64(0)); }));
  EXPECT_EQ(zeros, 2);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A holiday.db that cannot be used as it is: the file is never overwritten,
// and no change answers success with nothing stored.
TEST(HolidayStore, AnUnusableFileIsKeptAndFailuresReachTheCallerAndTheUser) {
  struct Case {
    const char* name;
    std::function<void(const QString& dataDir, const QString& path)> make;
    bool rebuilt;  // moved aside and made afresh with the default holidays
  };
  const Case cases[] = {
      {"not a database",
       [](const QString&, const QString& path) {
         writeFile(path, QByteArray("this is not a database at all, just some bytes").repeated(200));
       },
       true},
      {"a damaged page",
       [](const QString& dataDir, const QString& path) {
         {
           Engine seeding(engineIn(dataDir));
           ASSERT_TRUE(seeding.get<HolidayManager>().init());
         }
         ASSERT_GT(damageTableLeafPage(path), 0);
       },
       true},
      {"read-only",
       [](const QString& dataDir, const QString& path) {
         {
           Engine seeding(engineIn(dataDir));
           ASSERT_TRUE(seeding.get<HolidayManager>().init());
         }
         ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
       },
       true},
      {"a newer version",
       [](const QString&, const QString& path) {
         auto db = SqliteDatabase::open(path);
         ASSERT_TRUE(db);
         ASSERT_TRUE(db->exec("CREATE TABLE holiday (id integer primary key, name text)"));
         ASSERT_TRUE(db->setUserVersion(HolidayDatabase::kSchemaVersion + 1));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = HolidayManager::databasePath(dir.path());
    QDir().mkpath(QFileInfo(path).absolutePath());
    c.make(dir.path(), path);
    const QByteArray before = readFile(path);

    // Opened where the service is made.
    Engine engine(engineIn(dir.path()));
    auto& store = engine.get<HolidayManager>();
    const bool opened = store.isReady();
    const QStringList alerts = engine.get<DataAlerts>().raised();
    ASSERT_EQ(alerts.size(), 1) << alerts.join("|").toStdString();
    HolidayItem item = holiday(HolidayType::solar, "纪念日", 1, 2);
    const HolidayResult created = store.create(item);
    if (c.rebuilt) {
      EXPECT_TRUE(opened);
      const QStringList aside = QFileInfo(path).dir().entryList({"holiday.db.damaged-*"}, QDir::Files);
      ASSERT_EQ(aside.size(), 1);
      EXPECT_EQ(readFile(QFileInfo(path).dir().filePath(aside.first())), before);
      EXPECT_TRUE(alerts.first().contains(aside.first())) << alerts.first().toStdString();
      EXPECT_EQ(int(store.getAll().size()), seedRowCount() + 1);
      EXPECT_TRUE(created.ok);
      EXPECT_GT(item.id, 0);
    } else {
      EXPECT_FALSE(opened);
      EXPECT_EQ(readFile(path), before);
      EXPECT_FALSE(created.ok);
      EXPECT_TRUE(created.error.contains("newer")) << created.error.toStdString();
      EXPECT_EQ(item.id, 0);
      EXPECT_FALSE(store.update(holiday(HolidayType::solar, "x", 1, 1, true, false, 0, 1)).ok);
      EXPECT_FALSE(store.remove(1).ok);
      EXPECT_TRUE(store.getAll().empty());
    }
  }
}

TEST(HolidayStore, AFailingSeedKeepsTheRowsBeforeItAndStillOpens) {
  QTemporaryDir dir;
  const QString seed = dir.filePath("seed.json");
  writeFile(seed, R"([[1, 0, "元旦", "元旦", 0, 1, 1, 0, 10, 1],
                      [2, 1, "春节", "春节", 0, 1, 1, 1, 10, 1],
                      ["bad row"],
                      [4, 0, "never", "", 0, 2, 2, 0, 0, 1]])");
  HolidayDatabase store;
  ASSERT_TRUE(store.init(dir.filePath("holiday.db"), seed));
  const auto rows = store.getAll();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].name, "元旦");
  EXPECT_EQ((*rows)[1].name, "春节");

  HolidayDatabase unseeded;
  EXPECT_TRUE(unseeded.init(dir.filePath("other.db"), dir.filePath("missing.json")));
  EXPECT_TRUE(unseeded.getAll()->empty());
}

}  // namespace
