// The timetable methods over the automation server's real socket.

#include "automation/server_fixture.h"
#include "wiring/course_install.h"
#include "course/course_manager.h"

#include <gtest/gtest.h>

namespace {

using server_test::ServerFixture;

TEST(CourseServerSocket, TimetableMethodsAnswerOverTheSocket) {
  ServerFixture f;
  ASSERT_EQ(f.server().state(), LocalAutomationServer::State::running) << f.server().lastError().toStdString();
  installCourses(*f.engine);
  // Without params the command set sees an empty object.
  EXPECT_EQ(f.send(R"({"method":"list_timetables"})"), QByteArray(R"({"success":true,"timetables":[]})"));
  EXPECT_EQ(f.send(R"({"method":"list_timetables","params":{"x":1}})"),
            QByteArray(R"({"success":false,"error":"FormatException: 不支持的课程参数：x"})"));
  EXPECT_EQ(f.send(R"({"method":"get_timetable"})"),
            QByteArray(R"({"success":false,"error":"FormatException: 必须提供查询返回的 timetable_uuid"})"));
  const auto created = json::parse(f.send(
      R"({"method":"create_timetable","params":{"name":"秋季","term_start":"2026-09-07","term_end":"2027-01-24","total_weeks":20}})"));
  ASSERT_TRUE(created);
  ASSERT_EQ((*created)["success"], true) << created->dump();
  EXPECT_EQ(f.engine->get<CourseManager>().timetables().size(), 1);
  const auto listed = json::parse(f.send(R"({"method":"list_timetables","params":{}})"));
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["timetables"][0]["uuid"], (*created)["timetable"]["uuid"]);
  // Other methods are still the dispatcher's own.
  EXPECT_EQ(f.send(R"({"method":"nope"})"), QByteArray(R"({"success":false,"error":"Unknown method"})"));
}

}  // namespace
