// The timetable as the wiring installs it: a new work-day table reaches the
// lessons of courses that skip holidays.

#include "wiring/course_install.h"

#include "calendar/calendar_manager.h"
#include "course/course_manager.h"
#include "course/course_test_support.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

namespace {

// Monday lessons of a course that skips holidays, before and after a table that
// makes Monday 8 September 2025 a rest day.
QList<QDate> mondayLessons(CourseManager& courses) {
  QList<QDate> days;
  for (const auto& o : courses.occurrences(QDate(2025, 9, 1), QDate(2025, 9, 14), QStringLiteral("t1")))
    days << o.date;
  return days;
}

// The table used to change with nobody telling the timetable: its listeners
// (the tab's lesson cache, the calendar's lessons) kept the old lessons.
TEST(CourseInstall, ANewWorkDayTableRefreshesTheTimetable) {
  CourseWorld w;
  installCourses(*w.engine);
  w.load();
  w.saveTerm(sampleTerm());
  CourseEntity c = sampleCourse(QStringLiteral("c1"));
  c.skipHolidays = true;
  w.saveCourse(c);
  auto& courses = w.manager();
  ASSERT_EQ(mondayLessons(courses), (QList<QDate>{QDate(2025, 9, 1), QDate(2025, 9, 8)}));
  const qint64 revision = courses.revision();
  w.journal->lines.clear();

  auto& calendar = w.engine->get<CalendarManager>();
  ASSERT_TRUE(calendar.applyWorkStateSnapshot(
      Json{{"version", "99999999999"}, {"data", Json::array({Json{{"date", "20250908"}, {"state", "休"}}})}}));
  EXPECT_GT(courses.revision(), revision);
  EXPECT_TRUE(w.journal->lines.contains(QStringLiteral("changed")));
  EXPECT_EQ(mondayLessons(courses), QList<QDate>{QDate(2025, 9, 1)});
}

}  // namespace
