// Every road that writes many items at once (the import screen's calendar
// file, the to-do page's CSV file, the socket's batches of events and of
// to-dos) lands whole or not at all: killed with SIGKILL at several moments of
// its write in a child process, the restarted stores hold every imported item
// or none and importing the file again adds each row once more, never doubling
// a part that was cut in; refused part-way by a full disk, none is stored or
// shown and the failure names the disk.

#include "accounts/calendar_account_manager.h"
#include "automation/calendar_server_dispatcher.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/calendar_csv.h"
#include "ics/ics_parser.h"
#include "engine/data_alerts.h"
#include "engine/import_journal.h"
#include "migration/legacy_local_data_importer.h"
#include "picker/calendar/event_import_state.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_csv_transfer.h"
#include "todo/todo_manager.h"
#include "utils/sqlite_database.h"
#include "wiring/calendar_install.h"
#include "wiring/todo_install.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

#include <memory>

namespace {

const char* const kKillDirVariable = "ORUVELIA_IMPORT_KILL_DIR";
const char* const kKillKindVariable = "ORUVELIA_IMPORT_KILL_KIND";
constexpr int kImported = 3000;

// The device: a main engine over `dir` with its calendars, events, lists, tags
// and to-dos loaded.
struct ImportDevice {
  std::unique_ptr<Engine> engine;
  explicit ImportDevice(const QString& dir, const std::function<void(Engine&)>& beforeLoad = {})
      : engine(std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir})) {
    // At start, before the stores load (the previous generation's files).
    if (beforeLoad) beforeLoad(*engine);
    // The socket's methods join the dispatcher as in the app.
    installCalendar(*engine);
    installTodos(*engine);
    int loaded = 0;
    QString error;
    const auto one = [&](const QString& e) {
      if (error.isEmpty()) error = e;
      ++loaded;
    };
    engine->get<CalendarAccountManager>().init(one);
    engine->get<EventManager>().init(nullptr, {}, one);
    engine->get<TodoAccountManager>().init(one);
    engine->get<TodoTagManager>().init(one);
    engine->get<TodoManager>().init(one);
    EXPECT_TRUE(waitUntil([&] { return loaded == 5; }, 60000));
    EXPECT_EQ(error, QString());
  }
  [[nodiscard]] int imported(const QString& kind) const {
    int n = 0;
    if (kind == QLatin1String("events")) {
      for (const EventPtr& e : engine->get<EventManager>().getAllEvents()) n += e->title.startsWith(QStringLiteral("导入的日程"));
    } else {
      for (const TodoPtr& t : engine->get<TodoManager>().getAllTodos()) n += t->title.startsWith(QStringLiteral("导入的待办"));
    }
    return n;
  }
  // One request through the automation dispatcher, waiting for its reply.
  Json call(const char* method, const Json& params) {
    std::optional<Json> reply;
    engine->get<CalendarServerDispatcher>().dispatch(method, params, [&](Json r) { reply = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }, 120000));
    return reply.value_or(Json("<no reply>"));
  }
  // The file of `kind` through its road; the error, empty on success.
  QString import(const QString& kind, const QString& file, const std::function<void()>& writeBegins = [] {}) {
    std::optional<QString> result;
    if (kind == QLatin1String("events")) {
      QFile f(file);
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      const QList<CalendarEvent> parsed = IcsParser::parse(QString::fromUtf8(f.readAll()));
      EXPECT_EQ(parsed.size(), kImported);
      EventImportState state(*engine, parsed, QStringLiteral("default_category_none"),
                             EventImportState::Hooks{.showLoading = [&](const QString&) { writeBegins(); },
                                                     .success = [&](const QString&) { result = QString(); },
                                                     .error = [&](const QString& e) { result = e; }});
      state.importEvents(engine->get<EventManager>());
      EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 120000));
    } else {
      const TodoCsvTransfer::ReadResult read = TodoCsvTransfer::readFile(
          file, engine->get<TodoTagManager>().getAllTags(), engine->get<TodoAccountManager>().getAllLists());
      EXPECT_EQ(read.outcome, TodoCsvTransfer::ReadOutcome::ok);
      EXPECT_EQ(read.todos.size(), kImported);
      writeBegins();
      TodoCsvTransfer::addAll(*engine, read.todos, [&](int, const QString& e) { result = e; });
      EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 120000));
    }
    return result.value_or(QStringLiteral("no answer"));
  }
};

QString importFile(const QString& dir, const QString& kind) {
  QString text;
  if (kind == QLatin1String("events")) {
    text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Import//EN\r\n");
    for (int i = 0; i < kImported; ++i) {
      const QString day = QStringLiteral("202703%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
      const QString hour = QStringLiteral("%1").arg(8 + i % 10, 2, 10, QLatin1Char('0'));
      text += QStringLiteral("BEGIN:VEVENT\r\nUID:import-") + QString::number(i) +
              QStringLiteral("@example.org\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:") + day + u'T' + hour +
              QStringLiteral("0000\r\nDTEND:") + day + u'T' + hour + QStringLiteral("3000\r\nSUMMARY:导入的日程 ") +
              QString::number(i) + QStringLiteral("\r\nEND:VEVENT\r\n");
    }
    text += QStringLiteral("END:VCALENDAR\r\n");
  } else {
    text = QStringLiteral("待办,备注\n");
    for (int i = 0; i < kImported; ++i) text += QStringLiteral("导入的待办 %1,第 %1 行\n").arg(i);
  }
  const QString path = dir + (kind == QLatin1String("events") ? QStringLiteral("/import.ics") : QStringLiteral("/import.csv"));
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.toUtf8());
  return path;
}

// The previous generation's files of kImported events and kImported to-dos in `dir`.
void makeLegacyFiles(const QString& dir) {
  const QString folder = LegacyLocalDataImporter::legacyFolder(dir);
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto fill = [&](const char* file, const char* table, const QString& insert) {
    auto db = SqliteDatabase::open(QDir(folder).filePath(QString::fromLatin1(file)));
    ASSERT_TRUE(db && db->exec(QString::fromLatin1(table)) && db->exec(QStringLiteral("BEGIN")));
    for (int i = 0; i < kImported; ++i) ASSERT_TRUE(db->execute(insert, {QString::number(i), qint64(1 + i % 28)}));
    ASSERT_TRUE(db->exec(QStringLiteral("COMMIT")));
  };
  fill("event.db",
       "CREATE TABLE event(id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, \"desc\" TEXT, location TEXT, rss_id INTEGER,"
       " event_type INTEGER, color INTEGER, is_lunar INTEGER, whole_day INTEGER, start_year INTEGER, start_month INTEGER,"
       " start_day INTEGER, start_hour INTEGER, start_min INTEGER, end_year INTEGER, end_month INTEGER, end_day INTEGER,"
       " end_hour INTEGER, end_min INTEGER, repeat_type INTEGER, remind_list TEXT, remind_type INTEGER, exclude_date TEXT,"
       " is_star INTEGER, rss_uid TEXT, ext_data TEXT, is_delete INTEGER, sync_id INTEGER)",
       QStringLiteral("INSERT INTO event(title, rss_id, event_type, whole_day, start_year, start_month, start_day, start_hour,"
                      " start_min, end_year, end_month, end_day, end_hour, end_min, repeat_type, is_delete, sync_id)"
                      " VALUES('导入的日程 ' || ?, 0, 0, 0, 2027, 3, ?2, 9, 0, 2027, 3, ?2, 10, 0, 0, 0, 0)"));
  fill("todo.db",
       "CREATE TABLE todo(id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT, \"desc\" TEXT, priority INTEGER, tag TEXT,"
       " complete INTEGER, complete_time INTEGER, create_time INTEGER, is_remind INTEGER, year INTEGER, month INTEGER,"
       " day INTEGER, hour INTEGER, min INTEGER, whole_day INTEGER, repeat_type INTEGER, ext_data TEXT, is_delete INTEGER,"
       " sync_id INTEGER)",
       QStringLiteral("INSERT INTO todo(content, priority, is_remind, year, month, day, hour, min, is_delete, sync_id)"
                      " VALUES('导入的待办 ' || ?, 1, 0, 2027, 3, ?2, 9, 0, 0, 0)"));
}

// The import of the previous generation's files, as at start; its error.
QString importLegacyFiles(Engine& engine) {
  LegacyLocalDataImporter importer(engine);
  return awaitTask(importer.importIfNeeded(), 120000);
}

Json socketBatch(const char* key) {
  Json list = Json::array();
  for (int i = 0; i < kImported; ++i)
    list.push_back(Json{{"title", (QString::fromLatin1(key) == QLatin1String("events") ? "导入的日程 " : "导入的待办 ") +
                                      std::to_string(i)},
                        {"start", "2027-03-01T09:00:00"}});
  return Json{{key, list}};
}

// A road that writes many items at once, as a killed child takes it and as the
// restarted device takes it again.
struct KillRoad {
  const char* name;
  const char* kind;  // what it writes: "events" or "todos"
  // Runs in the child: makes its input, says when the write begins, writes.
  std::function<QString(const QString& dir, const std::function<void()>& writeBegins)> run;
  // The same again on the restarted device over `dir` (loaded); its error.
  std::function<QString(ImportDevice&, const QString& dir)> again;
  bool marked = true;       // leaves a mark that the next start tells
  bool convergent = false;  // taken again, it ends with one copy (the previous generation's files, read by id)
};

QString socketFailure(const Json& reply) {
  return reply.value("success", false) ? QString() : QString::fromStdString(reply.dump().substr(0, 300));
}

const std::vector<KillRoad>& killRoads() {
  static const std::vector<KillRoad> roads = {
      {"the calendar file import screen", "events",
       [](const QString& dir, const std::function<void()>& begins) {
         ImportDevice device(dir);
         return device.import(QStringLiteral("events"), importFile(dir, QStringLiteral("events")), begins);
       },
       [](ImportDevice& d, const QString& dir) { return d.import(QStringLiteral("events"), dir + QStringLiteral("/import.ics")); }},
      {"the to-do CSV import", "todos",
       [](const QString& dir, const std::function<void()>& begins) {
         ImportDevice device(dir);
         return device.import(QStringLiteral("todos"), importFile(dir, QStringLiteral("todos")), begins);
       },
       [](ImportDevice& d, const QString& dir) { return d.import(QStringLiteral("todos"), dir + QStringLiteral("/import.csv")); }},
      {"batch_create_events", "events",
       [](const QString& dir, const std::function<void()>& begins) {
         ImportDevice device(dir);
         begins();
         return socketFailure(device.call("batch_create_events", socketBatch("events")));
       },
       [](ImportDevice& d, const QString&) { return socketFailure(d.call("batch_create_events", socketBatch("events"))); },
       false},
      {"batch_create_todos", "todos",
       [](const QString& dir, const std::function<void()>& begins) {
         ImportDevice device(dir);
         begins();
         return socketFailure(device.call("batch_create_todos", socketBatch("todos")));
       },
       [](ImportDevice& d, const QString&) { return socketFailure(d.call("batch_create_todos", socketBatch("todos"))); },
       false},
      {"the previous generation's files", "events",
       [](const QString& dir, const std::function<void()>& begins) {
         makeLegacyFiles(dir);
         Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir});
         begins();
         return importLegacyFiles(engine);
       },
       // The next start imports what the files still hold.
       [](ImportDevice&, const QString&) { return QString(); }, false, true},
  };
  return roads;
}

// The session a trial kills: it takes its road, telling the parent when the
// road's write begins (its input made, read and parsed).
TEST(BulkImportKill, DISABLED_ImportsUntilKilled) {
  const QString dir = qEnvironmentVariable(kKillDirVariable);
  const QString road = qEnvironmentVariable(kKillKindVariable);
  ASSERT_FALSE(dir.isEmpty());
  for (const KillRoad& r : killRoads()) {
    if (QString::fromLatin1(r.name) != road) continue;
    EXPECT_EQ(r.run(dir,
                    [] {
                      fprintf(stdout, "\nIMPORT-BEGINS\n");
                      fflush(stdout);
                    }),
              QString());
    return;
  }
  ADD_FAILURE() << "no road " << road.toStdString();
}

// The child over `dir`, killed `delayMs` after its road's write began
// (never when negative); whether it was killed before it ended.
bool runChild(const QString& dir, const QString& road, qint64 delayMs, qint64* tookMs = nullptr) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kKillDirVariable), dir);
  env.insert(QString::fromLatin1(kKillKindVariable), road);
  for (const char* name : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
    env.remove(QString::fromLatin1(name));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer since;
  bool began = false, killed = false;
  QByteArray out;
  QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
    out += child.readAllStandardOutput();
    if (began || !out.contains("IMPORT-BEGINS")) return;
    began = true;
    since.start();
  });
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=BulkImportKill.DISABLED_ImportsUntilKilled")});
  EXPECT_TRUE(child.waitForStarted(20000)) << child.errorString().toStdString();
  EXPECT_TRUE(waitUntil(
      [&] {
        if (child.state() == QProcess::NotRunning) return true;
        if (began && delayMs >= 0 && since.elapsed() >= delayMs) killed = ::kill(pid_t(child.processId()), SIGKILL) == 0;
        return killed;
      },
      180000));
  EXPECT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }));
  EXPECT_TRUE(began) << out.toStdString();
  if (!killed) EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  if (tookMs) *tookMs = since.elapsed();
  return killed;
}

// Every road killed at moments from the first step of its write to just past
// its end: after a restart all or nothing, the cut-short alert for a marked
// road, and taking the road again adds exactly one copy (or, for the previous
// generation's files, ends with exactly one).
TEST(BulkImportKill, AnImportKilledAnywhereLeavesAllOrNothingAndImportsOnceAgain) {
  for (const KillRoad& road : killRoads()) {
    SCOPED_TRACE(road.name);
    const QString name = QString::fromLatin1(road.name), kind = QString::fromLatin1(road.kind);
    const auto restart = [&](const QString& dir) {
      // A start imports the previous generation's files before the stores load.
      return std::make_unique<ImportDevice>(dir, [&](Engine& engine) {
        if (road.convergent) EXPECT_EQ(importLegacyFiles(engine), QString());
      });
    };
    // How long the road takes when nothing stops it.
    qint64 whole = 0;
    {
      QTemporaryDir dir;
      ASSERT_FALSE(runChild(dir.path(), name, -1, &whole));
      EXPECT_EQ(ImportDevice(dir.path()).imported(kind), kImported);
    }
    int none = 0;
    for (const int percent : {0, 15, 30, 45, 60, 75, 90, 105}) {
      const qint64 delay = whole * percent / 100;
      SCOPED_TRACE("killed " + std::to_string(delay) + " ms into a write of " + std::to_string(whole) + " ms");
      QTemporaryDir dir;
      const bool killed = runChild(dir.path(), name, delay);
      const int kept = ImportDevice(dir.path()).imported(kind);
      EXPECT_TRUE(kept == 0 || kept == kImported) << kept << " of " << kImported << " kept";
      none += kept == 0 ? 1 : 0;
      std::unique_ptr<ImportDevice> restarted = restart(dir.path());
      // An import cut before its commit is told at the start after it.
      bool reported = false;
      restarted->engine->get<ImportJournal>().reportCutShort([&] { reported = true; });
      ASSERT_TRUE(waitUntil([&] { return reported; }));
      const QStringList told = restarted->engine->get<DataAlerts>().raised();
      if (road.marked && kept == 0 && percent > 0)
        EXPECT_EQ(told, QStringList{ImportJournal::cutShortText(
                            kind == QLatin1String("events") ? QStringLiteral("日程") : QStringLiteral("待办"), kImported)});
      if (!killed || !road.marked) EXPECT_EQ(told, QStringList());
      // The same road again: its rows once more, with no remnant of the cut one.
      ASSERT_EQ(road.again(*restarted, dir.path()), QString());
      EXPECT_EQ(restarted->imported(kind), road.convergent ? kImported : kept + kImported);
      if (road.convergent) EXPECT_EQ(restarted->imported(QStringLiteral("todos")), kImported);
      if (HasFailure()) return;
    }
    // The moments reach both sides of the commit.
    EXPECT_GT(none, 0);
  }
}

// A mark an earlier run left is told once at the next start; the mark of an
// import this run has on its way is not taken for one.
TEST(ImportJournal, TellsTheMarkOfAnEarlierRunOnceAndNotOneOfThisRun) {
  QTemporaryDir dir;
  const auto report = [](Engine& engine) {
    bool reported = false;
    engine.get<ImportJournal>().reportCutShort([&] { reported = true; });
    EXPECT_TRUE(waitUntil([&] { return reported; }));
    return engine.get<DataAlerts>().raised();
  };
  const auto marks = [&] {
    return QDir(dir.filePath(QStringLiteral("imports"))).entryList({QStringLiteral("*.json")}, QDir::Files);
  };
  Engine cut(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  std::optional<QString> mark;
  cut.get<ImportJournal>().begin(QStringLiteral("待办"), 42, [&](const QString& m) { mark = m; });
  ASSERT_TRUE(waitUntil([&] { return mark.has_value(); }));
  ASSERT_FALSE(mark->isEmpty());
  EXPECT_EQ(marks(), QStringList{*mark}) << "written before the import's write begins";
  EXPECT_EQ(report(cut), QStringList()) << "this run's own import, on its way";
  EXPECT_EQ(marks(), QStringList{*mark});

  Engine next(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  EXPECT_EQ(report(next), QStringList{ImportJournal::cutShortText(QStringLiteral("待办"), 42)});
  EXPECT_EQ(marks(), QStringList());
  EXPECT_EQ(report(next).size(), 1) << "told once";

  // A finished import leaves no mark.
  std::optional<QString> finished;
  next.get<ImportJournal>().begin(QStringLiteral("日程"), 7, [&](const QString& m) { finished = m; });
  ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
  next.get<ImportJournal>().end(*finished);
  EXPECT_TRUE(waitUntil([&] { return marks().isEmpty(); }));
}

// A disk that fills up after `rows` rows of `table`: every later row is refused
// as SQLite refuses a write to a full disk.
void fillDiskAfter(const QString& path, const char* table, int rows) {
  auto raw = SqliteDatabase::open(path);
  ASSERT_TRUE(raw);
  ASSERT_TRUE(raw->exec(QStringLiteral("CREATE TRIGGER disk_full BEFORE INSERT ON %1 WHEN (SELECT count(*) FROM %1) >= %2 "
                                       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                            .arg(QLatin1String(table))
                            .arg(rows)));
}

TEST(BulkImportFullDisk, AWriteRefusedPartWayStoresAndShowsNoneAndNamesTheFullDisk) {
  struct Road {
    const char* name;
    const char* kind;  // what it writes
    std::function<QString(ImportDevice&, const QString& dir)> write;  // the failure told
  };
  const auto replyText = [](const Json& reply) {
    EXPECT_EQ(reply.value("success", true), false) << reply.dump().substr(0, 300);
    return QString::fromStdString(reply.value("error", std::string()));
  };
  const Road roads[] = {
      {"the calendar file import screen", "events",
       [](ImportDevice& d, const QString& dir) { return d.import(QStringLiteral("events"), importFile(dir, QStringLiteral("events"))); }},
      {"the to-do CSV import", "todos",
       [](ImportDevice& d, const QString& dir) { return d.import(QStringLiteral("todos"), importFile(dir, QStringLiteral("todos"))); }},
      {"batch_create_events", "events",
       [&](ImportDevice& d, const QString&) { return replyText(d.call("batch_create_events", socketBatch("events"))); }},
      {"batch_create_todos", "todos",
       [&](ImportDevice& d, const QString&) { return replyText(d.call("batch_create_todos", socketBatch("todos"))); }},
      {"the previous generation's files", "events",
       [](ImportDevice& d, const QString& dir) {
         makeLegacyFiles(dir);
         const QString told = importLegacyFiles(*d.engine);
         // Kept for the next start to import.
         EXPECT_TRUE(QFileInfo::exists(QDir(LegacyLocalDataImporter::legacyFolder(dir)).filePath(QStringLiteral("event.db"))));
         return told;
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const QString kind = QString::fromLatin1(road.kind);
    QTemporaryDir dir;
    { ImportDevice made(dir.path()); }  // the files, made
    fillDiskAfter(dir.filePath(kind == QLatin1String("events") ? QStringLiteral("events.db") : QStringLiteral("todos.db")),
                  kind == QLatin1String("events") ? "events" : "todos", 900);
    {
      ImportDevice device(dir.path());
      const QString told = road.write(device, dir.path());
      EXPECT_TRUE(told.contains(QStringLiteral("database or disk is full"))) << told.toStdString();
      // What the views show is what the file holds: none of them.
      EXPECT_EQ(device.imported(kind), 0);
    }
    EXPECT_EQ(ImportDevice(dir.path()).imported(kind), 0) << "after a restart";
  }
}

// A time in an imported file that is there but does not read refuses the
// whole file, naming the field and the text: no row is stored undated.
TEST(BulkImportTimes, ATimeThatDoesNotReadRefusesTheFileNamingIt) {
  const char* const unreadable[] = {"2027-06-10 24:00", "2027-06-10 23:60", "2027-02-29 10:00", "2027-13-01", "明天上午"};
  QTemporaryDir dir;
  ImportDevice device(dir.path());
  for (const char* text : unreadable) {
    SCOPED_TRACE(text);
    for (const auto& [column, field] : {std::pair{0, "开始时间"}, {1, "结束时间"}}) {
      QStringList cells{QStringLiteral("2027-06-10 09:00"), QStringLiteral("2027-06-10 10:00")};
      cells[column] = QString::fromUtf8(text);
      const QString csv = QStringLiteral("标题,开始时间,结束时间\n好的,2027-06-10 08:00,2027-06-10 09:00\n会议,") + cells.join(u',');
      try {
        (void)CalendarCsv::parse(csv, QStringLiteral("default_category_none"));
        ADD_FAILURE() << "read";
      } catch (const CalendarCsvParseException& refused) {
        EXPECT_TRUE(refused.message.contains(QString::fromUtf8(field)) && refused.message.contains(QString::fromUtf8(text)))
            << refused.message.toStdString();
      }
    }
    const QString path = dir.filePath(QStringLiteral("todos.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((QStringLiteral("待办,截止日期\n好的,2027-06-10\n交报告,") + QString::fromUtf8(text) + u'\n').toUtf8());
    file.close();
    const TodoCsvTransfer::ReadResult read = TodoCsvTransfer::readFile(
        path, device.engine->get<TodoTagManager>().getAllTags(), device.engine->get<TodoAccountManager>().getAllLists());
    EXPECT_EQ(read.outcome, TodoCsvTransfer::ReadOutcome::failed);
    EXPECT_TRUE(read.error.contains(QStringLiteral("截止日期")) && read.error.contains(QString::fromUtf8(text)))
        << read.error.toStdString();
    EXPECT_TRUE(read.todos.isEmpty());
  }
}

}  // namespace
