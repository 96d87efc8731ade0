#include "course/course_widget_snapshot.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 kSnapshotNowMs = 1'757'000'000'000;

TimetableEntity snapshotTerm() {
  TimetableEntity t;
  t.uuid = "t1";
  t.name = "秋季";
  t.termStart = QDate(2025, 9, 3);
  t.totalWeeks = 2;
  t.termEnd = t.lastTeachingDay();
  t.timezone = "Asia/Shanghai";
  return t;
}

CourseEntity snapshotCourse(const QString& id, const QString& name, int weekday, int period) {
  CourseEntity c;
  c.uuid = id;
  c.timetableUuid = "t1";
  c.name = name;
  c.colorArgb = "336699";
  c.meetings = {CourseMeetingRule{id + "-m", weekday, period, period, "11", "B1"}};
  return c;
}

TEST(CourseWidgetSnapshot, WithoutATermOnlySixKeys) {
  const Json s = buildCourseWidgetSnapshot({}, std::nullopt, kSnapshotNowMs, 3, 2);
  EXPECT_EQ(s, (Json{{"schema_version", 1}, {"generated_at_ms", kSnapshotNowMs}, {"has_timetable", false},
                     {"course_count", 0}, {"active_course_count", 0}, {"lessons", Json::array()}}));
}

TEST(CourseWidgetSnapshot, LessonsOfATerm) {
  auto t = snapshotTerm();
  t.periods[1] = CoursePeriod{2, "第2节", "", ""};  // untimed
  t.periods[2].start = "08:05";
  const CourseOccurrenceEngine engine;
  const QList<CourseEntity> courses = {snapshotCourse("z", "Zebra", 3, 3), snapshotCourse("a", "apple", 3, 3),
                                       snapshotCourse("u", "untimed", 3, 2)};
  auto lessons = engine.calculate(courses, {}, t.termStart, t.termStart, t);
  ASSERT_EQ(lessons.size(), 3);
  std::reverse(lessons.begin(), lessons.end());
  const Json s = buildCourseWidgetSnapshot(lessons, t, kSnapshotNowMs);
  EXPECT_EQ(s["first_week_start"], "2025-09-01");
  EXPECT_EQ(s["term_end"], "2025-09-14");
  EXPECT_TRUE(s["course_count"].is_null());
  EXPECT_TRUE(s["active_course_count"].is_null());
  ASSERT_EQ(s["lessons"].size(), 3u);
  // Date, start period, then name in code-unit order: the untimed period 2 first, then Zebra before apple.
  EXPECT_EQ(s["lessons"][0]["title"], "untimed");
  EXPECT_EQ(s["lessons"][0]["has_time"], false);
  EXPECT_EQ(s["lessons"][0]["start"], "");
  EXPECT_EQ(s["lessons"][0]["start_ms"], 0);
  EXPECT_EQ(s["lessons"][1]["title"], "Zebra");
  EXPECT_EQ(s["lessons"][1]["start"], "08:05");
  EXPECT_EQ(s["lessons"][1]["start_ms"], DateTime::utc(2025, 9, 3, 0, 5).millisecondsSinceEpoch());
  EXPECT_EQ(s["lessons"][1]["weekday"], 3);
  EXPECT_EQ(s["lessons"][1]["color"], 0xFF336699u);
  EXPECT_EQ(s["lessons"][1]["adjusted"], false);

  // A moved lesson: the new day, the old key, adjusted.
  CourseExceptionEntity e;
  e.uuid = "x";
  e.timetableUuid = "t1";
  e.courseUuid = "a";
  e.meetingUuid = "a-m";
  e.originalDate = QDate(2025, 9, 3);
  e.action = CourseExceptionAction::reschedule;
  e.targetDate = QDate(2025, 9, 5);
  const auto moved = engine.calculate({courses[1]}, {e}, QDate(2025, 9, 5), QDate(2025, 9, 5), t);
  const Json m = buildCourseWidgetSnapshot(moved, t, kSnapshotNowMs, 3, 2);
  ASSERT_EQ(m["lessons"].size(), 1u);
  EXPECT_EQ(m["lessons"][0]["date"], "2025-09-05");
  EXPECT_EQ(m["lessons"][0]["weekday"], 5);
  EXPECT_EQ(m["lessons"][0]["occurrence_key"], "a:a-m:2025-09-03");
  EXPECT_EQ(m["lessons"][0]["adjusted"], true);
  EXPECT_EQ(m["course_count"], 3);
  EXPECT_TRUE(buildCourseWidgetSnapshot({}, t, kSnapshotNowMs)["lessons"].empty());
}

}  // namespace
