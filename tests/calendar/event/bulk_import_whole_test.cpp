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
#include "picker/calendar/event_import_state.h"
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
  explicit ImportDevice(const QString& dir)
      : engine(std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir})) {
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

// The session a trial kills: it imports the file of its kind, telling the
// parent when the import's write begins (the file read and parsed).
TEST(BulkImportKill, DISABLED_ImportsUntilKilled) {
  const QString dir = qEnvironmentVariable(kKillDirVariable);
  const QString kind = qEnvironmentVariable(kKillKindVariable);
  ASSERT_FALSE(dir.isEmpty());
  ImportDevice device(dir);
  const QString file = importFile(dir, kind);
  ASSERT_EQ(device.import(kind, file,
                          [] {
                            fprintf(stdout, "\nIMPORT-BEGINS\n");
                            fflush(stdout);
                          }),
            QString());
}

// The child over `dir`, killed `delayMs` after its import's write began
// (never when negative); whether it was killed before it ended.
bool runChild(const QString& dir, const QString& kind, qint64 delayMs, qint64* tookMs = nullptr) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kKillDirVariable), dir);
  env.insert(QString::fromLatin1(kKillKindVariable), kind);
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

TEST(BulkImportKill, AnImportKilledAnywhereLeavesAllOrNothingAndImportsOnceAgain) {
  for (const QString& kind : {QStringLiteral("events"), QStringLiteral("todos")}) {
    SCOPED_TRACE(kind.toStdString());
    // How long the import takes when nothing stops it.
    qint64 whole = 0;
    {
      QTemporaryDir dir;
      ASSERT_FALSE(runChild(dir.path(), kind, -1, &whole));
      EXPECT_EQ(ImportDevice(dir.path()).imported(kind), kImported);
    }
    // The moments: from the first step of the write to just past its end.
    int none = 0;
    for (const int percent : {0, 15, 30, 45, 60, 75, 90, 105}) {
      const qint64 delay = whole * percent / 100;
      SCOPED_TRACE("killed " + std::to_string(delay) + " ms into an import of " + std::to_string(whole) + " ms");
      QTemporaryDir dir;
      const bool killed = runChild(dir.path(), kind, delay);
      ImportDevice restarted(dir.path());
      const int kept = restarted.imported(kind);
      EXPECT_TRUE(kept == 0 || kept == kImported) << kept << " of " << kImported << " kept";
      // An import cut before its commit is told at the start after it.
      bool reported = false;
      restarted.engine->get<ImportJournal>().reportCutShort([&] { reported = true; });
      ASSERT_TRUE(waitUntil([&] { return reported; }));
      const QStringList told = restarted.engine->get<DataAlerts>().raised();
      if (kept == 0 && percent > 0)
        EXPECT_EQ(told, QStringList{ImportJournal::cutShortText(
                            kind == QLatin1String("events") ? QStringLiteral("日程") : QStringLiteral("待办"), kImported)});
      if (!killed) EXPECT_EQ(told, QStringList());
      none += kept == 0 ? 1 : 0;
      // The same file again: its rows once more, with no remnant of the cut one.
      ASSERT_EQ(restarted.import(kind, dir.path() + (kind == QLatin1String("events") ? "/import.ics" : "/import.csv")),
                QString());
      EXPECT_EQ(restarted.imported(kind), kept + kImported);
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
  const auto batch = [](const char* key) {
    Json list = Json::array();
    for (int i = 0; i < kImported; ++i)
      list.push_back(Json{{"title", (QString::fromLatin1(key) == QLatin1String("events") ? "导入的日程 " : "导入的待办 ") +
                                        std::to_string(i)},
                          {"start", "2027-03-01T09:00:00"}});
    return Json{{key, list}};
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
       [&](ImportDevice& d, const QString&) { return replyText(d.call("batch_create_events", batch("events"))); }},
      {"batch_create_todos", "todos",
       [&](ImportDevice& d, const QString&) { return replyText(d.call("batch_create_todos", batch("todos"))); }},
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
