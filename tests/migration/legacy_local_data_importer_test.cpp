// The one-time import of the previous generation's local files: the row
// readers as tables, then whole runs over fixture databases made by SQL in the
// old layout, and the start-up step of the assembled app.

#include "migration/legacy_local_data_importer.h"

#include "app/shell_test_support.h"
#include "arrange/arrange_manager.h"
#include "calendar/event/event_manager.h"
#include "engine/data_alerts.h"
#include "note/note_manager.h"
#include "record/record_database.h"
#include "todo/tag/todo_tag_database.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_database.h"
#include "todo/todo_manager.h"
#include "record/record_manager.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "wiring/install_subsystems.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

constexpr const char* kLegacyNoteTable =
    "CREATE TABLE note(id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT, create_time INTEGER, update_time INTEGER,"
    " color INTEGER, is_star INTEGER, is_lock INTEGER, tag TEXT, year INTEGER, month INTEGER, day INTEGER,"
    " is_delete INTEGER, sync_id INTEGER)";
constexpr const char* kLegacyRecordTable =
    "CREATE TABLE record(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, type TEXT, \"desc\" TEXT, unit TEXT, value TEXT,"
    " year INTEGER, month INTEGER, day INTEGER, hour INTEGER, min INTEGER, is_delete INTEGER, sync_id INTEGER)";
constexpr const char* kLegacyEventTable =
    "CREATE TABLE event(id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, \"desc\" TEXT, location TEXT, rss_id INTEGER,"
    " event_type INTEGER, color INTEGER, is_lunar INTEGER, whole_day INTEGER, start_year INTEGER, start_month INTEGER,"
    " start_day INTEGER, start_hour INTEGER, start_min INTEGER, end_year INTEGER, end_month INTEGER, end_day INTEGER,"
    " end_hour INTEGER, end_min INTEGER, repeat_type INTEGER, remind_list TEXT, remind_type INTEGER, exclude_date TEXT,"
    " is_star INTEGER, rss_uid TEXT, ext_data TEXT, is_delete INTEGER, sync_id INTEGER)";
constexpr const char* kLegacyTodoTable =
    "CREATE TABLE todo(id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT, \"desc\" TEXT, priority INTEGER, tag TEXT,"
    " complete INTEGER, complete_time INTEGER, create_time INTEGER, is_remind INTEGER, year INTEGER, month INTEGER,"
    " day INTEGER, hour INTEGER, min INTEGER, whole_day INTEGER, repeat_type INTEGER, ext_data TEXT, is_delete INTEGER,"
    " sync_id INTEGER)";
constexpr const char* kLegacyArrangeTable =
    "CREATE TABLE arrange(id INTEGER PRIMARY KEY AUTOINCREMENT, sync_id INTEGER, name TEXT, work_list TEXT,"
    " date_work_map TEXT, start_year INTEGER, start_month INTEGER, start_day INTEGER, end_year INTEGER,"
    " end_month INTEGER, end_day INTEGER, enable INTEGER, is_sync INTEGER, is_delete INTEGER)";

bool legacyExec(const QString& path, const QStringList& statements) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK;
  for (const QString& sql : statements)
    ok = ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

QList<QStringList> legacyRows(const QString& path, const char* sql) {
  QList<QStringList> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          row << (t ? QString::fromUtf8(t) : QStringLiteral("NULL"));
        }
        out << row;
      }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// An engine over a temporary data folder, with the old folder beside its databases.
struct LegacyWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 16, 9).microsecondsSinceEpoch());
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock}};
  QString folder() const { return LegacyLocalDataImporter::legacyFolder(dir.path()); }
  QString old(const char* file) const { return QDir(folder()).filePath(QString::fromLatin1(file)); }
  void makeOld(const char* file, const QStringList& statements) {
    QDir().mkpath(folder());
    ASSERT_TRUE(legacyExec(old(file), statements));
  }
  // One run of the import, its log lines and its error.
  std::pair<QString, QString> run() {
    testing::internal::CaptureStdout();
    LegacyLocalDataImporter importer(engine);
    const QString error = awaitTask(importer.importIfNeeded());
    return {QString::fromStdString(testing::internal::GetCapturedStdout()), error};
  }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

}  // namespace

TEST(LegacyRowReaders, IntegersAndFlagsReadLeniently) {
  struct Case {
    Json value;
    qint64 expected;
  };
  for (const Case& c : QList<Case>{{Json(7), 7}, {Json(7.9), 7}, {Json(-7.9), -7}, {Json("42"), 42}, {Json(" 42 "), 42},
                                   {Json("4x"), -1}, {Json(), -1}, {Json(true), -1}})
    EXPECT_EQ(LegacyLocalDataImporter::_readInt(c.value, -1), c.expected) << c.value.dump();
  EXPECT_TRUE(LegacyLocalDataImporter::_readFlag(Json(true)));
  EXPECT_TRUE(LegacyLocalDataImporter::_readFlag(Json("1")));
  EXPECT_TRUE(LegacyLocalDataImporter::_readFlag(Json(1.0)));
  EXPECT_FALSE(LegacyLocalDataImporter::_readFlag(Json(2)));
  EXPECT_FALSE(LegacyLocalDataImporter::_readFlag(Json()));
}

TEST(LegacyRowReaders, NoteTitleIsTheFirstLineOfTheText) {
  const QString sixty = QString(60, QChar(0x5B57));
  struct Case {
    QString content, title;
  };
  for (const Case& c : QList<Case>{{QStringLiteral("<p></p>"), QStringLiteral("无标题")},
                                   {QString(), QStringLiteral("无标题")},
                                   {QStringLiteral("<p>  </p>\n<p> 周会 </p>\n<p>第二行</p>"), QStringLiteral("周会")},
                                   {QStringLiteral("<h2>") + sixty + QStringLiteral("</h2>"), sixty.left(50) + QStringLiteral("...")},
                                   {QString(50, QChar(0x5B57)), QString(50, QChar(0x5B57))}})
    EXPECT_EQ(LegacyLocalDataImporter::_extractLegacyNoteTitle(c.content), c.title) << c.content.toStdString();
}

TEST(LegacyRowReaders, NoteTimesColoursAndDates) {
  const DateTime now = DateTime::local(2026, 3, 16, 9);
  struct Case {
    const char* name;
    Json row;
    qint64 created, updated, color;
  };
  const qint64 nowMs = now.millisecondsSinceEpoch();
  const QList<Case> cases = {
      {"seconds", Json{{"create_time", 1700000000}, {"update_time", 1700000100}, {"color", -16777216}}, 1700000000000,
       1700000100000, 0xFF000000},
      {"milliseconds", Json{{"create_time", 1700000000123}, {"color", 0}}, 1700000000123, 1700000000123, 0xFF9E9E9E},
      {"neither", Json{{"create_time", 0}, {"color", "green"}}, nowMs, nowMs, 0xFF4CAF50},
      {"only updated", Json{{"update_time", 1700000100}}, 1700000100000, 1700000100000, 0xFF4CAF50},
  };
  for (const Case& c : cases) {
    const NoteItem note = LegacyLocalDataImporter::_noteFromRow(c.row, now);
    EXPECT_EQ(note.createdAt.millisecondsSinceEpoch(), c.created) << c.name;
    EXPECT_EQ(note.updatedAt.millisecondsSinceEpoch(), c.updated) << c.name;
    EXPECT_EQ(note.colorValue, c.color) << c.name;
    EXPECT_EQ(note.id, 0);
    EXPECT_TRUE(note.groupUuid.isEmpty() && note.groupFieldPresent && !note.groupDirty);
  }
}

TEST(LegacyRowReaders, RecordTimeFromItsDateElseNow) {
  const qint64 now = DateTime::local(2026, 3, 16, 9).millisecondsSinceEpoch();
  EXPECT_EQ(LegacyLocalDataImporter::_legacyRecordUpdatedAtMs(Json{{"year", 0}, {"month", 5}}, now), now);
  EXPECT_EQ(LegacyLocalDataImporter::_legacyRecordUpdatedAtMs(Json{{"year", 2020}}, now),
            DateTime::local(2020, 1, 1).millisecondsSinceEpoch());
  EXPECT_EQ(LegacyLocalDataImporter::_legacyRecordUpdatedAtMs(Json{{"year", 2020}, {"month", 13}, {"day", 2}, {"hour", 7}, {"min", 5}}, now),
            DateTime::local(2021, 1, 2, 7, 5).millisecondsSinceEpoch());
  EXPECT_EQ(LegacyLocalDataImporter::_legacyRecordUpdatedAtMs(Json{{"year", 99999999}}, now), now);
  const RecordItem r = LegacyLocalDataImporter::_recordFromRow(
      Json{{"name", "体重"}, {"value", 71.5}, {"year", 2020}, {"month", 3}, {"day", 4}, {"hour", 7}, {"min", 30}}, now);
  EXPECT_EQ(r.name, "体重");
  EXPECT_EQ(r.value, "71.5");
  EXPECT_EQ(r.minute, 30);
  EXPECT_FALSE(r.needsCloudSync);
  EXPECT_EQ(r.id, 0);
}

TEST(LegacyImport, NoFolderOnlySaysSo) {
  LegacyWorld w;
  const auto [log, error] = w.run();
  EXPECT_EQ(error, QString());
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 未发现旧版数据库目录: ") + w.folder())) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("检查旧版本地数据库")));
  EXPECT_FALSE(QFileInfo::exists(w.path("notes.db")));
}

TEST(LegacyImport, NotesAndRecordsNotSyncedNorDeletedAreImportedOnceAndTheFolderGoes) {
  LegacyWorld w;
  w.makeOld("note.db", {QString::fromLatin1(kLegacyNoteTable),
                        "INSERT INTO note(content, create_time, color, is_star, is_delete, sync_id) VALUES('<p></p>', 1700000000, -16777216, 1, 0, 0)",
                        "INSERT INTO note(content, is_delete, sync_id) VALUES('<p>从未同步</p>', 0, NULL)",
                        "INSERT INTO note(content, is_delete, sync_id) VALUES('<p>已删除</p>', 1, 0)",
                        "INSERT INTO note(content, is_delete, sync_id) VALUES('<p>已同步</p>', 0, 77)",
                        "INSERT INTO note(content, is_delete, sync_id) VALUES('<p>删除标记为空</p>', NULL, 0)"});
  w.makeOld("record.db", {QString::fromLatin1(kLegacyRecordTable),
                          "INSERT INTO record(name, value, year, month, day, is_delete, sync_id) VALUES('体重', '71.5', 2020, NULL, NULL, 0, 0)",
                          "INSERT INTO record(name, value, year, is_delete, sync_id) VALUES('喝水', '8', 0, 0, 0)",
                          "INSERT INTO record(name, value, year, is_delete, sync_id) VALUES('已同步', '1', 2020, 0, 3)"});
  ASSERT_TRUE(legacyExec(w.old("note.db") + QStringLiteral("-wal"), {}));  // a companion left by the old app
  const auto [log, error] = w.run();
  ASSERT_EQ(error, QString()) << log.toStdString();
  // A row whose deletion flag is NULL was never deleted: it is imported.
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 已导入 3 条旧版便签")));
  // A record without a date is refused (it showed as year 0), told, and its file kept aside.
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 已导入 1 条旧版追踪记录"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 跳过没有日期的旧版追踪记录: id=")));
  EXPECT_TRUE(QDir(LegacyLocalDataImporter::leftBehindFolder(w.dir.path())).entryList(QDir::Files).join(u',').contains("record.db"));
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 旧版数据库目录已清空并删除: ")));
  EXPECT_FALSE(QFileInfo::exists(w.folder()));
  const auto notes = legacyRows(w.path("notes.db"), "SELECT title, color_value, is_star FROM notes ORDER BY id");
  ASSERT_EQ(notes.size(), 3);
  EXPECT_EQ(notes[0][0], "无标题");
  EXPECT_EQ(notes[0][1], QString::number(0xFF000000LL));
  EXPECT_EQ(notes[1][0], "从未同步");
  EXPECT_EQ(notes[2][0], "删除标记为空");
  const auto records = legacyRows(w.path("records.db"), "SELECT name, updated_at FROM records ORDER BY id");
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0][0], "体重");
  EXPECT_EQ(records[0][1], QString::number(DateTime::local(2020, 1, 1).millisecondsSinceEpoch()));
  // A later start finds nothing to do.
  const auto [again, againError] = w.run();
  EXPECT_TRUE(again.contains(QStringLiteral("未发现旧版数据库目录")));
  EXPECT_EQ(legacyRows(w.path("notes.db"), "SELECT count(*) FROM notes")[0][0], "3");
}

namespace {

QString legacyEventRow(const char* title, int type, int rssId) {
  return QStringLiteral(
             "INSERT INTO event(title, rss_id, event_type, whole_day, start_year, start_month, start_day, start_hour,"
             " start_min, end_year, end_month, end_day, end_hour, end_min, repeat_type, is_delete, sync_id)"
             " VALUES('%1', %2, %3, 0, 2024, 5, 6, 9, 0, 2024, 5, 6, 10, 0, 0, 0, 0)")
      .arg(QString::fromUtf8(title))
      .arg(rssId)
      .arg(type);
}

}  // namespace

TEST(LegacyImport, OnlyTheSubscriptionsFileIsDeletedAndTheEmptyFolderGoes) {
  LegacyWorld w;
  w.makeOld("rss.db", {"CREATE TABLE rss(id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO rss(name) VALUES('旧订阅')"});
  const auto [log, error] = w.run();
  EXPECT_EQ(error, QString());
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 旧版 event.db 无需迁移的真实日程")));
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] rss.db 不迁移，仅删除旧库文件")));
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 已删除旧库文件: ") + w.old("rss.db")));
  EXPECT_FALSE(QFileInfo::exists(w.folder()));
}

TEST(LegacyImport, EventsOfTheCalendarAreImportedAndAnOldCalendarsOrdinaryEventIsKeptAside) {
  LegacyWorld w;
  w.makeOld("event.db", {QString::fromLatin1(kLegacyEventTable), legacyEventRow("普通日程", 0, 0), legacyEventRow("类型三", 3, 0),
                         legacyEventRow("类型八", 8, 0), legacyEventRow("旧分类的日程", 0, 7),
                         legacyEventRow("旧分类的生日", 2, 7)});
  const auto [log, error] = w.run();
  ASSERT_EQ(error, QString()) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 跳过引用缺失分类的旧版日程: title=旧分类的日程, rss_id=7")));
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 已导入 3 条旧版日程")));
  QStringList titles;
  for (const QStringList& row : legacyRows(w.path("events.db"), "SELECT title, categoryId FROM events ORDER BY title"))
    titles << row[0] + QLatin1Char('/') + row[1];
  titles.sort();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("旧分类的生日/default_category_birthday"), QStringLiteral("普通日程/default_category_none"),
                                 QStringLiteral("类型八/default_category_none")}));
  // The skipped row is not lost, and never imported twice.
  EXPECT_FALSE(QFileInfo::exists(w.old("event.db")));
  EXPECT_EQ(QDir(LegacyLocalDataImporter::leftBehindFolder(w.dir.path())).entryList(QDir::Files).size(), 1);
}

TEST(LegacyImport, TodosAreWrittenTogetherOnceEvenAfterAFailedStart) {
  LegacyWorld w;
  w.makeOld("todo.db", {QString::fromLatin1(kLegacyTodoTable),
                        "INSERT INTO todo(content, priority, is_remind, year, month, day, hour, min, is_delete, sync_id)"
                        " VALUES('交水费', 3, 1, 2024, 5, 6, 9, 0, 0, 0)",
                        "INSERT INTO todo(content, priority, is_remind, is_delete, sync_id) VALUES('买牛奶', 1, 0, 0, NULL)",
                        "INSERT INTO todo(content, is_delete, sync_id) VALUES('已同步', 0, 12)"});
  {
    bool opened = false;
    w.engine.get<TodoDatabase>().clearAll([&](const QString&) { opened = true; });
    ASSERT_TRUE(waitUntil([&] { return opened; }));
  }
  // The second row's insert fails, as a full disk would make it: the first must not stay.
  ASSERT_TRUE(legacyExec(w.path("todos.db"), {"CREATE TRIGGER legacy_full BEFORE INSERT ON todos WHEN (SELECT count(*) FROM todos) >= 1"
                                              " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"}));
  const auto [failedLog, failed] = w.run();
  EXPECT_FALSE(failed.isEmpty());
  EXPECT_EQ(legacyRows(w.path("todos.db"), "SELECT count(*) FROM todos")[0][0], "0");
  ASSERT_TRUE(QFileInfo::exists(w.old("todo.db")));
  ASSERT_TRUE(legacyExec(w.path("todos.db"), {"DROP TRIGGER legacy_full"}));
  for (int start = 0; start < 3; ++start) {
    const auto [log, error] = w.run();
    ASSERT_EQ(error, QString()) << log.toStdString();
  }
  const auto titles = legacyRows(w.path("todos.db"), "SELECT title FROM todos ORDER BY title");
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0][0], "买牛奶");
  EXPECT_EQ(titles[1][0], "交水费");
}

TEST(LegacyImport, ATodoThatCannotBeReadIsKeptAsideAndTheGoodOnesImportOnce) {
  LegacyWorld w;
  {
    bool ready = false;
    w.engine.get<TodoTagManager>().init([&](const QString&) { ready = true; });
    ASSERT_TRUE(waitUntil([&] { return ready; }));
  }
  // The last row names a tag this device lacks, and the tag store refuses it, as a full disk would.
  ASSERT_TRUE(legacyExec(w.path(TodoTagDatabase::fileName),
                         {"CREATE TRIGGER legacy_full BEFORE INSERT ON todo_tags BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"}));
  w.makeOld("todo.db", {QString::fromLatin1(kLegacyTodoTable),
                        "INSERT INTO todo(content, priority, is_delete, sync_id) VALUES('交水费', 3, 0, 0)",
                        "INSERT INTO todo(content, priority, is_delete, sync_id) VALUES('买牛奶', 1, 0, 0)",
                        "INSERT INTO todo(content, tag, is_delete, sync_id) VALUES('新标签的待办', '旧标签', 0, 0)"});
  const auto [log, error] = w.run();
  ASSERT_EQ(error, QString()) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 已导入 2 条旧版待办"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("[LegacyLocalDataImporter] 跳过无法转换的旧版待办: id=3")));
  for (int start = 0; start < 2; ++start) {
    const auto [again, againError] = w.run();
    ASSERT_EQ(againError, QString()) << again.toStdString();
  }
  const auto titles = legacyRows(w.path("todos.db"), "SELECT title FROM todos ORDER BY title");
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0][0], "买牛奶");
  EXPECT_EQ(titles[1][0], "交水费");
  const QStringList aside = QDir(LegacyLocalDataImporter::leftBehindFolder(w.dir.path())).entryList(QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_TRUE(aside[0].endsWith(QStringLiteral("todo.db")));
}

TEST(LegacyImport, AnUnrelatedFileKeepsTheFolder) {
  LegacyWorld w;
  w.makeOld("record.db", {QString::fromLatin1(kLegacyRecordTable)});
  QFile other(w.old("readme.txt"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("kept");
  other.close();
  const auto [log, error] = w.run();
  EXPECT_EQ(error, QString());
  EXPECT_FALSE(QFileInfo::exists(w.old("record.db")));
  EXPECT_TRUE(QFileInfo::exists(w.old("readme.txt")));
  EXPECT_FALSE(log.contains(QStringLiteral("旧版数据库目录已清空并删除")));
}

// An old file that does not read, in each way a file gets damaged, beside one
// that does: the good one is imported, the damaged one kept whole in the
// left-behind folder, the user told, and the next start has nothing to do.
TEST(LegacyImport, ADamagedFileIsKeptAsideAndTheOtherFilesAreImported) {
  enum class Damage { garbage, truncated, folder, unreadable, empty };
  for (const Damage damage : {Damage::garbage, Damage::truncated, Damage::folder, Damage::unreadable, Damage::empty}) {
    SCOPED_TRACE(int(damage));
    LegacyWorld w;
    w.makeOld("note.db", {QString::fromLatin1(kLegacyNoteTable),
                          "INSERT INTO note(content, is_delete, sync_id) VALUES('<p>旧版便签</p>', 0, 0)"});
    const QString events = w.old("event.db");
    if (damage == Damage::folder) {
      ASSERT_TRUE(QDir().mkpath(events));
    } else if (damage == Damage::empty) {
      QFile f(events);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    } else if (damage == Damage::garbage) {
      QFile f(events);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(8192, 'x'));
    } else {
      QStringList statements{QString::fromLatin1(kLegacyEventTable)};
      for (int i = 0; i < 400; ++i) statements << legacyEventRow("旧版日程，带一段足够长的标题，好让表占满好几页", 0, 0);
      w.makeOld("event.db", statements);
      if (damage == Damage::truncated) {
        ASSERT_TRUE(QFile::resize(events, QFileInfo(events).size() / 2));
      } else {
        ASSERT_TRUE(QFile::setPermissions(events, {}));
      }
    }
    // Root reads a file of mode 000: then it is imported as any other.
    const bool readable = damage == Damage::unreadable && QFile(events).open(QIODevice::ReadOnly);

    const auto [log, error] = w.run();
    EXPECT_EQ(error, QString()) << log.toStdString();
    EXPECT_EQ(legacyRows(w.path("notes.db"), "SELECT title FROM notes"), QList<QStringList>{{"旧版便签"}});
    EXPECT_FALSE(QFileInfo::exists(events));
    const QStringList aside = QDir(LegacyLocalDataImporter::leftBehindFolder(w.dir.path()))
                                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    const QStringList alerts = w.engine.get<DataAlerts>().raised();
    if (readable) {
      EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
      EXPECT_TRUE(aside.isEmpty());
    } else {
      ASSERT_EQ(alerts.size(), 1);
      EXPECT_TRUE(alerts[0].contains("event.db")) << alerts[0].toStdString();
      ASSERT_EQ(aside.size(), 1);
      EXPECT_TRUE(aside[0].endsWith("_damaged_event.db")) << aside[0].toStdString();
      const QFileInfo kept(QDir(LegacyLocalDataImporter::leftBehindFolder(w.dir.path())).filePath(aside[0]));
      EXPECT_EQ(kept.isDir(), damage == Damage::folder);
    }
    const auto [again, againError] = w.run();
    EXPECT_TRUE(again.contains(QStringLiteral("未发现旧版数据库目录"))) << again.toStdString();
    EXPECT_EQ(w.engine.get<DataAlerts>().raised().size(), alerts.size());
  }
}

// A stop between a step's write and the removal of its old file: the next
// start imports the file again, and the events and to-dos come out once, under
// the same ids, not twice.
TEST(LegacyImport, AStepRunAgainAfterAStopBeforeTheFileWentWritesNoCopies) {
  LegacyWorld w;
  const QStringList events{QString::fromLatin1(kLegacyEventTable), legacyEventRow("晨会", 0, 0),
                           legacyEventRow("周报", 0, 0)};
  const QStringList todos{QString::fromLatin1(kLegacyTodoTable),
                          "INSERT INTO todo(content, priority, is_delete, sync_id) VALUES('交水费', 3, 0, 0)",
                          "INSERT INTO todo(content, priority, is_delete, sync_id) VALUES('买牛奶', 1, NULL, 0)"};
  w.makeOld("event.db", events);
  w.makeOld("todo.db", todos);
  ASSERT_EQ(w.run().second, QString());
  const auto eventIds = legacyRows(w.path("events.db"), "SELECT id, title FROM events ORDER BY title");
  const auto todoIds = legacyRows(w.path("todos.db"), "SELECT id, title FROM todos ORDER BY title");
  ASSERT_EQ(eventIds.size(), 2);
  ASSERT_EQ(todoIds.size(), 2);
  // The old files as they were before their removal.
  w.makeOld("event.db", events);
  w.makeOld("todo.db", todos);
  ASSERT_EQ(w.run().second, QString());
  EXPECT_FALSE(QFileInfo::exists(w.old("event.db")));
  EXPECT_EQ(legacyRows(w.path("events.db"), "SELECT id, title FROM events ORDER BY title"), eventIds);
  EXPECT_EQ(legacyRows(w.path("todos.db"), "SELECT id, title FROM todos ORDER BY title"), todoIds);
}

TEST(LegacyImport, AFailedWriteLeavesNothingAndTheFileForTheNextStart) {
  LegacyWorld w;
  w.makeOld("record.db", {QString::fromLatin1(kLegacyRecordTable),
                          "INSERT INTO record(name, value, year, is_delete, sync_id) VALUES('体重', '70', 2024, 0, 0)",
                          "INSERT INTO record(name, value, year, is_delete, sync_id) VALUES('体重', '71', 2024, 0, 0)"});
  {
    // records.db refuses its second insert, as a full disk would.
    RecordDatabase db(w.dir.path());
    bool opened = false;
    db.init([&](bool) { opened = true; });
    ASSERT_TRUE(waitUntil([&] { return opened; }));
  }
  ASSERT_TRUE(legacyExec(w.path("records.db"),
                         {"CREATE TRIGGER legacy_full BEFORE INSERT ON records WHEN (SELECT count(*) FROM records) >= 1"
                          " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"}));
  const auto [log, error] = w.run();
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(legacyRows(w.path("records.db"), "SELECT count(*) FROM records")[0][0], "0");
  EXPECT_TRUE(QFileInfo::exists(w.old("record.db")));
  ASSERT_TRUE(legacyExec(w.path("records.db"), {"DROP TRIGGER legacy_full"}));
  const auto [retry, retryError] = w.run();
  EXPECT_EQ(retryError, QString());
  EXPECT_EQ(legacyRows(w.path("records.db"), "SELECT count(*) FROM records")[0][0], "2");
}

TEST(LegacyImport, APlanThatDoesNotConvertIsKeptAsideAndTheGoodOnesImportOnce) {
  LegacyWorld w;
  const QString plan = QStringLiteral(
      "INSERT INTO arrange(sync_id, name, work_list, date_work_map, start_year, start_month, start_day, end_year, end_month,"
      " end_day, enable, is_sync, is_delete) VALUES(0, '%1', '%2', '{}', 2024, 1, 1, 2024, 12, 31, 1, 0, 0)");
  w.makeOld("arrange.db", {QString::fromLatin1(kLegacyArrangeTable), plan.arg(QStringLiteral("早晚班"), QStringLiteral("[]")),
                           plan.arg(QStringLiteral("坏的"), QStringLiteral("not json"))});
  for (int start = 0; start < 3; ++start) {
    const auto [log, error] = w.run();
    ASSERT_EQ(error, QString()) << log.toStdString();
  }
  const auto plans = legacyRows(w.path("arranges.db"), "SELECT name FROM arrange");
  ASSERT_EQ(plans.size(), 1);
  EXPECT_EQ(plans[0][0], "早晚班");
  const QStringList aside = QDir(LegacyLocalDataImporter::leftBehindFolder(w.dir.path())).entryList(QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_TRUE(aside[0].endsWith(QStringLiteral("arrange.db")));
  EXPECT_FALSE(QFileInfo::exists(w.folder()));
}

TEST(LegacyImport, TheStartUpImportsBeforeTheStoresLoad) {
  ShellFixture f(Json{{"policiesAccepted", true}});
  const QString folder = LegacyLocalDataImporter::legacyFolder(f.dir.path());
  QDir().mkpath(folder);
  ASSERT_TRUE(legacyExec(QDir(folder).filePath(QStringLiteral("note.db")),
                         {QString::fromLatin1(kLegacyNoteTable),
                          "INSERT INTO note(content, is_delete, sync_id) VALUES('<p>旧版便签</p>', 0, 0)"}));
  ASSERT_TRUE(legacyExec(QDir(folder).filePath(QStringLiteral("record.db")),
                         {QString::fromLatin1(kLegacyRecordTable),
                          "INSERT INTO record(name, value, year, month, day, is_delete, sync_id) VALUES('体重', '70', 2024, 5, 1, 0, 0)"}));
  ASSERT_TRUE(legacyExec(QDir(folder).filePath(QStringLiteral("event.db")),
                         {QString::fromLatin1(kLegacyEventTable), legacyEventRow("旧版日程", 0, 0)}));
  ASSERT_TRUE(legacyExec(QDir(folder).filePath(QStringLiteral("todo.db")),
                         {QString::fromLatin1(kLegacyTodoTable),
                          "INSERT INTO todo(content, tag, is_delete, sync_id) VALUES('旧版待办', '旧标签', 0, 0)"}));
  installSubsystems(f.engine);
  std::optional<QString> started;
  f.engine.get<AppStartup>().appInit([&](const QString& e) { started = e; });
  ASSERT_TRUE(waitUntil([&] { return started.has_value(); }, 30000));
  auto& notes = f.engine.get<NoteManager>();
  auto& records = f.engine.get<RecordManager>();
  ASSERT_TRUE(waitUntil([&] { return notes.isLoaded() && records.isInitialized(); }, 20000));
  ASSERT_EQ(notes.notes().size(), 1);
  EXPECT_EQ(notes.notes()[0]->title, "旧版便签");
  ASSERT_EQ(records.allRecords().size(), 1);
  EXPECT_EQ(records.allRecords()[0]->name, "体重");
  auto& events = f.engine.get<EventManager>();
  auto& todos = f.engine.get<TodoManager>();
  ASSERT_TRUE(waitUntil([&] { return events.loadState() == EventManager::LoadState::loaded && todos.hasLoaded(); }, 20000));
  ASSERT_EQ(events.eventCount(), 1);
  EXPECT_EQ(events.getAllEvents()[0]->title, "旧版日程");
  ASSERT_EQ(todos.todoCount(), 1);
  const auto todo = todos.getAllTodos()[0];
  EXPECT_EQ(todo->title, "旧版待办");
  // Its tag was made in the tag store the start-up had initialised.
  ASSERT_EQ(todo->tagIds.size(), 1);
  const auto tag = f.engine.get<TodoTagManager>().getTagById(todo->tagIds[0]);
  ASSERT_TRUE(tag.has_value());
  EXPECT_EQ(tag->name, "旧标签");
  EXPECT_FALSE(QFileInfo::exists(folder));
}
