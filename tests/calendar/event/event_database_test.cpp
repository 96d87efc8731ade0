#include "calendar/event/event_database.h"

#include "calendar/event/calendar_event.h"

#include "support/event_loop.h"
#include "support/few_cores.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>
#include <string>

namespace {

struct ColumnInfo {
  QString name;
  QString type;
  bool primaryKey = false;
  QString defaultValue;  // as PRAGMA table_info shows it; empty: none
};

QList<ColumnInfo> tableInfo(SqliteDatabase& db) {
  QList<ColumnInfo> out;
  EXPECT_TRUE(db.query("PRAGMA table_info(events)", {}, [&](const SqliteStatement& s) {
    out << ColumnInfo{s.text(1), s.text(2), s.int64(5) != 0, s.isNull(4) ? QString() : s.text(4)};
  }));
  return out;
}

// The table of a new database, column by column.
const QList<ColumnInfo> kNewTable = {
    {"id", "TEXT", true, ""},
    {"categoryId", "TEXT", false, ""},
    {"remoteId", "TEXT", false, ""},
    {"icsUid", "TEXT", false, ""},
    {"etag", "TEXT", false, ""},
    {"googleSyncedRecurrenceFingerprint", "TEXT", false, ""},
    {"title", "TEXT", false, ""},
    {"description", "TEXT", false, ""},
    {"location", "TEXT", false, ""},
    {"start", "TEXT", false, ""},
    {"startTimezone", "TEXT", false, ""},
    {"startTimezoneDefinition", "TEXT", false, ""},
    {"endTimezoneDefinition", "TEXT", false, ""},
    {"end", "TEXT", false, ""},
    {"endTimezone", "TEXT", false, ""},
    {"allDay", "INTEGER", false, ""},
    {"recurrence", "TEXT", false, ""},
    {"reminders", "TEXT", false, ""},
    {"hasLocalReminderOverride", "INTEGER", false, "0"},
    {"exDates", "TEXT", false, ""},
    {"color", "TEXT", false, ""},
    {"star", "INTEGER", false, "0"},
    {"specialData", "TEXT", false, ""},
    {"syncStatus", "INTEGER", false, ""},
    {"syncRetryCount", "INTEGER", false, ""},
    {"lastSyncAttempt", "TEXT", false, ""},
    {"syncError", "TEXT", false, ""},
    {"createdAt", "TEXT", false, ""},
    {"updatedAt", "TEXT", false, ""},
    {"deletedAt", "TEXT", false, ""},
};

const QStringList kAddedLater = {"startTimezoneDefinition", "endTimezoneDefinition", "hasLocalReminderOverride",
                                 "googleSyncedRecurrenceFingerprint"};

// The table as an older version created it: version 1 and 2 lack all four later
// columns; 3 has the reminder override; 4 also the Google fingerprint.
QString olderCreateSql(int version) {
  QStringList defs;
  for (const ColumnInfo& c : kNewTable) {
    if (kAddedLater.contains(c.name)) continue;
    QString def = c.name + " " + c.type;
    if (c.primaryKey) def += " PRIMARY KEY";
    if (!c.defaultValue.isEmpty()) def += " DEFAULT " + c.defaultValue;
    defs << def;
  }
  if (version >= 3) defs << "hasLocalReminderOverride INTEGER DEFAULT 0";
  if (version >= 4) defs << "googleSyncedRecurrenceFingerprint TEXT";
  return "CREATE TABLE events (" + defs.join(", ") + ")";
}

void buildOlderDatabase(const QString& path, int version, int rows) {
  auto db = SqliteDatabase::open(path);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec(olderCreateSql(version)));
  SqliteTransaction tx(*db);
  for (int i = 0; i < rows; ++i) {
    ASSERT_TRUE(db->execute(
        "INSERT INTO events (id, categoryId, title, start, end, allDay, color, syncStatus) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {QString("e%1").arg(i), QString("default_category_work"), QString("事件 %1").arg(i),
         QString("2024-03-%1T08:00:00.000").arg(1 + i % 28, 2, 10, QChar('0')),
         QString("2024-03-%1T09:00:00.000").arg(1 + i % 28, 2, 10, QChar('0')), qint64(i % 2),
         QString::number(0xFF112233u), qint64(2)}));
  }
  ASSERT_TRUE(db->setUserVersion(version));
  ASSERT_TRUE(tx.commit());
}

std::unique_ptr<SqliteDatabase> openCurrent(const QString& path) {
  QString error;
  auto db = SqliteDatabase::open(path, &error, EventDatabase::schema());
  EXPECT_TRUE(db) << error.toStdString();
  return db;
}

// Writes rows straight into the named columns of a current events.db, as another
// writer may have left them; the error of the first row that fails, else empty.
QString writeEventRows(const QString& path, const QStringList& columns, const QList<std::vector<SqlValue>>& rows) {
  auto db = openCurrent(path);
  if (!db) return QStringLiteral("not opened");
  const QString insert = QStringLiteral("INSERT INTO events (%1) VALUES (%2)")
                             .arg(columns.join(u", "), QStringList(columns.size(), QStringLiteral("?")).join(u", "));
  for (const auto& row : rows)
    if (!db->execute(insert, row)) return db->lastError();
  return {};
}

QList<Json> waitRows(EventDatabase& db, FunctionRef<void(EventDatabase::RowsDone)> start,
                     QString* errorOut = nullptr) {
  bool done = false;
  QList<Json> out;
  start([&](QList<Json> rows, const QString& error) {
    out = std::move(rows);
    if (errorOut) *errorOut = error;
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return out;
}

// What the plain row reader makes of every row: the events it reads, and the
// rows it cannot, named as the store's load names them.
struct RowsAsRead {
  QList<CalendarEvent> events;
  QStringList unreadable;
};
RowsAsRead readEachRow(EventDatabase& db) {
  RowsAsRead read;
  for (const Json& map : waitRows(db, [&](auto done) { db.selectAll(done); })) {
    try {
      read.events << CalendarEvent::fromJson(map);
    } catch (const std::exception& e) {
      read.unreadable << QString::fromStdString(map["id"].get<std::string>()) + ": " + QString::fromUtf8(e.what());
    }
  }
  return read;
}

EventDatabase::LoadedEvents waitLoad(EventDatabase& db) {
  bool done = false;
  EventDatabase::LoadedEvents loaded;
  db.selectAllEvents([&](EventDatabase::LoadedEvents result, const QString& error) {
    EXPECT_EQ(error, "");
    loaded = std::move(result);
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return loaded;
}

// A load with its runs: the answer, and every event of the runs in the order
// they came (none voided, none after the answer).
struct LoadInRuns {
  EventDatabase::LoadedEvents loaded;
  QList<std::shared_ptr<CalendarEvent>> fromRuns;
};
LoadInRuns waitLoadInRuns(EventDatabase& db) {
  bool done = false;
  LoadInRuns out;
  db.selectAllEvents(
      [&](EventDatabase::LoadedEvents result, const QString& error) {
        EXPECT_EQ(error, "");
        out.loaded = std::move(result);
        done = true;
      },
      [&](const QList<std::shared_ptr<CalendarEvent>>& events, bool restart) {
        EXPECT_FALSE(restart);
        EXPECT_FALSE(done) << "a run after the answer";
        out.fromRuns << events;
      });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return out;
}

QString waitWrite(FunctionRef<void(EventDatabase::Done)> start) {
  bool done = false;
  QString out;
  start([&](const QString& error) {
    out = error;
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return out;
}

Json sampleRow(const QString& id, const QString& title) {
  Json row = Json::object();
  row["id"] = id.toStdString();
  row["categoryId"] = "default_category_work";
  row["remoteId"] = "";
  row["title"] = title.toStdString();
  row["description"] = "说明";
  row["start"] = "2025-05-05T09:00:00.000";
  row["end"] = "2025-05-05T10:00:00.000";
  row["allDay"] = false;
  row["recurrence"] = Json{{"frequency", 1}, {"interval", 1}};
  row["reminders"] = Json::array({Json{{"minutes", 10}}});
  row["color"] = 0xFF2196F3u;
  row["star"] = true;
  row["syncStatus"] = 0;
  row["syncRetryCount"] = 0;
  return row;
}

TEST(EventDatabase, NewDatabaseHasEveryColumnInOrderAtVersionFive) {
  QTemporaryDir dir;
  auto db = openCurrent(dir.filePath("events.db"));
  ASSERT_TRUE(db);
  EXPECT_EQ(db->userVersion(), 5);
  const auto info = tableInfo(*db);
  ASSERT_EQ(info.size(), kNewTable.size());
  for (int i = 0; i < info.size(); ++i) {
    SCOPED_TRACE(kNewTable[i].name.toStdString());
    EXPECT_EQ(info[i].name, kNewTable[i].name);
    EXPECT_EQ(info[i].type, kNewTable[i].type);
    EXPECT_EQ(info[i].primaryKey, kNewTable[i].primaryKey);
    EXPECT_EQ(info[i].defaultValue, kNewTable[i].defaultValue);
  }
  QStringList tables;
  ASSERT_TRUE(db->query("SELECT name FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE 'sqlite_%'",
                        {}, [&](const SqliteStatement& s) { tables << s.text(0); }));
  EXPECT_EQ(tables, QStringList{"events"});
}

TEST(EventDatabase, EveryOlderVersionUpgradesKeepingEveryRow) {
  struct Case {
    int version;
    QStringList tail;  // the columns after the original ones, in order
  };
  const QList<Case> cases = {
      {1, {"startTimezoneDefinition", "endTimezoneDefinition", "hasLocalReminderOverride", "googleSyncedRecurrenceFingerprint"}},
      {2, {"startTimezoneDefinition", "endTimezoneDefinition", "hasLocalReminderOverride", "googleSyncedRecurrenceFingerprint"}},
      {3, {"hasLocalReminderOverride", "startTimezoneDefinition", "endTimezoneDefinition", "googleSyncedRecurrenceFingerprint"}},
      {4, {"hasLocalReminderOverride", "googleSyncedRecurrenceFingerprint", "startTimezoneDefinition", "endTimezoneDefinition"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    QTemporaryDir dir;
    const QString path = dir.filePath("events.db");
    buildOlderDatabase(path, c.version, 40);
    auto db = openCurrent(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->userVersion(), 5);
    const QStringList names = db->columnNames("events");
    ASSERT_EQ(names.size(), 30);
    EXPECT_EQ(names.mid(26), c.tail);
    QStringList original;
    for (const ColumnInfo& col : kNewTable)
      if (!kAddedLater.contains(col.name)) original << col.name;
    EXPECT_EQ(names.mid(0, 26), original);

    int rows = 0;
    ASSERT_TRUE(db->query("SELECT id, title, color, hasLocalReminderOverride FROM events ORDER BY rowid", {},
                          [&](const SqliteStatement& s) {
                            EXPECT_EQ(s.text(0), QString("e%1").arg(rows));
                            EXPECT_EQ(s.text(1), QString("事件 %1").arg(rows));
                            EXPECT_EQ(s.text(2), QString::number(0xFF112233u));
                            EXPECT_EQ(s.int64(3), 0);
                            ++rows;
                          }));
    EXPECT_EQ(rows, 40);
  }
}

TEST(EventDatabase, VersionOneMigrationMovesZonedTimesToTheirZonesWallClock) {
  if (qEnvironmentVariable("TZ") != QLatin1String("Asia/Shanghai")) GTEST_SKIP() << "TZ set by the caller";
  QTemporaryDir dir;
  const QString path = dir.filePath("events.db");
  {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(olderCreateSql(1)));
    const QString sql = "INSERT INTO events (id, start, startTimezone, end, endTimezone, allDay, exDates) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)";
    // Shanghai 08:00 is New York 19:00 the day before (EST) and Tokyo 09:00.
    ASSERT_TRUE(db->execute(sql, {QString("both"), QString("2024-03-01T08:00:00.000"), QString("America/New_York"),
                                  QString("2024-03-01T09:00:00.000"), QString("Asia/Tokyo"), qint64(0),
                                  QString(R"(["2024-03-08T08:00:00.000","garbage"])")}));
    ASSERT_TRUE(db->execute(sql, {QString("startOnly"), QString("2024-03-01T08:00:00.000"), QString("Asia/Tokyo"),
                                  QString("2024-03-01T10:00:00.000"), nullptr, qint64(0), QString("not json")}));
    ASSERT_TRUE(db->execute(sql, {QString("endOnly"), QString("2024-03-01T08:00:00.000"), nullptr,
                                  QString("2024-03-01T10:00:00.000"), QString("Asia/Tokyo"), qint64(0),
                                  QString(R"(["2024-03-08T08:00:00.000"])")}));
    ASSERT_TRUE(db->execute(sql, {QString("allDay"), QString("2024-03-01T00:00:00.000"), QString("America/New_York"),
                                  QString("2024-03-02T00:00:00.000"), nullptr, qint64(1), nullptr}));
    ASSERT_TRUE(db->execute(sql, {QString("floating"), QString("2024-03-01T08:00:00.000"), QString(""),
                                  QString("2024-03-01T09:00:00.000"), nullptr, qint64(0), nullptr}));
    ASSERT_TRUE(db->setUserVersion(1));
  }
  auto db = openCurrent(path);
  ASSERT_TRUE(db);
  struct Expect {
    QString id, start, end;
    std::optional<QString> exDates;
  };
  const QList<Expect> expected = {
      {"both", "2024-02-29T19:00:00.000", "2024-03-01T10:00:00.000", R"(["2024-03-07T19:00:00.000"])"},
      {"startOnly", "2024-03-01T09:00:00.000", "2024-03-01T11:00:00.000", "not json"},
      {"endOnly", "2024-03-01T08:00:00.000", "2024-03-01T11:00:00.000", R"(["2024-03-08T08:00:00.000"])"},
      {"allDay", "2024-03-01T00:00:00.000", "2024-03-02T00:00:00.000", std::nullopt},
      {"floating", "2024-03-01T08:00:00.000", "2024-03-01T09:00:00.000", std::nullopt},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.id.toStdString());
    bool found = false;
    ASSERT_TRUE(db->query("SELECT start, end, exDates FROM events WHERE id = ?", {e.id}, [&](const SqliteStatement& s) {
      found = true;
      EXPECT_EQ(s.text(0), e.start);
      EXPECT_EQ(s.text(1), e.end);
      EXPECT_EQ(s.isNull(2) ? std::nullopt : std::optional<QString>(s.text(2)), e.exDates);
    }));
    EXPECT_TRUE(found);
  }
}

TEST(EventDatabase, WholeRowWritesClearWhatTheMapLacks) {
  QTemporaryDir dir;
  EventDatabase db(dir.filePath("events.db"));
  EXPECT_EQ(waitWrite([&](auto done) { db.insertRows({sampleRow("a", "第一"), sampleRow("b", "第二")}, done); }), "");

  // An update without description, repeat rule, reminders or colour clears them.
  Json bare = Json::object({{"id", "a"}, {"title", "改过"}, {"allDay", true}});
  EXPECT_EQ(waitWrite([&](auto done) { db.updateRows({bare}, done); }), "");
  auto rows = waitRows(db, [&](auto done) { db.selectById("a", done); });
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]["title"], "改过");
  EXPECT_EQ(rows[0]["allDay"], 1);
  for (const char* cleared : {"description", "recurrence", "reminders", "color", "categoryId"})
    EXPECT_TRUE(rows[0][cleared].is_null()) << cleared;

  // Values as stored: bools as 1/0, nested JSON as text, the colour as decimal text.
  rows = waitRows(db, [&](auto done) { db.selectById("b", done); });
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]["star"], 1);
  EXPECT_EQ(rows[0]["allDay"], 0);
  EXPECT_EQ(rows[0]["recurrence"], R"({"frequency":1,"interval":1})");
  EXPECT_EQ(rows[0]["reminders"], R"([{"minutes":10}])");
  EXPECT_EQ(rows[0]["color"], std::to_string(0xFF2196F3u));

  // INSERT OR REPLACE of an existing id replaces the whole row.
  Json replacement = Json::object({{"id", "b"}, {"title", "替换"}});
  EXPECT_EQ(waitWrite([&](auto done) { db.insertRows({replacement}, done); }), "");
  rows = waitRows(db, [&](auto done) { db.selectAll(done); });
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1]["title"], "替换");
  EXPECT_TRUE(rows[1]["description"].is_null());
  EXPECT_TRUE(rows[1]["star"].is_null());
}

// The load reads each row's columns in place; what it makes of a row must be
// what the decoder makes of the same row as a map, for every kind of value a
// column may hold, and a row it cannot read is named and left out alike.
TEST(EventDatabase, LoadedEventsAreTheirRowMapsDecoded) {
  QTemporaryDir dir;
  const QString path = dir.filePath("events.db");
  {
    const QStringList columns = {"id", "categoryId", "title", "description", "start", "end", "startTimezone",
                                 "endTimezone", "allDay", "recurrence", "reminders", "exDates", "color", "star",
                                 "specialData", "syncStatus", "syncRetryCount", "createdAt", "updatedAt",
                                 "hasLocalReminderOverride", "googleSyncedRecurrenceFingerprint", "location"};
    using V = std::vector<SqlValue>;
    const QString reminderList = json::dump(reminders::toJsonList({EventReminder()}));
    const QList<V> rows = {
        // A timed event in a zone, with a rule, reminders, excluded dates (one unreadable) and a colour as text.
        V{QString("zoned"), QString("default_category_work"), QString("周会"), QString("说明"),
          QString("2025-05-05T09:00:00.000"), QString(" 2025-05-05T10:30:00.000 "), QString("Asia/Tokyo"), nullptr,
          qint64(0), QString(R"({"frequency":1,"interval":1})"), reminderList,
          QString(R"(["2025-05-12T09:00:00.000","not a date"])"), QString(" 4280361249 "), qint64(1), nullptr,
          qint64(2), qint64(3), QString("2025-01-01T08:00:00.000Z"), QString("2025-01-02T08:00:00.000Z"), qint64(1),
          qint64(42), nullptr},
        // All-day, the colour as an integer, a flag stored as text ("1" would become 1), no created time, a blob title.
        V{QString("allday"), QString("default_category_birthday"), QByteArray("生日"), nullptr,
          QString("2025-06-01"), QString("2025-06-01"), nullptr, QString(""), qint64(1), nullptr, nullptr, nullptr,
          qint64(0xFF00FF00), QString("true"), nullptr, qint64(0), qint64(0), nullptr, nullptr, qint64(0), nullptr,
          QString("家")},
        // Texts as they may come: a byte-order mark, a cut sequence, four-byte
        // characters, a description longer than the load's blocks of texts.
        V{QString("texts"), QString("c"), QByteArray("\xEF\xBB\xBF标题\xE6\x97"), QString(600, u'长'),
          QString("2025-05-05T09:00:00.000"), nullptr, nullptr, nullptr, qint64(0), nullptr, nullptr, nullptr,
          nullptr, qint64(0), nullptr, qint64(0), qint64(0), nullptr, nullptr, qint64(0), nullptr,
          QString::fromUtf8("\U0001F600 地点")},
        // Unreadable: a rule that is no JSON, a count that is no integer, a state out of range.
        V{QString("badrule"), QString("c"), QString("t"), nullptr, QString("2025-05-05T09:00:00.000"), nullptr, nullptr,
          nullptr, qint64(0), QString("{oops"), nullptr, nullptr, nullptr, qint64(0), nullptr, qint64(0), qint64(0),
          nullptr, nullptr, qint64(0), nullptr, nullptr},
        V{QString("realcount"), QString("c"), QString("t"), nullptr, QString("2025-05-05T09:00:00.000"), nullptr,
          nullptr, nullptr, qint64(0), nullptr, nullptr, nullptr, nullptr, qint64(0), nullptr, qint64(0), 1.5, nullptr,
          nullptr, qint64(0), nullptr, nullptr},
        V{QString("state"), QString("c"), QString("t"), nullptr, QString("2025-05-05T09:00:00.000"), nullptr, nullptr,
          nullptr, qint64(0), nullptr, nullptr, nullptr, nullptr, qint64(0), nullptr, qint64(7), qint64(0), nullptr,
          nullptr, qint64(0), nullptr, nullptr},
    };
    ASSERT_EQ(writeEventRows(path, columns, rows), "");
  }
  EventDatabase db(path);
  const auto [expected, expectedUnreadable] = readEachRow(db);
  ASSERT_EQ(expected.size() + expectedUnreadable.size(), 6);
  ASSERT_EQ(expected.size(), 3) << expectedUnreadable.join("; ").toStdString();

  const EventDatabase::LoadedEvents loaded = waitLoad(db);
  ASSERT_EQ(loaded.events.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    // Created and updated times a row lacks are none in both, so the events compare whole.
    EXPECT_TRUE(*loaded.events[i] == expected[i]) << expected[i].id.toStdString();
  }
  EXPECT_EQ(loaded.unreadable, expectedUnreadable);
  EXPECT_EQ(loaded.events[0]->color, 4280361249u);
  EXPECT_EQ(loaded.events[0]->exDates->size(), 1);
  EXPECT_FALSE(loaded.events[1]->star);
  EXPECT_EQ(loaded.events[1]->title, "生日");
  // The texts of a load share heap blocks; each is a text of its own.
  CalendarEvent& texts = *loaded.events[2];
  EXPECT_EQ(texts.title, QString::fromUtf8("标题\uFFFD\uFFFD"));
  EXPECT_EQ(texts.title.utf16()[texts.title.size()], 0);
  texts.title += QStringLiteral("!");
  EXPECT_EQ(texts.title, QString::fromUtf8("标题\uFFFD\uFFFD!"));
  EXPECT_EQ(*texts.location, QString::fromUtf8("\U0001F600 地点"));
  EXPECT_EQ(loaded.events[0]->title, "周会");
}

// Rows that repeat a calendar, a zone, a rule or reminders share one decoded
// value: the load decodes each such text once and its events keep one copy.
// A change to one event stays its own, and a text that does not decode is
// named for every row that holds it, not remembered as a value.
TEST(EventDatabase, RowsRepeatingATextShareItsDecodedValue) {
  QTemporaryDir dir;
  const QString path = dir.filePath("events.db");
  {
    using V = std::vector<SqlValue>;
    const QString rule = R"({"frequency":1,"interval":2})";
    const QString reminderList = json::dump(reminders::toJsonList({EventReminder()}));
    QList<V> rows;
    for (const char* id : {"first", "second"})
      rows << V{QString(id), QString("default_category_work"), QString("周会"), QString("2025-05-05T09:00:00.000"),
                QString("2025-05-05T10:00:00.000"), QString("Asia/Tokyo"), qint64(0), rule, reminderList};
    for (const char* id : {"bad1", "bad2"})
      rows << V{QString(id), QString("default_category_work"), QString("t"), QString("2025-05-05T09:00:00.000"),
                nullptr, nullptr, qint64(0), QString("{oops"), nullptr};
    ASSERT_EQ(writeEventRows(path,
                             {"id", "categoryId", "title", "start", "end", "startTimezone", "allDay", "recurrence",
                              "reminders"},
                             rows),
              "");
  }
  EventDatabase db(path);
  const auto [expected, expectedUnreadable] = readEachRow(db);
  ASSERT_EQ(expected.size() + expectedUnreadable.size(), 4);

  const EventDatabase::LoadedEvents loaded = waitLoad(db);
  ASSERT_EQ(loaded.events.size(), 2);
  ASSERT_EQ(expected.size(), 2);
  EXPECT_TRUE(*loaded.events[0] == expected[0]);
  EXPECT_TRUE(*loaded.events[1] == expected[1]);
  EXPECT_EQ(loaded.unreadable, expectedUnreadable);
  ASSERT_EQ(loaded.unreadable.size(), 2);

  const CalendarEvent& first = *loaded.events[0];
  const CalendarEvent& second = *loaded.events[1];
  EXPECT_EQ(first.categoryId.constData(), second.categoryId.constData());
  EXPECT_EQ(&*first.startTimezone, &*second.startTimezone);
  EXPECT_EQ(&*first.recurrence, &*second.recurrence);
  EXPECT_EQ(&*first.reminders, &*second.reminders);
  EXPECT_EQ(first.recurrence->interval(), 2);

  *loaded.events[0]->startTimezone = "Europe/Paris";
  EXPECT_EQ(*second.startTimezone, "Asia/Tokyo");
}

// A load of many rows is decoded in stretches on several threads: its runs
// and its answer still hold every readable row once, in the file's order, and
// name the unreadable ones in that order too.
TEST(EventDatabase, AManyRowLoadKeepsTheFilesOrderInItsRunsAndItsAnswer) {
  QTemporaryDir dir;
  const QString path = dir.filePath("events.db");
  constexpr int rowCount = 3000;
  {
    using V = std::vector<SqlValue>;
    QList<V> rows;
    for (int i = 0; i < rowCount; ++i) {
      // Every 97th row holds a rule that is no JSON; every 5th is a weekly series.
      const SqlValue rule = i % 97 == 0  ? SqlValue(QString("{oops"))
                            : i % 5 == 0 ? SqlValue(QString(R"({"frequency":1,"interval":1})"))
                                         : SqlValue(nullptr);
      rows << V{QString("ev-%1").arg(i), QString("c%1").arg(i % 3), QString("标题 %1").arg(i),
                QString("2025-05-05T09:00:00.000"), QString("2025-05-05T10:00:00.000"), qint64(i % 2), rule};
    }
    ASSERT_EQ(writeEventRows(path, {"id", "categoryId", "title", "start", "end", "allDay", "recurrence"}, rows), "");
  }
  EventDatabase db(path);
  const auto [expected, expectedUnreadable] = readEachRow(db);
  ASSERT_EQ(expectedUnreadable.size(), (rowCount + 96) / 97);

  const auto [loaded, fromRuns] = waitLoadInRuns(db);
  ASSERT_EQ(loaded.events.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) ASSERT_TRUE(*loaded.events[i] == expected[i]) << i;
  EXPECT_EQ(loaded.unreadable, expectedUnreadable);
  EXPECT_EQ(fromRuns, loaded.events);
}

// A large load may read its rows in row-id ranges at once (two, up to four
// where eight cores are free): whatever the ids' gaps, and wherever a range
// falls into one, it still holds every readable row once, in the file's
// order, as a plain read of every row does.
TEST(EventDatabase, ALoadOverRowIdGapsAndDeletedRowsHoldsWhatAPlainReadHolds) {
  QTemporaryDir dir;
  const QString path = dir.filePath("events.db");
  {
    using V = std::vector<SqlValue>;
    QList<V> rows;
    // Runs of ids far apart, so that any split falls somewhere among them or
    // in a gap; every 89th row unreadable.
    qint64 rowId = 1;
    for (int i = 0; i < 12000; ++i) {
      rowId += i % 1000 == 0 ? 7919 : 1;
      const SqlValue rule = i % 89 == 0 ? SqlValue(QString("{oops")) : SqlValue(nullptr);
      rows << V{rowId, QString("ev-%1").arg(i), QString("标题 %1").arg(i), QString("2025-05-05T09:00:00.000"),
                QString("2025-05-05T10:00:00.000"), rule};
    }
    ASSERT_EQ(writeEventRows(path, {"rowid", "id", "title", "start", "end", "recurrence"}, rows), "");
    auto db = openCurrent(path);
    ASSERT_TRUE(db);
    // Deleted rows: a whole run, and every seventh row elsewhere.
    ASSERT_TRUE(db->execute("DELETE FROM events WHERE rowid BETWEEN 40000 AND 45000 OR rowid % 7 = 0"));
  }
  // What a plain read of every row holds, read once: the cores of a load change nothing in it.
  const auto [expected, expectedUnreadable] = [&] {
    EventDatabase db(path);
    return readEachRow(db);
  }();
  ASSERT_GT(expected.size(), 8000);
  ASSERT_GT(expectedUnreadable.size(), 50);
  // On every core; on eight, where four readers decode their own rows; on
  // six and four, where three and two readers hand theirs to threads that
  // decode them; and on two, where two readers decode their own.
  for (const int few : {0, 8, 6, 4, 2}) {
    SCOPED_TRACE(few == 0 ? std::string("every core") : std::to_string(few) + " cores");
    std::optional<OnFewCores> cores;
    if (few > 0) cores.emplace(few);
    EventDatabase db(path);
    const auto [loaded, fromRuns] = waitLoadInRuns(db);
    ASSERT_EQ(loaded.events.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) ASSERT_TRUE(*loaded.events[i] == expected[i]) << i;
    EXPECT_EQ(loaded.unreadable, expectedUnreadable);
    EXPECT_EQ(fromRuns, loaded.events);
  }
}

TEST(EventDatabase, WritesStartedWithoutWaitingLandInTheOrderStarted) {
  QTemporaryDir dir;
  EventDatabase db(dir.filePath("events.db"));
  // Many writes of one row, none waited for: the last started must win.
  db.insertRows({sampleRow("x", "v0")});
  for (int i = 1; i <= 60; ++i) db.updateRows({sampleRow("x", QString("v%1").arg(i))});
  db.insertRows({sampleRow("y", "y")});
  db.deleteIds({"y"});
  // An empty update answers only after the writes before it landed.
  QString titleSeen;
  bool emptyDone = false;
  db.updateRows({}, [&](const QString&) { emptyDone = true; });
  db.selectById("x", [&](QList<Json> rows, const QString&) { titleSeen = rows.isEmpty() ? "" : QString::fromStdString(rows[0]["title"]); });
  ASSERT_TRUE(waitUntil([&] { return emptyDone && !titleSeen.isEmpty(); }));
  EXPECT_EQ(titleSeen, "v60");
  auto rows = waitRows(db, [&](auto done) { db.selectAll(done); });
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]["title"], "v60");
}

// Events handed over as copies are written as their full rows, made on the
// worker from the copies: what the caller changes afterwards in its own
// events never reaches the file, and the writes keep their order with the
// rows written beside them.
TEST(EventDatabase, EventsAreWrittenAsTheFullRowsOfTheCopiesHandedOver) {
  QTemporaryDir dir;
  EventDatabase db(dir.filePath("events.db"));
  CalendarEvent a;
  a.id = QStringLiteral("a");
  a.title = QStringLiteral("第一");
  a.start = DateTime::local(2026, 3, 2, 9);
  a.end = DateTime::local(2026, 3, 2, 10);
  a.startTimezone = QStringLiteral("Asia/Tokyo");
  CalendarEvent b = a;
  b.id = QStringLiteral("b");
  b.allDay = true;
  db.insertRows({sampleRow("c", "旧的")});
  db.insertEvents({a, b});
  const Json expectedA = a.toJsonFull();
  a.title = QStringLiteral("之后改的");  // the copy handed over stays as it was
  CalendarEvent changed = b;
  changed.title = QStringLiteral("改过");
  EXPECT_EQ(waitWrite([&](auto done) { db.updateEvents({changed}, done); }), "");
  const auto rows = waitRows(db, [&](auto done) { db.selectAll(done); });
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[1]["title"], "第一");
  EXPECT_EQ(rows[1]["startTimezone"], "Asia/Tokyo");
  EXPECT_EQ(rows[1]["start"], expectedA["start"]);
  EXPECT_EQ(rows[2]["title"], "改过");
  EXPECT_EQ(rows[2]["allDay"], 1);
  EXPECT_EQ(waitWrite([&](auto done) { db.updateEvents({}, done); }), "");
}

TEST(EventDatabase, CategoryOperationsAndClear) {
  QTemporaryDir dir;
  EventDatabase db(dir.filePath("events.db"));
  Json a = sampleRow("a", "a"), b = sampleRow("b", "b"), c = sampleRow("c", "c");
  c["categoryId"] = "other";
  db.insertRows({a, b, c});
  EXPECT_EQ(waitRows(db, [&](auto done) { db.selectByCategoryId("default_category_work", done); }).size(), 2);
  EXPECT_EQ(waitWrite([&](auto done) { db.moveToCategory("default_category_work", "default_category_work", done); }),
            "");
  EXPECT_EQ(waitWrite([&](auto done) { db.moveToCategory("default_category_work", "moved", done); }), "");
  EXPECT_EQ(waitRows(db, [&](auto done) { db.selectByCategoryId("moved", done); }).size(), 2);
  EXPECT_EQ(waitWrite([&](auto done) { db.deleteByCategoryId("moved", done); }), "");
  auto rows = waitRows(db, [&](auto done) { db.selectAll(done); });
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]["id"], "c");
  EXPECT_EQ(waitWrite([&](auto done) { db.clearAll(done); }), "");
  EXPECT_TRUE(waitRows(db, [&](auto done) { db.selectAll(done); }).isEmpty());
}

TEST(EventDatabase, MarkPendingRowsSyncedSkipsRowsChangedMeanwhile) {
  QTemporaryDir dir;
  EventDatabase db(dir.filePath("events.db"));
  Json a = sampleRow("a", "a"), b = sampleRow("b", "b"), c = sampleRow("c", "c");
  a["updatedAt"] = "2025-01-01T00:00:00.000Z";
  b["updatedAt"] = "2025-02-01T00:00:00.000Z";  // edited after the candidates were chosen
  c["syncStatus"] = 3;                            // no longer pending
  db.insertRows({a, b, c});
  EXPECT_EQ(waitWrite([&](auto done) {
              db.markPendingRowsSynced({{"a", QString("2025-01-01T00:00:00.000Z")},
                                        {"b", QString("2025-01-01T00:00:00.000Z")},
                                        {"c", std::nullopt}},
                                       done);
            }),
            "");
  auto rows = waitRows(db, [&](auto done) { db.selectAll(done); });
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]["syncStatus"], 2);
  EXPECT_EQ(rows[1]["syncStatus"], 0);
  EXPECT_EQ(rows[2]["syncStatus"], 3);
}

TEST(EventDatabase, FailuresReachTheCallerAndANewerFileIsLeftAlone) {
  QTemporaryDir dir;
  const QString path = dir.filePath("events.db");
  {
    auto raw = SqliteDatabase::open(path);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->exec(EventDatabase::createTableSql()));
    ASSERT_TRUE(raw->execute("INSERT INTO events (id, title) VALUES (?, ?)", {QString("kept"), QString("新版本")}));
    ASSERT_TRUE(raw->setUserVersion(6));
  }
  EventDatabase db(path);
  QString error;
  auto rows = waitRows(db, [&](auto done) { db.selectAll(done); }, &error);
  EXPECT_TRUE(rows.isEmpty());
  EXPECT_TRUE(error.contains("newer")) << error.toStdString();
  EXPECT_FALSE(waitWrite([&](auto done) { db.clearAll(done); }).isEmpty());
  auto raw = SqliteDatabase::open(path);
  int count = 0;
  ASSERT_TRUE(raw->query("SELECT COUNT(*) FROM events", {}, [&](const SqliteStatement& s) { count = int(s.int64(0)); }));
  EXPECT_EQ(count, 1);
}

TEST(EventDatabase, MisuseIsRetriedOnceOnAFreshConnection) {
  QTemporaryDir dir;
  const QString path = dir.filePath("events.db");
  int opens = 0;
  auto open = [&](QString& error) {
    ++opens;
    return SqliteDatabase::open(path, &error, EventDatabase::schema());
  };
  std::unique_ptr<SqliteDatabase> slot;
  QString error;

  int calls = 0;
  const bool ok = SqliteWorker::runWithRecovery(slot, open, [&](SqliteDatabase&, QString& e) {
    if (++calls == 1) {
      e = "bad parameter or other API misuse (code 21)";
      return false;
    }
    return true;
  }, error);
  EXPECT_TRUE(ok);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(opens, 2);

  calls = 0;
  EXPECT_FALSE(SqliteWorker::runWithRecovery(slot, open, [&](SqliteDatabase&, QString& e) {
    ++calls;
    e = "misuse again (code 21)";
    return false;
  }, error));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(opens, 3);
  EXPECT_TRUE(error.contains("code 21"));

  // Any other failure is not retried.
  calls = 0;
  EXPECT_FALSE(SqliteWorker::runWithRecovery(slot, open, [&](SqliteDatabase& db, QString&) {
    ++calls;
    return db.execute("INSERT INTO nowhere VALUES (1)");
  }, error));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(opens, 3);
}

}  // namespace
