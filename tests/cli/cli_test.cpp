// The command-line tool: options, requests, printing and exit statuses, with a
// recording transport in place of the socket.

#include "automation/automation_socket_path.h"
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct CliRun {
  int status = -1;
  QString out, err;
  QString method;
  Json params = "<no request>";
};

// Runs the tool over the words; the app answers `reply` (none: nothing listens).
CliRun run(const QStringList& words, std::optional<Json> reply = Json{{"success", true}}, bool noSocket = false) {
  cli::Cli tool;
  CliRun r;
  tool.transport = [&](const QString& method, const Json& params, cli::Cli::CallError& error) -> std::optional<QByteArray> {
    r.method = method;
    r.params = params;
    if (!reply) {
      error.noSocket = noSocket;
      error.text = QStringLiteral("dial unix /run/x.sock: connect: Connection refused");
      return std::nullopt;
    }
    return json::dumpBytes(*reply);
  };
  tool.nowMillis = [] { return qint64(1773100800000); };
  r.status = tool.run(words);
  r.out = QString::fromUtf8(tool.out);
  r.err = QString::fromUtf8(tool.err);
  return r;
}

TEST(Cli, UsageVersionAndUnknownGroups) {
  const CliRun usage = run({});
  EXPECT_EQ(usage.status, 0);
  EXPECT_TRUE(usage.out.startsWith("tavuri-cli 1.0.0 — Oruvelia命令行工具\n"));
  EXPECT_EQ(run({"-v"}).out, "tavuri-cli 1.0.0\n");
  const CliRun unknown = run({"weather"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "错误: 未知命令组: weather\n运行 tavuri-cli --help 查看用法。\n");
  for (const char* group : {"events", "todos", "notes", "records", "calendar"}) {
    const CliRun help = run({group, "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("用法: tavuri-cli %1 <子命令> [参数...]\n").arg(group))) << group;
    EXPECT_EQ(help.method, "");
  }
}

TEST(Cli, OptionGrammar) {
  struct Case {
    QStringList words;
    QString error;  // empty: a request goes out
  };
  const Case cases[] = {
      {{"events", "list", "-5"}, "未知选项: -5"},
      {{"events", "list", "--start=2026"}, "未知选项: --start=2026"},
      {{"events", "list", "-"}, "未知选项: -"},
      {{"events", "list", "-h"}, "未知选项: -h"},
      {{"events", "list", "--start"}, "--start 需要一个值"},
      {{"calendar", "lunar", "--year", "2026x"}, "--year 需要整数值"},
      {{"events", "update", "--title", "x"}, "至少指定一个要修改的字段"},
      {{"events", "update", "abc", "--title", ""}, "至少指定一个要修改的字段"},
      {{"events", "update", "abc", "--calendar-id", "c"}, "未知选项: --calendar-id"},
      {{"events", "create", "--title", "t", "--start", "s"}, "创建日程需要 --title, --start, --end"},
      {{"events", "get"}, "参数不足。用法: tavuri-cli events get <id>"},
      {{"events", "frob"}, "未知 events 子命令: frob"},
      {{"events", "batch-create", "--data", "{}"}, ""},
      {{"events", "batch-delete", "--ids"}, "批量删除需要 --ids <id1> <id2> ..."},
      {{"todos", "update", "x", "--star"}, "--star 需要一个值"},
      {{"todos", "update", "x", "--all-day"}, "未知选项: --all-day"},
      {{"todos", "create", "--priority", "high", "--title", "t"}, "--priority 需要整数值"},
      {{"todos", "create", "--checklist", "a", "--title", "T", "--checklist", "b"}, "未知选项: --checklist"},
      {{"calendar", "solar", "--year", "x", "--month", "1"}, "农历转公历需要 --year, --month, --day"},
      {{"calendar", "workdays", "--start", "2026-04-01"}, "统计工作日需要 --start, --end"},
      {{"calendar", "holidays"}, "查看节假日需要 --start, --end"},
      {{"calendar", "holiday"}, "查询工作/休假状态需要 --date"},
  };
  for (const Case& c : cases) {
    const CliRun r = run(c.words);
    if (c.error.isEmpty()) continue;
    EXPECT_EQ(r.status, 1) << c.words.join(' ').toStdString();
    EXPECT_EQ(r.err, "错误: " + c.error + "\n") << c.words.join(' ').toStdString();
    EXPECT_EQ(r.method, "") << "no request for " << c.words.join(' ').toStdString();
  }
  EXPECT_TRUE(run({"events", "batch-create", "--data", "{}"}).err.startsWith("错误: JSON 解析失败: "));
  // "--json" is taken out wherever it stands, here leaving --date without its value.
  const CliRun json = run({"calendar", "work-state", "--date", "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, "{\n  \"error\": \"--date 需要一个值\",\n  \"success\": false\n}\n");
}

TEST(Cli, RequestsOfTheCommands) {
  struct Case {
    QStringList words;
    QString method;
    Json params;
  };
  const Case cases[] = {
      {{"events", "list"}, "list_events", Json::object()},
      {{"events", "list", "--start", "2026-04-01"}, "list_events", Json{{"start", "2026-04-01"}}},
      {{"events", "calendars", "x"}, "list_event_calendars", Json()},
      {{"events", "get", "a", "b"}, "get_event", Json{{"event_id", "a"}}},
      {{"events", "update", "--title", "x", "-location", "y"}, "update_event", Json{{"event_id", "--title"}, {"location", "y"}}},
      {{"-json", "x"}, "", Json("<no request>")},
      {{"events", "create", "-title", "T", "stray", "--start", "s", "---end", "e", "--calendar-id", "c"},
       "create_event",
       Json{{"title", "T"}, {"start", "s"}, {"end", "e"}, {"calendar_id", "c"}}},
      {{"events", "batch-delete", "x", "--ids", "a", "b", "--force", "c"}, "batch_delete_events", Json{{"event_ids", {"a", "b"}}}},
      {{"events", "batch-create", "--data", "[]"}, "batch_create_events", Json{{"events", Json::array()}}},
      {{"events", "batch-create", "--data", "null"}, "batch_create_events", Json{{"events", nullptr}}},
      {{"calendar", "lunar"}, "solar_to_lunar", Json::object()},
      {{"calendar", "lunar", "--year", "2026"}, "solar_to_lunar", Json{{"year", 2026}}},
      {{"calendar", "solar", "--year", "2026", "--month", "6", "--day", "1", "--leap"},
       "lunar_to_solar",
       Json{{"is_leap_month", true}, {"year", 2026}, {"month", 6}, {"day", 1}}},
      {{"calendar", "holiday", "--date", "2026-01-01"}, "get_work_state", Json{{"date", "2026-01-01"}}},
      {{"calendar", "holiday-list", "--start", "a", "--end", "b"}, "list_special_workdays", Json{{"start", "a"}, {"end", "b"}}},
      {{"todos", "list", "--tag-ids", "t1", "t2", "--completed", "maybe"},
       "list_todos",
       Json{{"tag_ids", {"t1", "t2"}}, {"completed", false}}},
      {{"todos", "create", "--title", "T", "--star", "false", "--tag-ids", "t1", "t2", "--checklist", " a ", "  "},
       "create_todo",
       Json{{"title", "T"}, {"tagIds", "t1,t2"}, {"star", 1},
            {"checklist", Json::array({Json{{"content", "a"}, {"isCompleted", 0}}, Json{{"content", ""}, {"isCompleted", 0}}})}}},
      {{"todos", "create", "--checklist", "--title", "T", "--priority", "7", "--reminder-desc", "提前15分钟"},
       "create_todo",
       Json{{"title", "T"}, {"priority", 7}, {"reminder_desc", "提前15分钟"}}},
      {{"todos", "update", "x", "--star", "YES", "--completed", "no"}, "update_todo", Json{{"todo_id", "x"}, {"star", 1}, {"isCompleted", 0}}},
      {{"todos", "lists"}, "list_todo_lists", Json::object()},
      {{"todos", "batch-create", "--data", R"([{"tagIds":[1,"b",1.5],"star":"yes","allDay":true,"isCompleted":0.0},"s",{"isCompleted":"1"}])"},
       "batch_create_todos",
       Json{{"todos", Json::array({Json{{"tagIds", "1,b,1.5"}, {"star", 0}, {"allDay", 1}, {"isCompleted", 0}}, "s",
                                    Json{{"isCompleted", 1}}})}}},
  };
  for (const Case& c : cases) {
    const CliRun r = run(c.words);
    EXPECT_EQ(r.method, c.method) << c.words.join(' ').toStdString();
    EXPECT_EQ(r.params, c.params) << c.words.join(' ').toStdString() << "\n" << r.params.dump() << r.err.toStdString();
  }
}

TEST(Cli, NoteAndRecordCommands) {
  struct Case {
    QStringList words;
    QString method;
    Json params;
    QString error = {};  // a refusal before any request
  };
  const Case cases[] = {
      {{"notes", "list"}, "list_notes", Json::object()},
      {{"notes", "list", "--keyword", "周报", "--tag", "", "stray"}, "list_notes", Json{{"keyword", "周报"}}},
      {{"notes", "tags", "x"}, "list_note_tags", Json::object()},
      {{"notes", "create", "--title", "T", "--star", "false"}, "create_note", Json{{"title", "T"}, {"star", true}}},
      {{"notes", "create", "--content", "c"}, "", Json("<no request>"), "创建便签需要 --title"},
      {{"notes", "update", "n1", "--star", "Yes"}, "update_note", Json{{"note_id", "n1"}, {"star", true}}},
      {{"notes", "update", "n1", "--star", "off", "--date", "2026-04-01"},
       "update_note",
       Json{{"note_id", "n1"}, {"date", "2026-04-01"}, {"star", false}}},
      {{"notes", "update", "n1", "--content", ""}, "", Json("<no request>"), "至少指定一个要修改的字段"},
      {{"notes", "update", "n1", "--star"}, "", Json("<no request>"), "--star 需要一个值"},
      {{"notes", "update"}, "", Json("<no request>"),
       "参数不足。用法: tavuri-cli notes update <id> [--title ...] [--content ...]"},
      {{"notes", "delete", "n1", "n2"}, "delete_note", Json{{"note_id", "n1"}}},
      {{"notes", "get", "n1"}, "", Json("<no request>"), "未知 notes 子命令: get"},
      {{"records", "list", "stray"}, "list_records", Json::object()},
      {{"records", "list", "--keyword", "体"}, "list_records", Json{{"keyword", "体"}}},
      {{"records", "history", "体重", "x"}, "list_record_history", Json{{"name", "体重"}}},
      {{"records", "history"}, "", Json("<no request>"), "参数不足。用法: tavuri-cli records history <名称>"},
      {{"records", "add", "--name", "体重", "--value", "68.5", "--unit", "kg", "--date", "2026-04-01", "--time", "7:05"},
       "create_record",
       Json{{"name", "体重"}, {"value", "68.5"}, {"unit", "kg"}, {"date", "2026-04-01"}, {"time", "7:05"}}},
      {{"records", "add", "--name", "体重", "--value", "abc"}, "create_record", Json{{"name", "体重"}, {"value", "abc"}}},
      {{"records", "add", "--name", "体重"}, "", Json("<no request>"), "添加记录需要 --name 和 --value"},
      {{"records", "add", "--star"}, "", Json("<no request>"), "未知选项: --star"},
      {{"records", "delete", "12"}, "delete_record", Json{{"record_id", "12"}}},
      {{"records", "delete"}, "", Json("<no request>"), "参数不足。用法: tavuri-cli records delete <id>"},
      {{"records", "delete-all", "体重"}, "delete_records_by_name", Json{{"name", "体重"}}},
      {{"records", "delete-all"}, "", Json("<no request>"), "参数不足。用法: tavuri-cli records delete-all <名称>"},
      {{"records", "remove", "1"}, "", Json("<no request>"), "未知 records 子命令: remove"},
  };
  for (const Case& c : cases) {
    const CliRun r = run(c.words);
    SCOPED_TRACE(c.words.join(' ').toStdString());
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.params, c.params) << r.params.dump();
    EXPECT_EQ(r.err, c.error.isEmpty() ? QString() : "错误: " + c.error + "\n");
    EXPECT_EQ(r.status, c.error.isEmpty() ? 0 : 1);
  }
  EXPECT_TRUE(run({"records"}).out.startsWith("用法: tavuri-cli records <子命令> [参数...]\n"));
  EXPECT_TRUE(run({"notes", "help"}).out.startsWith("用法: tavuri-cli notes <子命令> [参数...]\n"));
}

TEST(Cli, NoteAndRecordPrinting) {
  struct Case {
    const char* name;
    Json reply;
    const char* out;
  };
  const Case cases[] = {
      {"notes", Json{{"notes", Json::array({Json{{"id", 12}, {"title", "采购"}, {"star", true}, {"tag", "家"}, {"date", "2026-03-12"}},
                                            Json{{"id", 13}, {"title", ""}}})}},
       "  [12] 采购 ⭐  #家  2026-03-12\n  [13] 无标题\n\n共 2 条便签\n"},
      {"no notes", Json{{"notes", Json::array()}}, "暂无便签。\n"},
      {"records", Json{{"records", Json::array({Json{{"name", "体重"}, {"latest_value", "68.5"}, {"unit", "kg"},
                                                     {"latest_date", "2026-04-01"}, {"history_count", 3}},
                                                Json{{"name", "大数"}, {"latest_value", 1000000}},
                                                Json{{"unit", "次"}}})}},
       "  体重: 68.5kg  (2026-04-01)  [3条记录]\n  大数: 1e+06\n  ?: <nil>次\n\n共 3 个追踪项\n"},
      {"no records", Json{{"records", nullptr}}, "暂无追踪记录。\n"},
      {"entries", Json{{"name", "体重"}, {"unit", "kg"}, {"is_check_in", false},
                       {"entries", Json::array({Json{{"value", "68.5"}, {"unit", "kg"}, {"date", "2026-04-01"},
                                                     {"time", "07:30"}, {"desc", "早饭前"}, {"id", 42}},
                                                Json{{"value", "69"}, {"id", 7}}})}},
       "追踪项: 体重\n  2026-04-01 07:30  68.5kg  (早饭前)  [42]\n  ?  69kg  [7]\n\n共 2 条记录\n"},
      {"no entries", Json{{"name", "游泳"}, {"entries", Json::array()}}, "追踪项: 游泳\n  暂无记录。\n"},
  };
  for (const Case& c : cases) {
    const CliRun r = run({"records", "list"}, c.reply);
    EXPECT_EQ(r.out.toStdString(), std::string(c.out)) << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

TEST(Cli, LocalCommandsNeedNoApp) {
  const CliRun days = run({"calendar", "days-between", "2026-01-01", "2026-12-31"}, std::nullopt);
  EXPECT_EQ(days.status, 0);
  EXPECT_EQ(days.method, "");
  EXPECT_EQ(days.out, "  days: 364\n  abs_days: 364\n  desc: 从 2026-01-01 到 2026-12-31 共 364 天\n");
  const CliRun back = run({"--json", "calendar", "days-between", "2026-12-31", "2026-01-01"}, std::nullopt);
  EXPECT_EQ(back.out, "{\n  \"abs_days\": 364,\n  \"days\": -364,\n  \"desc\": \"从 2026-12-31 到 2026-01-01 共 364 天\",\n  \"success\": true\n}\n");
  // Exact over any span: no saturation past a few centuries.
  EXPECT_TRUE(run({"calendar", "days-between", "0001-01-01", "9999-12-31"}).out.contains("abs_days: 3652058\n"));
  for (const char* bad : {"2026-02-30", "2026-4-1", "x"})
    EXPECT_EQ(run({"calendar", "days-between", "2026-01-01", bad}).err, "错误: 日期格式不正确，需要 YYYY-MM-DD\n");
  EXPECT_EQ(run({"calendar", "days-between", "2026-01-01"}).err,
            "错误: 参数不足。用法: tavuri-cli calendar days-between <date1> <date2>\n");
  const CliRun priorities = run({"todos", "priorities"}, std::nullopt);
  EXPECT_EQ(priorities.out, "  [0] 无优先级\n  [1] 低优先级\n  [2] 中优先级\n  [3] 高优先级\n");
  const CliRun now = run({"--json", "calendar", "now", "ignored"}, std::nullopt);
  EXPECT_TRUE(now.out.contains("\"weekday\": \"星期")) << now.out.toStdString();
  EXPECT_TRUE(now.out.contains("\"iso\": \"2026-03-")) << now.out.toStdString();
}

TEST(Cli, TransportFailures) {
  const CliRun missing = run({"events", "list"}, std::nullopt, /*noSocket=*/true);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "错误: 未找到Oruvelia IPC 通道。请确认 App 已启动，并在设置中启用 CLI 或 MCP。\n");
  EXPECT_EQ(missing.out, "");
  const CliRun refused = run({"events", "list"}, std::nullopt);
  EXPECT_EQ(refused.err,
            "错误: 无法连接到Oruvelia: dial unix /run/x.sock: connect: Connection refused\n请确认 App 已启动，并在设置中启用 CLI 或 MCP。\n");
  const CliRun json = run({"events", "list", "--json"}, std::nullopt, true);
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out,
            "{\n  \"error\": \"未找到Oruvelia IPC 通道。请确认 App 已启动，并在设置中启用 CLI 或 MCP。\",\n  \"success\": false\n}\n");
}

// Printer goldens: one reply of each kind and how text mode shows it.
TEST(Cli, PrinterGoldens) {
  struct Case {
    const char* name;
    Json reply;
    const char* out;
    const char* err = "";
    int status = 0;
  };
  const Json event{{"id", "3f2a9c1e-8b7d-4e5f-9a0b-1c2d3e4f5a6b"}, {"title", "评审"}, {"start", "2026-04-10T14:00:00.000"},
                   {"end", "2026-04-10T15:00:00.000"}, {"allDay", false}, {"location", "3号会议室"},
                   {"recurrence_desc", "每周五"}};
  const Case cases[] = {
      {"events", Json{{"events", Json::array({event, Json{{"title", ""}, {"start", "2026-04-11"}, {"allDay", true},
                                                          {"special_type", "birthday"}}, 5})}},
       "  [3f2a9c1e] 评审  2026-04-10T14:00 → 2026-04-10T15:00  📍3号会议室  🔄每周五\n"
       "  [?] 无标题  2026-04-11 (全天)  ⭐birthday\n"
       "  [?] 无标题\n\n共 3 个日程\n"},
      {"no events", Json{{"events", nullptr}, {"todos", Json::array({1})}}, "暂无日程。\n"},
      {"event", Json{{"event", Json{{"title", "a<b&c"}, {"n", 1.5}, {"k", Json::object()}}}},
       "{\n  \"k\": {},\n  \"n\": 1.5,\n  \"title\": \"a<b&c\"\n}\n"},
      {"todos", Json{{"todos", Json::array({Json{{"id", "t-1"}, {"title", "写周报"}, {"priority", 7}, {"star", true},
                                                  {"isCompleted", true}, {"start", "2026-04-10T18:00:00.000"},
                                                  {"checklist", Json::array({Json{{"isCompleted", true}}, Json::object(), 3})}},
                                             Json{{"id", "t-2"}, {"title", "b"}, {"priority", -1}, {"checklist", Json::array()}},
                                             Json{{"id", "t-3"}, {"title", "c"}, {"priority", "2"}}})}},
       "  ✅ 高 [t-1] 写周报 ⭐  2026-04-10T18:00  [1/3]\n  ⬜ 无 [t-2] b\n  ⬜ 中 [t-3] c\n\n共 3 个待办\n"},
      {"no todos", Json{{"todos", Json::array()}}, "暂无待办。\n"},
      {"lists", Json{{"success", true}, {"lists", Json::array({Json{{"id", "inbox"}, {"name", "收集箱"}}, Json{{"id", "l2"}, {"name", "工作"}, {"count", 4}},
                                                                Json{{"id", "l3"}, {"title", "旅行"}, {"count", 2}}, Json{{"id", "l4"}}})}},
       "  [inbox] 收集箱  (0 个待办)\n  [l2] 工作  (4 个待办)\n  [l3] 旅行  (2 个待办)\n  [l4] ?  (0 个待办)\n"},
      {"tags", Json{{"tags", Json::array({Json{{"id", "g1"}, {"name", "家"}, {"color", 4283215696.0}}, Json{{"name", "读书"}}})}},
       "  [g1] 家  4.283215696e+09\n  [?] 读书  \n"},
      {"lunar", Json{{"success", true}, {"lunar", Json{{"month", -6}}}}, "{\n  \"lunar\": {\n    \"month\": -6\n  },\n  \"success\": true\n}\n"},
      {"generic", Json{{"success", true}, {"count", 3}, {"big", 1000000}, {"small", 0.00005}, {"half", 68.5},
                       {"list", Json::array({Json{{"b", 1}, {"a", "x"}}, nullptr})}},
       "  count: 3\n  big: 1e+06\n  small: 5e-05\n  half: 68.5\n  list: [map[a:x b:1] <nil>]\n"},
      {"only success", Json{{"success", true}}, "操作成功。\n"},
      {"no layout", Json{{"value", 21}}, "{\n  \"value\": 21\n}\n"},
      {"failure", Json{{"success", false}}, "", "错误: 操作失败\n", 1},
      {"error wins", Json{{"success", true}, {"error", "坏了"}}, "", "错误: 坏了\n", 1},
      {"success text", Json{{"success", "1"}, {"x", "y"}}, "{\n  \"success\": \"1\",\n  \"x\": \"y\"\n}\n"},
      {"success other text", Json{{"success", "yes"}}, "", "错误: 操作失败\n", 1},
  };
  for (const Case& c : cases) {
    const CliRun r = run({"events", "list"}, c.reply);
    EXPECT_EQ(r.out.toStdString(), std::string(c.out)) << c.name;
    EXPECT_EQ(r.err.toStdString(), std::string(c.err)) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
  // JSON mode prints the reply as it came and fails with it.
  const CliRun json = run({"--json", "events", "list"}, Json{{"success", false}, {"error", "x"}});
  EXPECT_EQ(json.out, "{\n  \"error\": \"x\",\n  \"success\": false\n}\n");
  EXPECT_EQ(json.status, 1);
}

// A list of events is printed as it is read, without a tree of the reply:
// for every reply text it prints what the general printer prints, and
// shapes it does not know go the general way.
TEST(Cli, EventListsPrintedAsReadMatchTheGeneralPrinter) {
  struct Case {
    const char* name;
    std::string reply;
    bool streamed;  // printed as read
  };
  const Case cases[] = {
      {"month", R"({"events":[{"id":"e1__2026-04-10T14:00:00.000","title":"评审","start":"2026-04-10T14:00:00.000",)"
                R"("end":"2026-04-10T15:00:00.000","allDay":false,"location":"3号会议室","description":"带\"材料\"",)"
                R"("recurrence_desc":"每周五","reminder_desc":"提前15分钟"},)"
                R"({"id":"b","title":"生日","start":"2026-04-11T00:00:00.000","end":null,"allDay":true,)"
                R"("special_type":"birthday","origin_year":1990,"is_lunar":true,"n":-1.5e3}]})",
       true},
      {"empty", R"({"events":[]})", true},
      {"sparse", R"({"events":[{},{"title":null,"id":null,"start":"2026-04-11"},{"end":"2026-04-11T10:00:00.000"}]})", true},
      {"cut inside a character", R"({"events":[{"id":"x","start":"2026年04月10日 14:00:00.000","end":"2026-04-10T15:00:00+08:00 星期五"}]})",
       true},
      {"short non-ASCII", R"({"events":[{"id":"x","start":"四月十日"}]})", true},
      {"a member twice", R"({"events":[{"id":"x","title":"old","title":"new","allDay":true,"allDay":false}]})", true},
      {"escapes", R"({"events":[{"id":"a\u0062c","title":"line\nbreak \ud83d\ude00","location":"\/"}]})", true},
      {"blanks", " {\n \"events\" : [ { \"id\" : \"x\" } ] }\n ", true},
      {"more members", R"({"success":true,"events":[{"id":"x"}]})", false},
      {"error", R"({"events":[{"id":"x"}],"error":"坏了"})", false},
      {"null list", R"({"events":null})", false},
      {"number id", R"({"events":[{"id":12,"title":"t"}]})", false},
      {"text flag", R"({"events":[{"id":"x","allDay":"true"}]})", false},
      {"nested", R"({"events":[{"id":"x","reminders":[{"m":15}]}]})", false},
      {"not an object", R"({"events":[{"id":"x"},5]})", false},
      {"two lists", R"({"events":[],"events":[{"id":"x"}]})", false},
      {"malformed", R"({"events":[{"id":"x"})", false},
      {"bad UTF-8", "{\"events\":[{\"id\":\"\xff\"}]}", false},
  };
  for (const Case& c : cases) {
    const QByteArray bytes = QByteArray::fromStdString(c.reply);
    EXPECT_EQ(cli::eventListText(bytes).has_value(), c.streamed) << c.name;
    cli::Cli tool;
    tool.transport = [&](const QString&, const Json&, cli::Cli::CallError&) -> std::optional<QByteArray> { return bytes; };
    const int status = tool.run({"events", "list"});
    // The general printer over the same reply.
    cli::Cli general;
    cli::Cli::CallError error;
    int expectedStatus = 0;
    if (const std::optional<Json> reply = cli::Cli::parseReply(bytes, error)) {
      try {
        general.output(*reply);
      } catch (const cli::Exit& exit) {
        expectedStatus = exit.status;
      }
      EXPECT_EQ(tool.err.toStdString(), general.err.toStdString()) << c.name;
    } else {
      expectedStatus = 1;
      EXPECT_TRUE(QString::fromUtf8(tool.err).startsWith(QStringLiteral("错误: 无法连接到Oruvelia: 响应解析失败: "))) << c.name;
    }
    EXPECT_EQ(tool.out.toStdString(), general.out.toStdString()) << c.name;
    EXPECT_EQ(status, expectedStatus) << c.name;
  }
  EXPECT_EQ(cli::eventListText(R"({"events":[{"id":"x","title":"t","start":"2026-04-10T14:00:00.000"}]})").value_or("none"),
            QByteArray("  [x] t  2026-04-10T14:00\n\n共 1 个日程\n"));
}

}  // namespace

// A peer at the socket that answers without end: the tool stops reading at the
// app's own bound and says so, instead of reading on to gigabytes.
TEST(Cli, AReplyWithoutEndIsRefusedAtTheBound) {
  QTemporaryDir dir;
  const QString path = dir.filePath("endless.sock");
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  std::atomic<qint64> sent{0};
  std::thread peer([server, &sent] {
    const int client = ::accept(server, nullptr, nullptr);
    if (client < 0) return;
    const QByteArray chunk(1 << 16, ' ');
    ::send(client, "{\"events\":[\"", 12, MSG_NOSIGNAL);
    // Bounded all the same: four times the bound, or until the tool hangs up.
    while (sent < 4 * kAutomationMaxMessageBytes) {
      const ssize_t n = ::send(client, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    ::close(client);
  });
  qputenv("TAVURI_SOCKET", path.toUtf8());
  cli::Cli::CallError error;
  const std::optional<QByteArray> reply = cli::Cli::ipcCall(QStringLiteral("list_events"), Json::object(), error);
  qunsetenv("TAVURI_SOCKET");
  peer.join();
  ::close(server);
  EXPECT_FALSE(reply.has_value());
  EXPECT_EQ(error.text, QStringLiteral("read: reply larger than %1 bytes").arg(kAutomationMaxMessageBytes));
  EXPECT_LT(sent.load(), 4 * kAutomationMaxMessageBytes) << "the tool hung up at the bound";
}
