// The built tavuri-cli program, alone and against the real oruvelia.

#include "automation/server_fixture.h"
#include "support/event_loop.h"

#include "calendar/event/event_recurrence.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

struct Result {
  int status = -1;
  QString out, err;
};

Result runCli(const QStringList& args, const QString& socket) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TAVURI_SOCKET", socket);
  p.setProcessEnvironment(env);
  p.start(TAVURI_CLI_BINARY, args);
  // The app answers on this thread's loop only when it is another process; pump anyway.
  waitUntil([&] { return p.state() == QProcess::NotRunning; }, 40000);
  return Result{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(CliProgram, WorksWithoutTheApp) {
  QTemporaryDir dir;
  const QString socket = dir.path() + "/none.sock";
  const Result usage = runCli({}, socket);
  EXPECT_EQ(usage.status, 0);
  EXPECT_TRUE(usage.out.startsWith("tavuri-cli 1.0.0"));
  EXPECT_EQ(runCli({"-v"}, socket).out, "tavuri-cli 1.0.0\n");
  const Result days = runCli({"calendar", "days-between", "2026-01-01", "2026-12-31"}, socket);
  EXPECT_EQ(days.status, 0);
  EXPECT_TRUE(days.out.contains("days: 364\n"));
  const Result missing = runCli({"events", "list"}, socket);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "错误: 未找到Oruvelia IPC 通道。请确认 App 已启动，并在设置中启用 CLI 或 MCP。\n");
  const Result json = runCli({"events", "list", "--json"}, socket);
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, "");
  const auto failure = json::parse(json.out.toUtf8());
  ASSERT_TRUE(failure);
  EXPECT_EQ((*failure)["success"], false);
}

// Rows of `table` ("events" or "todos") with the title.
// The rows of one kind in courses.db.
int countCourseRows(const QString& path, const char* kind) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_stmt* statement = nullptr;
  int count = -1;
  if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM course_entities WHERE entity_type = ?", -1, &statement, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(statement, 1, kind, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

// All rows of a table.
int countTableRows(const QString& path, const char* table) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_stmt* statement = nullptr;
  int count = -1;
  const QByteArray sql = QByteArray("SELECT COUNT(*) FROM ") + table;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    count = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

int countRows(const QString& path, const QString& title, const char* table = "events") {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_stmt* statement = nullptr;
  int count = -1;
  const QByteArray sql = QByteArray("SELECT COUNT(*) FROM ") + (qstrcmp(table, "todos") == 0 ? "todos" : "events") +
                         " WHERE title = ?";
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
    const QByteArray t = title.toUtf8();
    sqlite3_bind_text(statement, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

// The real app over a home folder of its own, with the command-line tools on.
struct RunningApp {
  QTemporaryDir home;
  QString socket;
  QProcess app;

  [[nodiscard]] QString dataDir() const { return home.path() + "/data/cn.morvane.tavurion"; }
  // Starts the app and waits for its socket; empty, or what the app said when it never served.
  [[nodiscard]] QString start() {
    const QString config = home.path() + "/config/cn.morvane.tavurion";
    QDir().mkpath(config);
    QFile prefs(config + "/preferences.json");
    if (!prefs.open(QIODevice::WriteOnly)) return "preferences.json not written";
    prefs.write(R"({"enableCliTools": true})");
    prefs.close();
    const QString runtime = home.path() + "/run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    socket = runtime + "/oruvelia/calendar_server.sock";
    QFile::remove(socket);  // an earlier run's: the new one appears once the app serves
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.remove("TAVURI_SOCKET");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    // Another build of the host when one is named (the sanitizer build of the assembled app).
    app.start(qEnvironmentVariable("ORUVELIA_HOST_UNDER_TEST", QStringLiteral(ORUVELIA_BINARY)), {});
    if (!app.waitForStarted(15000)) return "the app did not start";
    // Generous: the sanitizer build starts several times slower.
    if (waitUntil([&] { return QFile::exists(socket); }, 120000)) return {};
    app.kill();
    app.waitForFinished(5000);
    return "no socket; the app said:\n" + QString::fromUtf8(app.readAll());
  }
};

TEST(CliProgram, CreatesAndListsAnEventInTheRunningApp) {
  RunningApp running;
  const QString failed = running.start();
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
  QTemporaryDir& home = running.home;
  const QString& socket = running.socket;
  QProcess& app = running.app;

  const Result created = runCli({"events", "create", "--title", "端到端评审", "--start", "2026-04-10 14:00", "--end",
                                 "2026-04-10 15:00", "--reminder-desc", "提前15分钟"},
                                socket);
  EXPECT_EQ(created.status, 0) << created.err.toStdString() << created.out.toStdString();
  EXPECT_TRUE(created.out.contains("\"title\": \"端到端评审\"")) << created.out.toStdString();
  const Result listed = runCli({"events", "list", "--json"}, socket);
  EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
  const auto reply = json::parse(listed.out.toUtf8());
  ASSERT_TRUE(reply) << listed.out.toStdString();
  ASSERT_EQ((*reply)["events"].size(), 1u) << listed.out.toStdString();
  EXPECT_EQ((*reply)["events"][0]["title"], "端到端评审");
  EXPECT_EQ((*reply)["events"][0]["reminder_desc"].is_string(), true);
  EXPECT_EQ(countRows(home.path() + "/data/cn.morvane.tavurion/events.db", "端到端评审"), 1);

  // A repeat phrase the app cannot read is refused with the reason, and nothing is stored;
  // a weekday range repeats on every day of it.
  const Result lunar = runCli({"events", "create", "--title", "农历生日", "--start", "2026-04-11 09:00", "--end",
                               "2026-04-11 10:00", "--recurrence-desc", "农历每年"},
                              socket);
  EXPECT_EQ(lunar.status, 1) << lunar.out.toStdString();
  const QString said = lunar.out + lunar.err;
  EXPECT_TRUE(said.contains("无法识别的重复规则：农历每年")) << said.toStdString();
  EXPECT_EQ(countRows(home.path() + "/data/cn.morvane.tavurion/events.db", "农历生日"), 0);
  const Result weekdays = runCli({"--json", "events", "create", "--title", "工作日站会", "--start", "2026-04-13 09:00", "--end",
                                  "2026-04-13 09:15", "--recurrence-desc", "每周一至周五"},
                                 socket);
  EXPECT_EQ(weekdays.status, 0) << weekdays.err.toStdString() << weekdays.out.toStdString();
  const Result week = runCli({"--json", "events", "list", "--start", "2026-04-13", "--end", "2026-04-19"}, socket);
  const auto weekList = json::parse(week.out.toUtf8());
  ASSERT_TRUE(weekList) << week.out.toStdString();
  int standups = 0;
  for (const Json& e : (*weekList)["events"]) standups += e.value("title", std::string()) == "工作日站会" ? 1 : 0;
  EXPECT_EQ(standups, 5) << week.out.toStdString();
  // The statutory working days follow the work-state table: the Labour Day
  // rest days of Monday and Tuesday 2026-05-04 and -05 are out, the adjusted
  // working Saturday 2026-05-09 is in.
  const Result statutory = runCli({"--json", "events", "create", "--title", "法定工作日打卡", "--start", "2026-04-30 08:30",
                                   "--end", "2026-04-30 08:45", "--recurrence-desc", "法定工作日"},
                                  socket);
  EXPECT_EQ(statutory.status, 0) << statutory.err.toStdString() << statutory.out.toStdString();
  // Stored as the app's own "法定工作日" repeat: daily, filtered by the table.
  const auto statutoryReply = json::parse(statutory.out.toUtf8());
  ASSERT_TRUE(statutoryReply) << statutory.out.toStdString();
  const auto statutoryRule = json::parse(QString::fromStdString((*statutoryReply)["event"].value("recurrence", std::string())).toUtf8());
  ASSERT_TRUE(statutoryRule) << statutory.out.toStdString();
  EXPECT_EQ((*statutoryRule)["frequency"], 0) << statutory.out.toStdString();
  EXPECT_EQ((*statutoryRule)["dateFilter"], int(RecurrenceDateFilter::legalWorkday)) << statutory.out.toStdString();
  const Result holidayWeek = runCli({"--json", "events", "list", "--start", "2026-05-04", "--end", "2026-05-10"}, socket);
  const auto holidayList = json::parse(holidayWeek.out.toUtf8());
  ASSERT_TRUE(holidayList) << holidayWeek.out.toStdString();
  QStringList clockIns;
  for (const Json& e : (*holidayList)["events"])
    if (e.value("title", std::string()) == "法定工作日打卡") clockIns << QString::fromStdString(e.value("start", std::string())).left(10);
  EXPECT_EQ(clockIns, (QStringList{"2026-05-06", "2026-05-07", "2026-05-08", "2026-05-09"})) << holidayWeek.out.toStdString();

  // A to-do with its repeat and reminder phrases, kept in todos.db.
  const Result todo = runCli({"--json", "todos", "create", "--title", "端到端待办", "--start", "2026-04-10 09:00",
                              "--recurrence-desc", "每天", "--reminder-desc", "提前15分钟", "--checklist", "甲", "乙"},
                             socket);
  EXPECT_EQ(todo.status, 0) << todo.err.toStdString() << todo.out.toStdString();
  const auto made = json::parse(todo.out.toUtf8());
  ASSERT_TRUE(made) << todo.out.toStdString();
  const std::string todoId = (*made)["todo"]["id"].get<std::string>();
  const Result occurrence =
      runCli({"--json", "todos", "get", QString::fromStdString(todoId) + "__2026-04-12"}, socket);
  const auto day = json::parse(occurrence.out.toUtf8());
  ASSERT_TRUE(day) << occurrence.out.toStdString();
  EXPECT_EQ((*day)["todo"]["start"], "2026-04-12T09:00:00.000") << occurrence.out.toStdString();
  const Result todos = runCli({"todos", "list", "--json"}, socket);
  const auto todoList = json::parse(todos.out.toUtf8());
  ASSERT_TRUE(todoList) << todos.out.toStdString();
  ASSERT_EQ((*todoList)["todos"].size(), 1u) << todos.out.toStdString();
  EXPECT_EQ((*todoList)["todos"][0]["checklist"].size(), 2u);
  EXPECT_EQ(countRows(home.path() + "/data/cn.morvane.tavurion/todos.db", "端到端待办", "todos"), 1);

  // A term and a course through the timetable commands, kept in courses.db.
  const Result term = runCli({"--json", "timetables", "create", "--data",
                              R"({"name":"端到端学期","term_start":"2026-09-07","term_end":"2027-01-24","total_weeks":20})"},
                             socket);
  EXPECT_EQ(term.status, 0) << term.err.toStdString() << term.out.toStdString();
  const auto termReply = json::parse(term.out.toUtf8());
  ASSERT_TRUE(termReply) << term.out.toStdString();
  const QString termId = QString::fromStdString((*termReply)["timetable"]["uuid"].get<std::string>());
  const Result course = runCli({"--json", "courses", "create", "--timetable", termId, "--data",
                                R"({"name":"端到端课程","meetings":[{"weekday":1,"start_period":1,"end_period":2,)"
                                R"("week_mask":"11111111111111111111"}]})"},
                               socket);
  EXPECT_EQ(course.status, 0) << course.err.toStdString() << course.out.toStdString();
  const Result lessons =
      runCli({"--json", "courses", "occurrences", "--timetable", termId, "--start", "2026-09-07", "--end", "2026-09-13"},
             socket);
  const auto lessonReply = json::parse(lessons.out.toUtf8());
  ASSERT_TRUE(lessonReply) << lessons.out.toStdString();
  ASSERT_EQ((*lessonReply)["occurrences"].size(), 1u) << lessons.out.toStdString();
  EXPECT_EQ((*lessonReply)["occurrences"][0]["start"], "2026-09-07T08:00:00.000+0800");
  const Result refused = runCli({"timetables", "list", "--keyword", "x"}, socket);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.contains("FormatException: 不支持的课程参数：keyword")) << refused.err.toStdString();
  EXPECT_EQ(countCourseRows(home.path() + "/data/cn.morvane.tavurion/courses.db", "course"), 1);
  EXPECT_EQ(countCourseRows(home.path() + "/data/cn.morvane.tavurion/courses.db", "timetable"), 1);

  // A record through the record commands, under its tracker's canonical name;
  // the history shows the id that deletes it.
  const Result added = runCli({"records", "add", "--name", QString::fromUtf8("端到端体重\u200b"), "--value", "68.5",
                               "--unit", "kg", "--date", "2026-04-10", "--time", "07:30"},
                              socket);
  EXPECT_EQ(added.status, 0) << added.err.toStdString() << added.out.toStdString();
  EXPECT_TRUE(added.out.contains("name:端到端体重 value:68.5")) << added.out.toStdString();
  runCli({"records", "add", "--name", "端到端体重", "--value", "68.1", "--unit", "kg", "--date", "2026-04-11"}, socket);
  const Result records = runCli({"records", "list"}, socket);
  EXPECT_EQ(records.out, "  端到端体重: 68.1kg  (2026-04-11)  [2条记录]\n\n共 1 个追踪项\n") << records.out.toStdString();
  const Result history = runCli({"--json", "records", "history", "端到端体重"}, socket);
  const auto entries = json::parse(history.out.toUtf8());
  ASSERT_TRUE(entries) << history.out.toStdString();
  ASSERT_EQ((*entries)["entries"].size(), 2u) << history.out.toStdString();
  const QString recordId = QString::number((*entries)["entries"][1]["id"].get<double>(), 'f', 0);
  const Result text = runCli({"records", "history", "端到端体重"}, socket);
  EXPECT_TRUE(text.out.startsWith("追踪项: 端到端体重\n")) << text.out.toStdString();
  EXPECT_TRUE(text.out.contains("  2026-04-10 07:30  68.5kg  [" + recordId + "]\n")) << text.out.toStdString();
  const Result removed = runCli({"records", "delete", recordId}, socket);
  EXPECT_EQ(removed.out, "  record_id: " + recordId + "\n") << removed.err.toStdString();
  const Result again = runCli({"records", "delete", recordId}, socket);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "错误: 记录不存在: " + recordId + "\n");
  const Result all = runCli({"records", "delete-all", "端到端体重"}, socket);
  EXPECT_TRUE(all.out.contains("  deleted_count: 1\n")) << all.out.toStdString();
  EXPECT_EQ(runCli({"records", "list"}, socket).out, "暂无追踪记录。\n");
  // The note commands reach the note methods.
  const Result note = runCli({"notes", "create", "--title", "端到端便签", "--tag", "工作", "--date", "2026-04-10"}, socket);
  EXPECT_EQ(note.status, 0) << note.err.toStdString();
  const Result notes = runCli({"notes", "list"}, socket);
  EXPECT_TRUE(notes.out.contains("] 端到端便签  #工作  2026-04-10\n\n共 1 条便签\n")) << notes.out.toStdString();

  app.terminate();
  EXPECT_TRUE(app.waitForFinished(15000));
}

// Many clients writing records at once through the running app's socket: each
// write is answered and stored, and the app lives through it and quits cleanly.
TEST(RecordWritesOverTheSocket, ManyClientsWritingToTheRunningAppAreAnsweredAndTheAppQuitsCleanly) {
  RunningApp running;
  const QString failed = running.start();
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
  constexpr int clients = 8;
  constexpr int writesEach = 30;
  const int answered = server_test::writeRecordsAtOnce(running.socket, clients, writesEach);
  EXPECT_EQ(answered, clients * writesEach);
  EXPECT_EQ(countTableRows(running.dataDir() + "/records.db", "records"), clients * writesEach);
  running.app.terminate();
  ASSERT_TRUE(running.app.waitForFinished(120000));
  const std::string said = running.app.readAll().toStdString();
  EXPECT_EQ(running.app.exitStatus(), QProcess::NormalExit) << said.substr(said.size() > 4000 ? said.size() - 4000 : 0);
  EXPECT_EQ(running.app.exitCode(), 0) << said.substr(said.size() > 4000 ? said.size() - 4000 : 0);
}

// A note of <div> 200,000 levels deep stored through the running app, which
// then starts again with it: both starts serve, list it and quit cleanly.
TEST(DeeplyNestedNotes, TheRunningAppStoresOneAndStartsAgainWithIt) {
  RunningApp running;
  QString failed = running.start();
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
  std::string open, close;
  for (int i = 0; i < 200000; ++i) {
    open += "<div>";
    close += "</div>";
  }
  const Json create{{"method", "create_note"}, {"params", {{"title", "深"}, {"content", open + "深处" + close}}}};
  const auto ask = [&](const QByteArray& request) {
    auto reply = std::async(std::launch::async, server_test::exchange, running.socket, QList<QByteArray>{request}, 0, true,
                            60000);
    // The loop turns meanwhile, so the app's output is read.
    waitUntil([&] { return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 90000);
    const QByteArray raw = reply.get();
    const Json answer = json::parse(raw).value_or(Json());
    // An answer that is not an object is shown as it came, instead of failing a lookup in it.
    EXPECT_TRUE(answer.is_object()) << raw.left(300).toStdString();
    return answer.is_object() ? answer : Json::object();
  };
  ASSERT_EQ(ask(QByteArray::fromStdString(create.dump())).value("success", false), true);
  const auto quit = [&] {
    running.app.terminate();
    EXPECT_TRUE(running.app.waitForFinished(15000));
    const std::string said = running.app.readAll().toStdString();
    EXPECT_EQ(running.app.exitStatus(), QProcess::NormalExit) << said.substr(said.size() > 4000 ? said.size() - 4000 : 0);
  };
  quit();
  failed = running.start();
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
  const Json listed = ask(R"({"method":"list_notes"})");
  ASSERT_EQ(listed.value("notes", Json::array()).size(), 1u) << listed.dump().substr(0, 300);
  EXPECT_EQ(listed["notes"][0]["content"], "深处");
  quit();
}

}  // namespace
