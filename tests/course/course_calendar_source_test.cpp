#include "course/course_calendar_source.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "wiring/course_install.h"
#include "course/course_test_support.h"

namespace {

struct CourseCalendar : ::testing::Test {
  CourseWorld w;
  EventManager& events() { return w.engine->get<EventManager>(); }
  void SetUp() override {
    // The calendars, as the app's start-up wires them: the lessons' category decides their visibility.
    auto& accounts = w.engine->get<CalendarAccountManager>();
    w.engine->get<EventStorePorts>().calendars = std::make_shared<AccountCalendarDirectory>(accounts);
    bool accountsLoaded = false;
    accounts.init([&](const QString&) { accountsLoaded = true; });
    ASSERT_TRUE(waitUntil([&] { return accountsLoaded; }));
    installCourses(*w.engine);
    w.load();
    bool loaded = false;
    events().init(nullptr, {}, [&](const QString&) { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
  }
  QStringList idsIn(const DateTime& start, const DateTime& end) {
    QStringList ids;
    for (const auto& item : events().getEventsInRange(start, end))
      if (item->categoryId == QLatin1String(CourseManager::courseCategoryId)) ids << item->id;
    return ids;
  }
};

TEST_F(CourseCalendar, LessonsOfEveryTermJoinTheRangeQueries) {
  TimetableEntity autumn = sampleTerm("t1");
  autumn.periods[9] = CoursePeriod{10, "晚自习", "", ""};  // untimed
  w.saveTerm(autumn);
  TimetableEntity other = sampleTerm("t2", QDate(2025, 8, 25), 20);
  other.timezone = "Europe/Berlin";
  other.enabled = false;  // not the term switched on: its lessons still show
  w.saveTerm(other);
  w.saveCourse(sampleCourse("c1", "t1", 1));
  CourseEntity berlin = sampleCourse("b1", "t2", 1);
  berlin.meetings[0].startPeriod = berlin.meetings[0].endPeriod = 1;
  w.saveCourse(berlin);
  CourseEntity evening = sampleCourse("e1", "t1", 1);
  evening.meetings[0].startPeriod = evening.meetings[0].endPeriod = 10;
  w.saveCourse(evening);
  // The day of 2025-09-01 in Shanghai, in the device's own clock (whatever the device zone).
  const DateTime dayStart = DateTime::utc(2025, 8, 31, 16).toLocal();
  // Shanghai's 08:00 comes before Berlin's 08:00 (14:00 in Shanghai); the untimed lesson is absent.
  EXPECT_EQ(idsIn(dayStart, dayStart.addHours(24)),
            (QStringList{"course_occurrence:c1:c1-m:2025-09-01", "course_occurrence:b1:b1-m:2025-09-01"}));
  // A lesson that ends exactly when the range starts is included.
  const auto lesson = w.manager().occurrences(QDate(2025, 9, 1), QDate(2025, 9, 1), "t1").first();
  EXPECT_TRUE(idsIn(lesson.end.toLocal(), lesson.end.toLocal().addSeconds(60)).contains("course_occurrence:c1:c1-m:2025-09-01"));

  // The event carries the lesson's texts and an opaque colour.
  const auto items = events().getEventsInRange(dayStart, dayStart.addHours(24));
  const auto it = std::find_if(items.begin(), items.end(), [](const auto& i) { return i->id.contains("c1:c1-m"); });
  ASSERT_NE(it, items.end());
  EXPECT_EQ((*it)->title, "c1");
  EXPECT_EQ((*it)->description, "李老师");
  EXPECT_EQ((*it)->color, 0xFF4C8EE8u);
  EXPECT_FALSE((*it)->allDay);

  // The cache goes when the revision moves: a term kept out of the calendar disappears.
  other.showInCalendar = false;
  w.saveTerm(other);
  EXPECT_EQ(idsIn(dayStart, dayStart.addHours(24)), QStringList{"course_occurrence:c1:c1-m:2025-09-01"});

  // Hiding the course calendar hides every lesson.
  ASSERT_TRUE(w.engine->get<CalendarAccountManager>().setCategoryEnabled(CourseManager::courseCategoryId, false));
  events().queryInputsChanged();
  EXPECT_TRUE(idsIn(dayStart, dayStart.addHours(24)).isEmpty());
}

TEST_F(CourseCalendar, EventIdsAndRescheduledLessons) {
  EXPECT_TRUE(isCourseCalendarEventId("course_occurrence:a:b:2025-09-01"));
  EXPECT_FALSE(isCourseCalendarEventId("event:1"));
  EXPECT_EQ(courseOccurrenceKeyFromEventId("course_occurrence:"), QString());
  EXPECT_FALSE(courseOccurrenceKeyFromEventId("x"));
  w.saveTerm(sampleTerm());
  CourseEntity c = sampleCourse("c1");
  c.notes = "带书";
  w.saveCourse(c);
  const auto lesson = w.manager().occurrences(QDate(2025, 9, 8), QDate(2025, 9, 8), "t1").first();
  bool done = false;
  w.manager().adjustOccurrence({.occurrence = lesson, .targetDate = QDate(2025, 9, 10), .reason = "运动会"},
                               [&](bool, const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  const auto moved = w.manager().occurrenceByKey("c1:c1-m:2025-09-08");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->date, QDate(2025, 9, 10));
  const CalendarEvent event = courseOccurrenceToCalendarEvent(*moved);
  EXPECT_EQ(event.id, "course_occurrence:c1:c1-m:2025-09-08");
  EXPECT_EQ(event.description, "李老师 · 已调课 · 运动会 · 带书");
  // A deleted course's lesson no longer resolves.
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().deleteEntity("c1", d); }), "");
  EXPECT_FALSE(w.manager().occurrenceByKey("c1:c1-m:2025-09-08"));
}

}  // namespace
