// The "timetables" and "courses" command groups: the strict scanner and its refusals.

#include "cli/cli.h"

#include <gtest/gtest.h>

namespace {

QString refusalOf(const QString& group, const QStringList& words) {
  const auto r = cli::courseRequest(group, words);
  return std::holds_alternative<QString>(r) ? std::get<QString>(r) : QString();
}

cli::CourseRequest requestOf(const QString& group, const QStringList& words) {
  const auto r = cli::courseRequest(group, words);
  EXPECT_TRUE(std::holds_alternative<cli::CourseRequest>(r)) << std::get<QString>(r).toStdString();
  return std::holds_alternative<cli::CourseRequest>(r) ? std::get<cli::CourseRequest>(r) : cli::CourseRequest{};
}

TEST(CliCourses, Refusals) {
  const struct {
    const char* group;
    QStringList words;
    const char* message;
  } cases[] = {
      {"timetables", {"occurrences"}, "未知课程命令：timetables occurrences"},
      {"courses", {"List"}, "未知课程命令：courses List"},
      {"courses", {"list", "--data"}, "--data 需要 JSON 对象"},
      {"courses", {"list", "--data", "[1]"}, "--data 必须为 JSON 对象"},
      {"courses", {"list", "--data", "null"}, "--data 必须为 JSON 对象"},
      {"courses", {"list", "--data", "{bad"}, "--data 必须为 JSON 对象"},
      {"courses", {"list", "--keyword"}, "--keyword 缺少参数"},
      {"courses", {"list", "--keyword", "--course", "x"}, "--keyword 缺少参数"},
      {"courses", {"list", "-keyword", "x"}, "未知参数：-keyword"},
      {"courses", {"get", "id", "--help"}, "未知参数：--help"},
      {"courses", {"get", "a", "b"}, "多余的位置参数：b"},
      {"courses", {"get"}, "get 需要查询返回的完整 ID"},
      {"courses", {"list", "word"}, "list 不接受位置参数"},
      {"courses", {"get", "a", "--course", "b"}, "ID 参数不一致"},
      {"courses", {"update", "a", "--data", R"({"course_uuid":"b"})"}, "ID 参数不一致"},
      {"courses", {"update", "a"}, "update 需要 --data JSON 参数"},
      {"courses", {"update", "a", "--data", "{}"}, "update 需要 --data JSON 参数"},
      {"courses", {"create", "--timetable", "t"}, "create 需要 --data JSON 参数"},
      {"courses", {"create", "--timetable", "t", "--data", R"({"timetable_uuid":"t"})"}, "参数重复：timetable_uuid"},
      {"courses", {"adjust", "--data", R"({"scope":"occurrence"})"}, "adjust 需要查询返回的完整 ID"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusalOf(c.group, c.words), QString::fromUtf8(c.message)) << c.words.join(' ').toStdString();
}

TEST(CliCourses, Requests) {
  auto r = requestOf("timetables", {"list"});
  EXPECT_EQ(r.method, "list_timetables");
  EXPECT_EQ(r.params, Json::object());
  r = requestOf("courses", {"get", "c1", "--course", "c1"});
  EXPECT_EQ(r.params, (Json{{"course_uuid", "c1"}}));
  r = requestOf("courses", {"list", "--data", R"({"a":1})", "--data", R"({"b":[true],"a":2})"});
  EXPECT_EQ(r.params, (Json{{"a", 2}, {"b", Json::array({true})}}));
  r = requestOf("courses", {"adjust", "k1", "--data", R"({"scope":"occurrence","target_start_period":3})"});
  EXPECT_EQ(r.method, "adjust_course_occurrence");
  EXPECT_EQ(r.params, (Json{{"scope", "occurrence"}, {"target_start_period", 3}, {"occurrence_key", "k1"}}));
  r = requestOf("courses", {"restore", "x1"});
  EXPECT_EQ(r.method, "delete_course_exception");
  EXPECT_EQ(r.params, (Json{{"exception_uuid", "x1"}}));
  r = requestOf("timetables", {"delete", "t1", "--keyword", "k"});
  EXPECT_EQ(r.params, (Json{{"keyword", "k"}, {"timetable_uuid", "t1"}}));
  r = requestOf("courses", {"occurrences", "", "--start", "2026-09-07"});
  EXPECT_EQ(r.params, (Json{{"start", "2026-09-07"}}));
}

TEST(CliCourses, HelpAndRefusalsThroughTheTool) {
  for (const char* group : {"timetables", "courses"}) {
    cli::Cli tool;
    bool called = false;
    tool.transport = [&](const QString&, const Json&, cli::Cli::CallError&) -> std::optional<QByteArray> {
      called = true;
      return json::dumpBytes(Json{{"success", true}});
    };
    EXPECT_EQ(tool.run({group}), 0);
    EXPECT_TRUE(QString::fromUtf8(tool.out).startsWith("课程表命令（通过运行中的 App 操作，需开启 CLI/MCP）：\n"));
    EXPECT_FALSE(called);
  }
  cli::Cli tool;
  bool called = false;
  tool.transport = [&](const QString&, const Json&, cli::Cli::CallError&) -> std::optional<QByteArray> {
    called = true;
    return json::dumpBytes(Json{{"success", true}});
  };
  EXPECT_EQ(tool.run({"--json", "courses", "get"}), 1);
  EXPECT_FALSE(called);
  const Json reply = json::parse(tool.out).value_or(Json());
  EXPECT_EQ(reply.value("success", true), false);
  EXPECT_EQ(reply.value("error", std::string()), "get 需要查询返回的完整 ID");
}

}  // namespace
