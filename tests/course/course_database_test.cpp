#include "course/course_database.h"

#include "course/course_entity_codec.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "course/course_test_support.h"

#include <gtest/gtest.h>

namespace {

CourseDatabase::Loaded loadAll(CourseDatabase& db) {
  CourseDatabase::Loaded out;
  bool done = false;
  db.loadAll(0, [&](CourseDatabase::Loaded loaded, const QString& error) {
    EXPECT_EQ(error, QString());
    out = std::move(loaded);
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return out;
}

QString wait(FunctionRef<void(CourseDatabase::Done)> call) {
  bool done = false;
  QString error;
  call([&](const QString& e) {
    error = e;
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return error;
}

QStringList indexesOf(const QString& path) {
  auto db = SqliteDatabase::open(path);
  QStringList names;
  (void)db->query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
                  {}, [&](const SqliteStatement& s) { names << s.text(0); });
  return names;
}

CourseEntity courseAt(const QString& uuid, qint64 updated, const QString& remoteId = {}) {
  CourseEntity c = sampleCourse(uuid);
  c.updatedAtMs = updated;
  c.remoteId = remoteId;
  return c;
}

TEST(CourseDatabase, CreatesTheTableAndMendsMissingIndexes) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("courses.db");
  {
    // A file of the current version made without its indexes.
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE TABLE course_entities (uuid TEXT PRIMARY KEY, entity_type TEXT NOT NULL, timetable_uuid TEXT NOT NULL, "
        "remote_id TEXT NOT NULL DEFAULT '', data TEXT NOT NULL, is_sync INTEGER NOT NULL DEFAULT 0, "
        "is_delete INTEGER NOT NULL DEFAULT 0, updated_at_ms INTEGER NOT NULL DEFAULT 0, "
        "sync_error TEXT NOT NULL DEFAULT '')")));
    ASSERT_TRUE(db->setUserVersion(1));
  }
  EXPECT_TRUE(indexesOf(path).isEmpty());
  {
    CourseDatabase db(path);
    EXPECT_TRUE(loadAll(db).entities.isEmpty());
  }
  EXPECT_EQ(indexesOf(path), (QStringList{"idx_course_entity_remote", "idx_course_entity_timetable"}));

  QTemporaryDir fresh;
  const QString freshPath = QDir(fresh.path()).filePath("courses.db");
  CourseDatabase created(freshPath);
  EXPECT_EQ(wait([&](auto d) { created.put(sampleTerm(), d); }), QString());
  EXPECT_EQ(indexesOf(freshPath).size(), 2);
}

// A bad row is skipped and named; the other rows load and the bad one stays in the file.
TEST(CourseDatabase, LoadSkipsUnreadableRowsInOrderOfChange) {
  CourseWorld w;
  const QString path = w.path();
  CourseDatabase db(path);
  ASSERT_EQ(wait([&](auto d) { db.putAll({courseAt("late", 300), courseAt("early", 100)}, d); }), QString());
  {
    auto raw = SqliteDatabase::open(path);
    ASSERT_TRUE(raw->execute(QStringLiteral("INSERT INTO course_entities (uuid, entity_type, timetable_uuid, data, "
                                            "updated_at_ms) VALUES (?, 'course', 't1', ?, 200)"),
                             {QStringLiteral("broken"), QStringLiteral("{not json")}));
    ASSERT_TRUE(raw->execute(QStringLiteral("INSERT INTO course_entities (uuid, entity_type, timetable_uuid, data, "
                                            "updated_at_ms) VALUES (?, 'course', 't1', ?, 250)"),
                             {QStringLiteral("newer"), QStringLiteral(R"({"schema_version":2,"entity_type":"course"})")}));
  }
  const auto loaded = loadAll(db);
  QStringList uuids;
  for (const auto& e : loaded.entities) uuids << courseEntityUuid(e);
  EXPECT_EQ(uuids, (QStringList{"early", "late"}));
  ASSERT_EQ(loaded.unreadable.size(), 2);
  EXPECT_TRUE(loaded.unreadable[0].startsWith("broken: "));
  EXPECT_TRUE(loaded.unreadable[1].startsWith("newer: "));
  EXPECT_TRUE(loaded.unreadable[1].contains(QStringLiteral("课程数据版本 2")));

  // The manager names each skipped row in the log.
  QString log;
  {
    StdoutCapture capture;
    bool loaded = false;
    w.manager().init([&](const QString&) { loaded = true; });
    waitUntil([&] { return loaded; });
    log = capture.text();
  }
  EXPECT_TRUE(log.contains(QStringLiteral("跳过无法读取的课程记录 broken"))) << log.toStdString();
  EXPECT_TRUE(w.manager().courseByUuid("early"));
}

TEST(CourseDatabase, PutReplaceDeleteAndClear) {
  QTemporaryDir dir;
  CourseDatabase db(QDir(dir.path()).filePath("courses.db"));
  ASSERT_EQ(wait([&](auto d) { db.put(courseAt("x", 1, "r1"), d); }), QString());
  // A put under a stored uuid replaces the whole row, its kind included.
  TimetableEntity asTerm = sampleTerm("x");
  asTerm.updatedAtMs = 2;
  ASSERT_EQ(wait([&](auto d) { db.put(asTerm, d); }), QString());
  auto loaded = loadAll(db);
  ASSERT_EQ(loaded.entities.size(), 1);
  EXPECT_EQ(courseEntityKind(loaded.entities[0]), CourseEntityKind::timetable);

  ASSERT_EQ(wait([&](auto d) { db.putAll({courseAt("a", 3), courseAt("b", 4, "r2"), courseAt("c", 5, "r2")}, d); }), "");
  ASSERT_EQ(wait([&](auto d) { db.deleteByRemoteId("", d); }), "");
  EXPECT_EQ(loadAll(db).entities.size(), 4);
  ASSERT_EQ(wait([&](auto d) { db.deleteByRemoteId("r2", d); }), "");
  ASSERT_EQ(wait([&](auto d) { db.deleteByUuid("a", d); }), "");
  EXPECT_EQ(loadAll(db).entities.size(), 1);

  // replaceAll is all or nothing: a failing insert keeps the previous rows.
  {
    auto raw = SqliteDatabase::open(db.path());
    ASSERT_TRUE(raw->exec(QStringLiteral("CREATE TRIGGER no_z BEFORE INSERT ON course_entities WHEN NEW.uuid = 'z' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  }
  EXPECT_FALSE(wait([&](auto d) { db.replaceAll({courseAt("y", 6), courseAt("z", 7)}, d); }).isEmpty());
  EXPECT_EQ(loadAll(db).entities.size(), 1);
  ASSERT_EQ(wait([&](auto d) { db.replaceAll({}, d); }), "");
  EXPECT_TRUE(loadAll(db).entities.isEmpty());
  ASSERT_EQ(wait([&](auto d) { db.put(courseAt("q", 1), d); }), "");
  ASSERT_EQ(wait([&](auto d) { db.clear(d); }), "");
  EXPECT_TRUE(loadAll(db).entities.isEmpty());
}

}  // namespace
