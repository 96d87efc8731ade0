#include "course/course_automation.h"

#include "course/course_entity_codec.h"
#include "course/course_test_support.h"

namespace {

// A loaded manager with one selected term (2025-09-01, 16 weeks) and one course every Monday, periods 1–2.
struct AutomationWorld : CourseWorld {
  AutomationWorld() {
    load();
    saveTerm(sampleTerm());
    saveCourse(sampleCourse("c1", "t1", 1, 16, "高等数学"));
  }
  // The reply, or {"error": text} for a refusal.
  Json run(const QString& method, const Json& params = Json::object(), bool validateOnly = false) {
    std::optional<Json> result;
    CourseAutomation(manager()).execute(method, params, validateOnly,
                                        [&](std::optional<Json> reply, const CourseAutomation::Failure& failure) {
                                          result = reply ? *reply : Json{{"error", failure.text()}};
                                        });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(Json());
  }
  QString error(const QString& method, const char* params, bool validateOnly = false) {
    const Json r = run(method, Json::parse(params), validateOnly);
    return r.contains("error") ? QString::fromStdString(r["error"].get<std::string>()) : QStringLiteral("<ok>");
  }
};

const QString F = QStringLiteral("FormatException: ");

TEST(CourseAutomation, Refusals) {
  AutomationWorld w;
  const struct {
    const char* method;
    const char* params;
    QString expected;
  } cases[] = {
      {"drop_tables", "{}", F + "不支持的课程操作：drop_tables"},
      {"list_timetables", R"({"x":1})", F + "不支持的课程参数：x"},
      {"get_course", R"({"foo":1,"course_uuid":"c1","bar":2})", F + "不支持的课程参数：foo、bar"},
      {"get_course", R"({"course_uuid":"c1","timetable_uuid":"t1"})", F + "不支持的课程参数：timetable_uuid"},
      {"create_timetable", R"({"name":"a","total_weeks":20.0})", F + "total_weeks 必须为整数"},
      {"create_timetable", R"({"name":"a","total_weeks":"20"})", F + "total_weeks 必须为整数"},
      {"create_timetable", R"({"name":"a","total_weeks":null})", F + "total_weeks 必须为整数"},
      {"update_timetable", R"({"timetable_uuid":"t1","enabled":"true"})", F + "enabled 必须为布尔值"},
      {"update_timetable", R"({"timetable_uuid":"t1","enabled":null})", F + "enabled 必须为布尔值"},
      {"create_timetable", R"({"total_weeks":20,"term_start":"2025-09-01","term_end":"2026-01-18"})",
       F + "创建学期需要名称和总周数"},
      {"create_timetable", R"({"name":"","total_weeks":20,"term_start":"2025-09-01","term_end":"2026-01-18"})",
       F + "课程表名称不能为空"},
      {"create_timetable", R"({"name":"a","total_weeks":20,"term_start":"2025-2-3","term_end":"2026-01-18"})",
       F + "term_start 必须为有效的 YYYY-MM-DD 日期"},
      {"create_timetable", R"({"name":"a","total_weeks":20,"term_start":"2025-02-30","term_end":"2026-01-18"})",
       F + "term_start 必须为有效的 YYYY-MM-DD 日期"},
      {"create_timetable", R"({"name":"a","total_weeks":20,"term_start":"2025-13-01","term_end":"2026-01-18"})",
       F + "term_start 必须为有效的 YYYY-MM-DD 日期"},
      {"create_timetable", R"({"name":"a","total_weeks":2,"term_start":"2025-09-01","term_end":"2025-10-18"})",
       F + "请检查学期起止日期、周数（1–60）和每周起始日"},
      {"create_timetable", R"({"name":"a","total_weeks":2,"term_start":"2025-09-01","term_end":"2025-09-14","periods":[]})",
       F + "节次必须从 1 连续编号，数量为 1–30"},
      {"create_timetable",
       R"({"name":"a","total_weeks":2,"term_start":"2025-09-01","term_end":"2025-09-14","timezone":"Mars/Base"})",
       F + "请使用有效的 IANA 时区名称，例如 Asia/Shanghai"},
      {"create_timetable",
       R"({"name":"a","total_weeks":2,"term_start":"2025-09-01","term_end":"2025-09-14","reminder_minutes_before":"5"})",
       F + "无效的学期提醒设置"},
      {"get_timetable", R"({"timetable_uuid":""})", F + "必须提供查询返回的 timetable_uuid"},
      {"get_timetable", R"({"timetable_uuid":"  "})", F + "未找到课程表，请先选择或创建学期"},
      {"delete_timetable", "{}", F + "删除课程表必须指定 timetable_uuid"},
      {"list_course_occurrences", R"({"start":"2025-09-01","end":"2026-09-03"})", F + "查询范围必须为 0–366 天"},
      {"list_course_occurrences", R"({"start":"2025-09-02","end":"2025-09-01"})", F + "查询范围必须为 0–366 天"},
      {"create_course", R"({"name":"x"})", F + "meetings 必须是上课规则数组"},
      {"create_course", R"({"name":"x","meetings":[{"weekday":1,"week_mask":"111"}]})",
       F + "上课规则无效：请检查星期、节次、规则 ID 和与学期周数一致的 0/1 周次串"},
      {"create_course", R"({"name":"x","meetings":[{"weekday":1,"week_mask":"0000000000000000"}]})",
       F + "上课规则无效：请检查星期、节次、规则 ID 和与学期周数一致的 0/1 周次串"},
      {"create_course",
       R"({"name":"x","meetings":[{"uuid":"a","week_mask":"1111111111111111"},{"uuid":"a","week_mask":"1111111111111111"}]})",
       F + "上课规则无效：请检查星期、节次、规则 ID 和与学期周数一致的 0/1 周次串"},
      {"create_course", R"({"name":"x","reminders_minutes_before":[10,"5"],"meetings":[]})", F + "提醒必须是整数分钟数组"},
      {"create_course", R"({"name":"x","reminders_minutes_before":[10081],"meetings":[{"week_mask":"1111111111111111"}]})",
       F + "提醒提前分钟数必须为 0–10080"},
      {"create_course", R"({"name":" ","meetings":[{"week_mask":"1111111111111111"}]})", F + "课程名称和上课规则不能为空"},
      {"update_course", R"({"course_uuid":"c1","timetable_uuid":"other"})", F + "课程不属于指定课程表"},
      {"get_course", R"({"course_uuid":"nope"})", F + "课程不存在，请先查询课程并使用返回的 course_uuid"},
      {"delete_course_exception", R"({"exception_uuid":"c1"})", F + "未找到调课/停课记录，请先查询"},
      {"adjust_course_occurrence", R"({"occurrence_key":"c1:c1-m:2025-09-02","scope":"occurrence","action":"cancel"})",
       F + "上课实例不存在，请先查询课表并使用 occurrence_key"},
      {"adjust_course_occurrence", R"({"occurrence_key":"c1:c1-m:2025-09-01","scope":"Occurrence","action":"cancel"})",
       F + "必须明确 scope（occurrence/future/wholeCourse）和 action（cancel/reschedule/override）"},
      {"adjust_course_occurrence", R"({"occurrence_key":"c1:c1-m:2025-09-01","scope":"occurrence","action":"reschedule"})",
       F + "调课必须指定 target_date"},
      {"adjust_course_occurrence",
       R"({"occurrence_key":"c1:c1-m:2025-09-01","scope":"occurrence","action":"override","target_end_period":11})",
       F + "目标日期或节次超出学期范围"},
      {"adjust_course_occurrence",
       R"({"occurrence_key":"c1:c1-m:2025-09-01","scope":"occurrence","action":"cancel","target_date":"2026-09-01"})",
       F + "目标日期或节次超出学期范围"},
  };
  const qint64 revision = w.manager().revision();
  for (const auto& c : cases) EXPECT_EQ(w.error(c.method, c.params), c.expected) << c.method << " " << c.params;
  EXPECT_EQ(w.manager().revision(), revision);  // after a refusal nothing has changed
  EXPECT_EQ(w.error("create_timetable", R"({"name":"a","total_weeks":2,"term_start":"2024-02-29","term_end":"2024-03-10"})"),
            "<ok>");
  EXPECT_EQ(w.error("list_course_occurrences", R"({"start":"2025-09-01","end":"2026-09-02"})"), "<ok>");
}

TEST(CourseAutomation, NoTimetableSelected) {
  CourseWorld w;
  w.load();
  std::optional<Json> reply;
  CourseAutomation(w.manager()).execute("delete_timetable", Json::object(), false,
                                        [&](std::optional<Json>, const CourseAutomation::Failure& f) {
                                          reply = Json(f.text());
                                        });
  ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(*reply, Json(QString(F + "未找到课程表，请先选择或创建学期")));
}

TEST(CourseAutomation, ValidateOnlyWritesNothing) {
  AutomationWorld w;
  const qint64 revision = w.manager().revision();
  const auto before = w.stored();
  const char* meetings = R"({"name":"物理","meetings":[{"weekday":2,"start_period":3,"end_period":4,"week_mask":"1111111111111111"}]})";
  const Json preview = w.run("create_course", Json::parse(meetings), true);
  ASSERT_TRUE(preview.value("success", false)) << preview.dump();
  EXPECT_EQ(w.stored(), before);
  EXPECT_EQ(w.manager().revision(), revision);
  const Json real = w.run("create_course", Json::parse(meetings));
  EXPECT_NE(real["course"]["uuid"], preview["course"]["uuid"]);
  EXPECT_EQ(real["course"]["skip_holidays"], true);
  EXPECT_EQ(real["course"]["meetings"][0]["uuid"].get<std::string>().size(), 36u);

  const Json counts = w.run("delete_timetable", Json{{"timetable_uuid", "t1"}}, true);
  EXPECT_EQ(counts["deleted_course_count"], 2);
  EXPECT_EQ(counts["deleted_exception_count"], 0);
  EXPECT_EQ(w.manager().coursesFor("t1").size(), 2);
}

TEST(CourseAutomation, RepliesOfTheReadAndWriteMethods) {
  AutomationWorld w;
  const Json listed = w.run("list_timetables");
  ASSERT_EQ(listed["timetables"].size(), 1u);
  EXPECT_EQ(listed.begin().key(), "success");
  EXPECT_EQ(listed["timetables"][0]["term_end"], "2025-12-21");

  // Created without term dates' time parts; the store recomputes the end.
  const Json created = w.run("create_timetable", Json::parse(R"({"name":"春季","term_start":"2026-02-23",
      "term_end":"2026-06-28","total_weeks":18,"timezone":"Europe/Berlin"})"));
  ASSERT_TRUE(created.value("success", false)) << created.dump();
  EXPECT_EQ(created["timetable"]["periods"].size(), 10u);
  EXPECT_EQ(created["timetable"]["term_end"], "2026-06-28");
  const std::string spring = created["timetable"]["uuid"];

  // An update without term_end keeps the stored one and passes the checks.
  const Json renamed = w.run("update_timetable", Json{{"timetable_uuid", spring}, {"name", "春季学期"}});
  EXPECT_EQ(renamed["timetable"]["name"], "春季学期") << renamed.dump();

  // Courses: keyword over name and teacher, ignoring case.
  w.run("create_course", Json::parse(R"({"timetable_uuid":"t1","name":"English","teacher":"Smith","color_argb":"#336699",
      "meetings":[{"weekday":3,"start_period":1,"end_period":1,"week_mask":"1111111111111111"}]})"));
  const Json found = w.run("list_courses", Json{{"keyword", "smi"}});
  ASSERT_EQ(found["courses"].size(), 1u);
  EXPECT_EQ(found["courses"][0]["color_argb"], "FF336699");
  const std::string english = found["courses"][0]["uuid"];
  const Json updated = w.run("update_course", Json{{"course_uuid", english}, {"reminders_minutes_before", nullptr}});
  EXPECT_EQ(updated["course"]["reminders_minutes_before"], Json::array());
  EXPECT_EQ(updated["course"]["skip_holidays"], true);

  // Lessons of one week in the term's zone, then a reschedule.
  const Json week = w.run("list_course_occurrences", Json{{"start", "2025-09-01"}});
  EXPECT_EQ(week["end"], "2025-09-07");
  ASSERT_EQ(week["occurrences"].size(), 2u) << week.dump();
  const Json& monday = week["occurrences"][0];
  EXPECT_EQ(monday["occurrence_key"], "c1:c1-m:2025-09-01");
  EXPECT_EQ(monday["start"], "2025-09-01T08:00:00.000+0800");
  EXPECT_EQ(monday["week"], 1);
  const Json params{{"occurrence_key", "c1:c1-m:2025-09-01"}, {"scope", "occurrence"}, {"action", "reschedule"},
                    {"target_date", "2025-09-02"}, {"reason", "运动会"}};
  const Json adjusted = w.run("adjust_course_occurrence", params);
  EXPECT_EQ(adjusted["adjustment"], params);
  EXPECT_EQ(adjusted["occurrence"]["date"], "2025-09-01");
  const Json exceptions = w.run("list_course_exceptions", Json{{"course_uuid", "c1"}});
  ASSERT_EQ(exceptions["exceptions"].size(), 1u);
  EXPECT_EQ(exceptions["exceptions"][0]["name"], "高等数学");
  const Json moved = w.run("list_course_occurrences", Json{{"start", "2025-09-02"}, {"end", "2025-09-02"}, {"keyword", "数学"}});
  ASSERT_EQ(moved["occurrences"].size(), 1u);
  EXPECT_EQ(moved["occurrences"][0]["original_date"], "2025-09-01");
  EXPECT_EQ(moved["occurrences"][0]["adjusted"], true);
  const std::string exceptionId = exceptions["exceptions"][0]["uuid"];
  EXPECT_TRUE(w.run("delete_course_exception", Json{{"exception_uuid", exceptionId}}).value("success", false));
  EXPECT_TRUE(w.manager().exceptionsFor("t1").isEmpty());

  const Json snapshot = CourseAutomation(w.manager()).snapshot();
  EXPECT_EQ(snapshot["timetables"].size(), 2u);
  EXPECT_EQ(snapshot["courses"].size(), 2u);
}

}  // namespace
