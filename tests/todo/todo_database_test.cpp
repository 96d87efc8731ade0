#include "todo/todo_database.h"

#include "todo/todo_test_support.h"
#include "time/time_zone_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>

namespace {

struct TodoDbFile {
  QTemporaryDir dir;
  QString path() const { return QDir(dir.path()).filePath("todos.db"); }

  // A file as an older version of the app left it.
  void makeOldFile(int version) {
    QStringList columns = TodoDatabase::columns();
    if (version < 4) columns.removeAll("needsCloudSync");
    if (version < 3) {
      columns.removeAll("startTimezoneDefinition");
      columns.removeAll("endTimezoneDefinition");
    }
    auto db = SqliteDatabase::open(path());
    ASSERT_TRUE(db);
    QStringList defs;
    for (const QString& c : columns) defs << c + (c == "id" ? " TEXT PRIMARY KEY" : "");
    ASSERT_TRUE(db->exec("CREATE TABLE todos (" + defs.join(", ") + ")"));
    ASSERT_TRUE(db->setUserVersion(version));
  }

  void insertRaw(const QString& id, const QString& start, const QString& end, const QString& startZone,
                 const QString& endZone, int allDay, const QString& exDates = {}, const QString& offset = {}) {
    auto db = SqliteDatabase::open(path());
    const auto text = [](const QString& s) { return s.isNull() ? SqlValue(nullptr) : SqlValue(s); };
    ASSERT_TRUE(db->execute("INSERT INTO todos (id, title, start, end, startTimezone, endTimezone, allDay, exDates, "
                            "repeatOffsetDate, syncStatus, priority, sortOrder, syncRetryCount) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0)",
                            {id, id, text(start), text(end), text(startZone), text(endZone), qint64(allDay),
                             text(exDates), text(offset)}));
  }

  Json row(const QString& id) {
    auto db = SqliteDatabase::open(path());
    Json out;
    (void)db->query("SELECT start, end, exDates, repeatOffsetDate FROM todos WHERE id = ?", {id},
                    [&](const SqliteStatement& s) {
                      out = Json{{"start", s.isNull(0) ? Json(nullptr) : Json(s.utf8(0))},
                                 {"end", s.isNull(1) ? Json(nullptr) : Json(s.utf8(1))},
                                 {"exDates", s.isNull(2) ? Json(nullptr) : Json(s.utf8(2))},
                                 {"repeatOffsetDate", s.isNull(3) ? Json(nullptr) : Json(s.utf8(3))}};
                    });
    return out;
  }

  TodoDatabase::Loaded load() {
    TodoDatabase db(path());
    TodoDatabase::Loaded loaded;
    bool done = false;
    db.getAllTodos({at(2025, 5, 1), {}}, [&](TodoDatabase::Loaded l, QString error) {
      EXPECT_EQ(error, QString());
      loaded = std::move(l);
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return loaded;
  }
};

TEST(TodoDatabase, FreshFileHasTheColumnsInOrderAtVersionFour) {
  TodoDbFile d;
  EXPECT_TRUE(d.load().todos.isEmpty());
  auto db = SqliteDatabase::open(d.path());
  EXPECT_EQ(db->userVersion(), 4);
  const QStringList expected = {
      "id", "categoryId", "remoteId", "title", "description", "location", "start", "startTimezone",
      "startTimezoneDefinition", "endTimezoneDefinition", "end", "endTimezone", "allDay", "recurrence", "reminders",
      "exDates", "color", "specialData", "createdAt", "updatedAt", "deletedAt", "syncStatus", "needsCloudSync",
      "syncRetryCount", "lastSyncAttempt", "syncError", "isCompleted", "completedAt", "listId", "priority", "tagIds",
      "repeatOffsetDate", "sortOrder", "star", "checklist"};
  EXPECT_EQ(db->columnNames("todos"), expected);
  EXPECT_EQ(TodoDatabase::columns(), expected);
  const QHash<QString, QString> integerTypes = {
      {"allDay", "INTEGER"},      {"syncStatus", "INTEGER"}, {"needsCloudSync", "INTEGER"}, {"syncRetryCount", "INTEGER"},
      {"isCompleted", "INTEGER"}, {"priority", "INTEGER"},   {"sortOrder", "INTEGER"},      {"star", "INTEGER"}};
  QHash<QString, QString> types;
  ASSERT_TRUE(db->query("PRAGMA table_info(todos)", {}, [&](const SqliteStatement& s) {
    types.insert(s.text(1), s.text(2));
  }));
  for (const QString& c : expected) EXPECT_EQ(types.value(c), integerTypes.value(c, "TEXT")) << c.toStdString();
}

// Before version 2 a zoned time was stored as the device's display time; the
// upgrade moves it to the wall clock of the to-do's own zone (Europe/London here).
TEST(TodoDatabase, VersionOneGainsColumnsAndMovesTimesToTheZoneWallClock) {
  struct Expected {
    const char* start;
    const char* end;
    const char* exDate;
  };
  // 20:00 on 1 May on the device's clock, seen in London (BST).
  const QHash<QString, Expected> byDeviceZone = {
      {"Asia/Shanghai", {"2025-05-01T13:00:00.000", "2025-05-01T14:00:00.000", "2025-05-08T13:00:00.000"}},
      {"America/New_York", {"2025-05-02T01:00:00.000", "2025-05-02T02:00:00.000", "2025-05-09T01:00:00.000"}},
  };
  const QString device = TimeZoneDatabase::deviceZoneId();
  if (!byDeviceZone.contains(device)) GTEST_SKIP() << "no expectations for " << device.toStdString();
  const Expected e = byDeviceZone.value(device);
  TodoDbFile d;
  d.makeOldFile(1);
  d.insertRaw("london", "2025-05-01T20:00:00.000", "2025-05-01T21:00:00.000", "Europe/London", "", 0,
              R"(["2025-05-08T20:00:00.000","junk"])", "2025-05-01T20:00:00.000");
  d.insertRaw("endOnly", "2025-05-01T20:00:00.000", "2025-05-01T21:00:00.000", "", "Europe/London", 0);
  d.insertRaw("allDay", "2025-05-01T00:00:00.000", "2025-05-01T00:00:00.000", "Europe/London", "", 1);
  d.insertRaw("floating", "2025-05-01T20:00:00.000", "2025-05-01T21:00:00.000", "", "", 0);
  d.insertRaw("badEx", "2025-05-01T20:00:00.000", "2025-05-01T21:00:00.000", "Europe/London", "", 0, "not json");
  const auto loaded = d.load();
  EXPECT_EQ(loaded.todos.size(), 5);
  auto db = SqliteDatabase::open(d.path());
  EXPECT_EQ(db->userVersion(), 4);
  for (const char* c : {"needsCloudSync", "startTimezoneDefinition", "endTimezoneDefinition"})
    EXPECT_TRUE(db->columnNames("todos").contains(c)) << c;
  EXPECT_EQ(d.row("london"), (Json{{"start", e.start},
                                   {"end", e.end},
                                   {"exDates", Json::array({e.exDate}).dump()},
                                   {"repeatOffsetDate", e.start}}));
  EXPECT_EQ(d.row("endOnly")["start"], "2025-05-01T20:00:00.000");
  EXPECT_EQ(d.row("endOnly")["end"], e.end);
  EXPECT_EQ(d.row("allDay")["start"], "2025-05-01T00:00:00.000");
  EXPECT_EQ(d.row("floating")["start"], "2025-05-01T20:00:00.000");
  EXPECT_EQ(d.row("badEx")["exDates"], "not json");
}

TEST(TodoDatabase, VersionsTwoAndThreeGainOnlyTheirColumns) {
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    TodoDbFile d;
    d.makeOldFile(version);
    d.insertRaw("ny", "2025-05-01T20:00:00.000", "2025-05-01T21:00:00.000", "America/New_York", "", 0);
    EXPECT_EQ(d.load().todos.size(), 1);
    auto db = SqliteDatabase::open(d.path());
    EXPECT_EQ(db->userVersion(), 4);
    EXPECT_EQ(db->columnNames("todos").size(), 35);
    EXPECT_EQ(d.row("ny")["start"], "2025-05-01T20:00:00.000");  // no second migration
  }
}

TEST(TodoDatabase, EndBeforeStartIsRepairedAndWrittenBack) {
  TodoDbFile d;
  (void)d.load();
  d.insertRaw("late", "2025-05-01T10:00:00.000", "2025-04-28T11:00:00.000", "", "", 0);
  const auto loaded = d.load();
  ASSERT_EQ(loaded.todos.size(), 1);
  EXPECT_EQ(loaded.todos[0]->end, at(2025, 5, 1, 11));
  EXPECT_EQ(d.row("late")["end"], "2025-05-01T11:00:00.000");
}

// One unreadable row must not make every to-do vanish.
TEST(TodoDatabase, BadRowIsSkippedAndKept) {
  TodoDbFile d;
  (void)d.load();
  d.insertRaw("good", "2025-05-01T10:00:00.000", "2025-05-01T11:00:00.000", "", "", 0);
  {
    auto db = SqliteDatabase::open(d.path());
    ASSERT_TRUE(db->execute("INSERT INTO todos (id, title, syncStatus) VALUES ('bad', 'x', 17)"));
  }
  const auto loaded = d.load();
  ASSERT_EQ(loaded.todos.size(), 1);
  EXPECT_EQ(loaded.todos[0]->id, "good");
  ASSERT_EQ(loaded.unreadable.size(), 1);
  EXPECT_TRUE(loaded.unreadable[0].startsWith("bad: "));
  EXPECT_FALSE(d.row("bad").is_null());
}

TEST(TodoDatabase, WritesAndUpdateOfAMissingRow) {
  TodoDbFile d;
  TodoDatabase db(d.path());
  const TodoItem t = makeTodo("a", "A", at(2025, 5, 2, 9));
  EXPECT_EQ(waitFor([&](auto done) { db.updateTodo(t, done); }), QString());
  EXPECT_TRUE(d.load().todos.isEmpty());  // an update inserts nothing
  EXPECT_EQ(waitFor([&](auto done) { db.insertTodo(t, done); }), QString());
  EXPECT_EQ(waitFor([&](auto done) { db.insertTodo(makeTodo("b", "B"), done); }), QString());
  EXPECT_EQ(d.load().todos.size(), 2);
  EXPECT_EQ(waitFor([&](auto done) { db.deleteTodos({"a", "b"}, done); }), QString());
  EXPECT_TRUE(d.load().todos.isEmpty());
  const auto values = TodoDatabase::_normalizeDbMap(t.toJson());
  EXPECT_EQ(values.size(), 35u);
  EXPECT_EQ(std::get<qint64>(values[12]), 0);  // allDay as 0
}

}  // namespace
