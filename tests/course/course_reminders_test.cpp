// Lesson reminders through the real engine: the notification manager reads the
// live timetable, and the course calendar's switch governs every reminder.

#include "accounts/calendar_account_manager.h"
#include "reminders/notifications/notification_manager.h"
#include "wiring/course_install.h"
#include "course/course_test_support.h"

namespace {

TEST(CourseReminders, HidingTheCourseCalendarWithdrawsEveryLessonReminder) {
  CourseWorld w;
  installCourses(*w.engine);
  auto& accounts = w.engine->get<CalendarAccountManager>();
  bool accountsLoaded = false;
  accounts.init([&](const QString&) { accountsLoaded = true; });
  ASSERT_TRUE(waitUntil([&] { return accountsLoaded; }));
  w.load();
  w.saveTerm(sampleTerm());
  CourseEntity c = sampleCourse("c1", "t1", 2);  // Tuesdays, 08:00 Shanghai
  c.remindersMinutesBefore = {10};
  c.skipHolidays = false;
  w.saveCourse(c);
  auto& notifications = w.engine->get<NotificationManager>();
  const DateTime now = DateTime::now(*w.clock);  // Monday 2025-09-01 09:00 Shanghai
  const auto before = notifications.plannedReminders(now);
  ASSERT_FALSE(before.isEmpty());
  EXPECT_EQ(before.first().ownerId, "course_occurrence:c1:c1-m:2025-09-02");
  EXPECT_EQ(before.first().fireTime, DateTime::utc(2025, 9, 1, 23, 50));
  EXPECT_FALSE(w.manager().reminderTimesForCourse(*w.manager().courseByUuid("c1")).isEmpty());

  w.journal->lines.clear();
  ASSERT_TRUE(accounts.setCategoryEnabled(CourseManager::courseCategoryId, false));
  ASSERT_TRUE(waitUntil([&] { return !w.manager().courseCategoryVisible(); }));
  EXPECT_TRUE(notifications.plannedReminders(now).isEmpty());
  // The server hears of a snapshot without any reminder time.
  ASSERT_TRUE(waitUntil([&] { return w.journalOf({"server-report"}).contains("server-report c1=0"); }));

  ASSERT_TRUE(accounts.setCategoryEnabled(CourseManager::courseCategoryId, true));
  ASSERT_TRUE(waitUntil([&] { return w.manager().courseCategoryVisible(); }));
  EXPECT_EQ(notifications.plannedReminders(now).size(), before.size());
}

// A moved lesson keeps the id of its producing day, so its notification opens it.
TEST(CourseReminders, AMovedLessonRemindsUnderItsKey) {
  CourseWorld w;
  installCourses(*w.engine);
  w.load();
  w.saveTerm(sampleTerm());
  CourseEntity c = sampleCourse("c1", "t1", 2);
  c.skipHolidays = false;
  w.saveCourse(c);
  const auto lesson = w.manager().occurrences(QDate(2025, 9, 2), QDate(2025, 9, 2), "t1").first();
  bool done = false;
  w.manager().adjustOccurrence({.occurrence = lesson, .targetDate = QDate(2025, 9, 3)},
                               [&](bool, const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  QStringList ids;
  for (const auto& r : w.engine->get<NotificationManager>().plannedReminders(DateTime::now(*w.clock))) ids << r.ownerId;
  EXPECT_TRUE(ids.contains("course_occurrence:c1:c1-m:2025-09-02")) << ids.join(' ').toStdString();
}

}  // namespace
