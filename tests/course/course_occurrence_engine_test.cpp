#include "course/course_occurrence_engine.h"

#include "time/time_zone_database.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

namespace {

TimetableEntity term(const QString& zone = QStringLiteral("Asia/Shanghai"), int weeks = 5) {
  TimetableEntity t;
  t.uuid = "t1";
  t.name = "学期";
  t.termStart = QDate(2025, 9, 1);  // a Monday
  t.totalWeeks = weeks;
  t.termEnd = t.lastTeachingDay();
  t.timezone = zone;
  return t;
}

CourseEntity course(const QString& id, QList<CourseMeetingRule> rules, const QString& name = {}) {
  CourseEntity c;
  c.uuid = id;
  c.timetableUuid = "t1";
  c.name = name.isEmpty() ? id : name;
  c.meetings = std::move(rules);
  return c;
}

CourseMeetingRule meetingRule(const QString& id, int weekday, int sp = 1, int ep = 2, const QString& mask = "11111") {
  return CourseMeetingRule{id, weekday, sp, ep, mask, {}};
}

CourseExceptionEntity exceptionOf(const QString& id, const QDate& original, CourseExceptionAction action,
                                  std::optional<QDate> target = {}, qint64 updated = 1) {
  CourseExceptionEntity e;
  e.uuid = id;
  e.timetableUuid = "t1";
  e.courseUuid = "c1";
  e.meetingUuid = "m1";
  e.originalDate = original;
  e.action = action;
  e.targetDate = target;
  e.updatedAtMs = updated;
  return e;
}

QStringList keys(const QList<CourseOccurrence>& list) {
  QStringList out;
  for (const auto& o : list) out << o.occurrenceKey() + u'@' + courseDateKey(o.date);
  return out;
}

CourseOccurrenceEngine withWorkStates(QHash<QDate, QString> states) {
  return CourseOccurrenceEngine([states](int y, int m, int d) { return states.value(QDate(y, m, d)); });
}

TEST(CourseOccurrenceEngine, RangesRulesAndMasks) {
  const CourseOccurrenceEngine engine;
  const auto t = term();
  const QDate mon(2025, 9, 1);
  EXPECT_TRUE(engine.calculate({course("c1", {meetingRule("m1", 1)})}, {}, mon.addDays(1), mon, t).isEmpty());
  EXPECT_EQ(keys(engine.calculate({course("c1", {meetingRule("m1", 1)})}, {}, mon, mon, t)),
            QStringList{"c1:m1:2025-09-01@2025-09-01"});
  CourseEntity off = course("c2", {meetingRule("m1", 1)});
  off.enabled = false;
  CourseEntity other = course("c3", {meetingRule("m1", 1)});
  other.timetableUuid = "t2";
  EXPECT_TRUE(engine.calculate({off, other, course("c4", {meetingRule("m0", 0), meetingRule("m8", 8)})}, {}, mon, mon.addDays(60), t)
                  .isEmpty());
  // Mask 101 in a five-week term: weeks 1 and 3; weeks 4 and 5 lie beyond the mask.
  EXPECT_EQ(keys(engine.calculate({course("c1", {meetingRule("m1", 1, 1, 2, "101")})}, {}, mon.addDays(-30), mon.addDays(90), t)),
            (QStringList{"c1:m1:2025-09-01@2025-09-01", "c1:m1:2025-09-15@2025-09-15"}));
}

TEST(CourseOccurrenceEngine, HolidaysAndAdjustedWorkdays) {
  const auto t = term();
  const QDate rest(2025, 9, 1);      // Monday marked a rest day
  const QDate workSat(2025, 9, 6);  // Saturday marked a working day
  const auto engine = withWorkStates({{rest, "休"}, {workSat, "班"}});
  CourseEntity skip = course("c1", {meetingRule("m1", 1), meetingRule("m6", 6)});
  EXPECT_EQ(keys(engine.calculate({skip}, {}, rest, workSat, t)), QStringList{"c1:m6:2025-09-06@2025-09-06"});
  skip.skipHolidays = false;
  EXPECT_EQ(engine.calculate({skip}, {}, rest, workSat, t).size(), 2);
  // An adjusted working Saturday adds no Monday lesson.
  EXPECT_TRUE(engine.calculate({course("c1", {meetingRule("m1", 1)})}, {}, workSat, workSat, t).isEmpty());
}

TEST(CourseOccurrenceEngine, Exceptions) {
  const auto t = term();
  const QDate mon(2025, 9, 8);
  const QDate wed(2025, 9, 10);
  const auto engine = withWorkStates({{mon, "休"}});
  const CourseEntity c = course("c1", {meetingRule("m1", 1)});
  // Cancel removes exactly its lesson.
  EXPECT_EQ(keys(CourseOccurrenceEngine().calculate(
                {c}, {exceptionOf("x", mon, CourseExceptionAction::cancel)}, mon.addDays(-7), mon.addDays(7), t)),
            (QStringList{"c1:m1:2025-09-01@2025-09-01", "c1:m1:2025-09-15@2025-09-15"}));
  // Moved from a rest-day Monday outside the range to Wednesday inside it.
  const auto moved = engine.calculate({c}, {exceptionOf("x", mon, CourseExceptionAction::reschedule, wed)}, wed, wed, t);
  ASSERT_EQ(moved.size(), 1);
  EXPECT_EQ(moved[0].originalDate, mon);
  EXPECT_EQ(moved[0].date, wed);
  EXPECT_EQ(moved[0].occurrenceKey(), "c1:m1:2025-09-08");
  ASSERT_TRUE(moved[0].exception);
  // Moved out of the range: gone from it.
  EXPECT_TRUE(engine.calculate({c}, {exceptionOf("x", mon, CourseExceptionAction::reschedule, wed)}, mon, mon, t).isEmpty());
  // Of two exceptions the later one applies, whatever the list order.
  auto later = exceptionOf("b", mon, CourseExceptionAction::override, std::nullopt, 5);
  later.targetLocation = "新教室";
  auto earlier = exceptionOf("a", mon, CourseExceptionAction::cancel, std::nullopt, 2);
  const auto both = CourseOccurrenceEngine().calculate({c}, {later, earlier}, mon, mon, t);
  ASSERT_EQ(both.size(), 1);
  EXPECT_EQ(both[0].location, "新教室");
  // Target periods the term lacks drop the lesson.
  auto lost = exceptionOf("p", mon, CourseExceptionAction::override);
  lost.targetStartPeriod = 11;
  EXPECT_TRUE(CourseOccurrenceEngine().calculate({c}, {lost}, mon, mon, t).isEmpty());
}

TEST(CourseOccurrenceEngine, UntimedLessonsSortAfterTimedOnes) {
  auto t = term();
  t.periods[2].start = "10:00";
  t.periods[2].end = "10:00";  // start equals end: untimed
  const QDate mon(2025, 9, 1);
  const auto list = CourseOccurrenceEngine().calculate(
      {course("u", {meetingRule("m", 1, 3, 3)}, "A"), course("z", {meetingRule("m", 1, 3, 4)}, "Z")}, {}, mon, mon, t);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].course.uuid, "z");
  EXPECT_FALSE(list[1].hasTime);
  const DateTime midnight = list[1].startWall();
  EXPECT_EQ(midnight.hour(), 0);
  EXPECT_EQ(list[1].start, list[1].end);
}

// Period clocks are read in the term's zone whatever the device's zone.
TEST(CourseOccurrenceEngine, ClockTimesFollowTheTermZone) {
  const QDate mon(2025, 9, 1);
  const struct {
    const char* zone;
    qint64 utcOffsetHours;
  } zones[] = {{"Asia/Shanghai", 8}, {"Europe/Berlin", 2}};
  for (const auto& z : zones) {
    const auto list = CourseOccurrenceEngine().calculate({course("c1", {meetingRule("m1", 1)})}, {}, mon, mon,
                                                         term(QString::fromLatin1(z.zone)));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].start, DateTime::utc(2025, 9, 1, 8 - int(z.utcOffsetHours))) << z.zone;
    EXPECT_EQ(list[0].startWall().hour(), 8);
  }
  const auto unknown = CourseOccurrenceEngine().calculate({course("c1", {meetingRule("m1", 1)})}, {}, mon, mon, term("Mars/Base"));
  ASSERT_EQ(unknown.size(), 1);
  EXPECT_EQ(unknown[0].start, DateTime::local(2025, 9, 1, 8).toUtc());
}

// Berlin's spring gap: 02:30 does not exist on 2025-03-30 and moves forward.
TEST(CourseOccurrenceEngine, SkippedWallTimesMoveForward) {
  auto berlin = CourseOccurrenceEngine::zoneFor("Europe/Berlin");
  const DateTime gap = CourseOccurrenceEngine::wallTime(*berlin, QDate(2025, 3, 30), "02:30");
  EXPECT_EQ(gap, DateTime::utc(2025, 3, 30, 1, 30));
  const DateTime repeated = CourseOccurrenceEngine::wallTime(*berlin, QDate(2025, 10, 26), "02:30");
  EXPECT_EQ(repeated, DateTime::utc(2025, 10, 26, 0, 30));  // the first (summer) offset
}

TEST(CourseOccurrenceEngine, ReminderTimes) {
  auto t = term("Asia/Shanghai", 20);
  const CourseOccurrenceEngine engine;
  const DateTime now = DateTime::utc(2025, 9, 1, 0);  // 08:00 Shanghai on a Monday
  CourseEntity c = course("c1", {meetingRule("m1", 2), meetingRule("m3", 3, 3, 3)});
  c.remindersMinutesBefore = {10, 10};
  const auto times = engine.reminderTimesUtcMs(c, {}, t, now);
  // Tuesday 08:00 and Wednesday 10:00 (Shanghai), each once, ten minutes ahead; next week's are beyond seven days.
  EXPECT_EQ(times, (QList<qint64>{DateTime::utc(2025, 9, 1, 23, 50).millisecondsSinceEpoch(),
                                  DateTime::utc(2025, 9, 3, 1, 50).millisecondsSinceEpoch()}));
  t.reminderMinutesBefore = -1;
  EXPECT_TRUE(engine.reminderTimesUtcMs(c, {}, t, now).isEmpty());
  t.reminderMinutesBefore = -2;
  auto quiet = exceptionOf("q", QDate(2025, 9, 2), CourseExceptionAction::override);
  quiet.meetingUuid = "m1";
  quiet.keepReminders = false;
  EXPECT_EQ(engine.reminderTimesUtcMs(c, {quiet}, t, now).size(), 1);
  // Two days ahead: lessons up to ten days away are examined, fire times beyond seven days dropped.
  c.remindersMinutesBefore = {2880};
  EXPECT_EQ(engine.reminderTimesUtcMs(c, {}, t, now),
            (QList<qint64>{DateTime::utc(2025, 9, 1, 2).millisecondsSinceEpoch(),
                           DateTime::utc(2025, 9, 7, 0).millisecondsSinceEpoch()}));
}

// Whole terms: every lesson lies in its term, week and weekday; keys are
// unique; reminder times lie within seven days.
TEST(CourseOccurrenceEngine, InvariantSweepOverWholeTerms) {
  for (const char* zone : {"Asia/Shanghai", "Europe/Berlin"}) {
    for (int weekStart : {1, 3, 7}) {
      TimetableEntity t = term(QString::fromLatin1(zone), 18);
      t.termStart = QDate(2025, 9, 3);
      t.weekStart = weekStart;
      t.termEnd = t.lastTeachingDay();
      QList<CourseEntity> courses;
      for (int i = 0; i < 12; ++i) {
        QString mask;
        for (int w = 0; w < 18; ++w) mask += (w * 7 + i) % 3 ? u'1' : u'0';
        courses << course(QStringLiteral("c%1").arg(i),
                          {meetingRule(QStringLiteral("a%1").arg(i), 1 + i % 7, 1 + i % 9, 1 + i % 9 + i % 2, mask),
                           meetingRule(QStringLiteral("b%1").arg(i), 1 + (i + 3) % 7, 2, 4, mask)});
      }
      QList<CourseExceptionEntity> moves;
      for (const auto& o : CourseOccurrenceEngine().calculate(courses, {}, t.termStart, t.termEnd, t)) {
        if (moves.size() >= 5) break;
        CourseExceptionEntity e;
        e.uuid = o.occurrenceKey();
        e.timetableUuid = "t1";
        e.courseUuid = o.course.uuid;
        e.meetingUuid = o.meeting.uuid;
        e.originalDate = o.originalDate;
        e.action = CourseExceptionAction::reschedule;
        e.targetDate = o.originalDate.addDays(2);
        moves << e;
      }
      const auto lessons = CourseOccurrenceEngine().calculate(courses, moves, t.termStart, t.termEnd, t);
      ASSERT_FALSE(lessons.isEmpty());
      QSet<QString> seen;
      for (const auto& o : lessons) {
        EXPECT_FALSE(seen.contains(o.occurrenceKey())) << o.occurrenceKey().toStdString();
        seen << o.occurrenceKey();
        EXPECT_GE(o.date, t.termStart);
        EXPECT_LE(o.date, t.termEnd);
        if (o.exception) continue;
        const int week = t.weekForDate(o.date);
        EXPECT_GE(week, 1);
        EXPECT_LE(week, t.totalWeeks);
        EXPECT_EQ(o.date.dayOfWeek(), o.meeting.weekday);
        EXPECT_EQ(o.meeting.weekMask[week - 1], u'1');
        EXPECT_EQ(o.startWall().hour() * 60 + o.startWall().minute(),
                  *courseClockMinutes(t.periods[o.meeting.startPeriod - 1].start));
      }
      const DateTime now = DateTime::utc(2025, 10, 1, 3);
      for (const auto& c : courses)
        for (qint64 ms : CourseOccurrenceEngine().reminderTimesUtcMs(c, moves, t, now)) {
          EXPECT_GT(ms, now.millisecondsSinceEpoch());
          EXPECT_LE(ms, now.millisecondsSinceEpoch() + 7LL * 86'400'000);
        }
    }
  }
}

}  // namespace
