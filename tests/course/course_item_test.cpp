#include "course/course_item.h"

#include <gtest/gtest.h>

namespace {

TimetableEntity termFrom(QDate start, int weeks = 16, int weekStart = 1) {
  TimetableEntity t;
  t.uuid = QStringLiteral("t1");
  t.name = QStringLiteral("秋季学期");
  t.termStart = start;
  t.totalWeeks = weeks;
  t.weekStart = weekStart;
  t.termEnd = t.lastTeachingDay();
  t.timezone = QStringLiteral("Asia/Shanghai");
  return t;
}

TEST(CourseItem, WeeksCountFromTheWeekStartDayOnOrBeforeTheTerm) {
  const TimetableEntity t = termFrom(QDate(2025, 9, 3));  // a Wednesday
  EXPECT_EQ(t.firstWeekStart(), QDate(2025, 9, 1));
  const struct {
    QDate date;
    int week;
  } cases[] = {{QDate(2025, 9, 1), 1},  {QDate(2025, 9, 3), 1},  {QDate(2025, 9, 7), 1},
               {QDate(2025, 9, 8), 2},  {QDate(2025, 8, 29), 1},  // three days before: truncation
               {QDate(2025, 8, 22), 0}, {QDate(2025, 12, 21), 16}, {QDate(2025, 12, 22), 17}};
  for (const auto& c : cases) EXPECT_EQ(t.weekForDate(c.date), c.week) << c.date.toString(Qt::ISODate).toStdString();
}

// A term that does not start on its week-start day still ends with its last
// teaching week, not one week later.
TEST(CourseItem, LastTeachingDayEndsTheLastTeachingWeek) {
  const TimetableEntity wednesday = termFrom(QDate(2025, 9, 3), 18);
  EXPECT_EQ(wednesday.lastTeachingDay(), QDate(2026, 1, 4));
  EXPECT_EQ(wednesday.weekForDate(wednesday.lastTeachingDay()), 18);
  const TimetableEntity monday = termFrom(QDate(2025, 9, 1), 18);
  EXPECT_EQ(monday.lastTeachingDay(), QDate(2025, 9, 1).addDays(125));
  const TimetableEntity sundayWeeks = termFrom(QDate(2025, 9, 3), 2, 7);
  EXPECT_EQ(sundayWeeks.firstWeekStart(), QDate(2025, 8, 31));
  EXPECT_EQ(sundayWeeks.lastTeachingDay(), QDate(2025, 9, 13));
}

TEST(CourseItem, ClockMinutes) {
  EXPECT_EQ(courseClockMinutes(QStringLiteral(" 8:05 ")), 485);
  EXPECT_EQ(courseClockMinutes(QStringLiteral("23:59")), 1439);
  EXPECT_EQ(courseClockMinutes(QStringLiteral("00:00")), 0);
  for (const char* bad : {"08:5", "24:00", "12:60", "", "8:05am", "123:00", "08-05"})
    EXPECT_FALSE(courseClockMinutes(QString::fromLatin1(bad))) << bad;
}

TEST(CourseItem, WeekMasks) {
  EXPECT_EQ(buildCourseWeekMask(5, QStringLiteral("odd")), QStringLiteral("10101"));
  EXPECT_EQ(buildCourseWeekMask(5, QStringLiteral("even")), QStringLiteral("01010"));
  EXPECT_EQ(buildCourseWeekMask(5, QStringLiteral("every")), QStringLiteral("11111"));
  EXPECT_EQ(buildCourseWeekMask(5, QStringLiteral("custom")), QStringLiteral("00000"));
  EXPECT_EQ(buildCourseWeekMask(5, QStringLiteral("custom"), {2, 5}), QStringLiteral("01001"));
  const auto [before, from] = splitCourseWeekMask(QStringLiteral("1111"), 3, 6);
  EXPECT_EQ(before, QStringLiteral("110000"));
  EXPECT_EQ(from, QStringLiteral("001100"));
  const auto [none1, none2] = splitCourseWeekMask(QStringLiteral("1111"), 3, 0);
  EXPECT_TRUE(none1.isEmpty() && none2.isEmpty());
  const struct {
    const char* mask;
    const char* text;
  } described[] = {{"1010", "单周"}, {"0010", "单周"}, {"0101", "双周"}, {"1101", "1、2、4周"},
                   {"111", "每周"},  {"", "未设置周次"}, {"000", "周"}, {"10000001", "1、8周"}};
  for (const auto& d : described)
    EXPECT_EQ(describeCourseWeekMask(QString::fromLatin1(d.mask)), QString::fromUtf8(d.text)) << d.mask;
}

TEST(CourseItem, PeriodTimelineMessages) {
  auto p = [](int i, const char* s, const char* e) {
    return CoursePeriod{i, QStringLiteral("第%1节").arg(i), QString::fromLatin1(s), QString::fromLatin1(e)};
  };
  EXPECT_FALSE(validateCoursePeriodTimeline(standardCoursePeriods()));
  EXPECT_EQ(validateCoursePeriodTimeline({p(1, "08:00", "08:45"), p(2, "08:40", "09:20")}),
            QStringLiteral("第2节（08:40）不能早于第1节的结束时间（08:45），请调整后再保存"));
  EXPECT_FALSE(validateCoursePeriodTimeline({p(1, "08:00", "08:45"), p(2, "08:45", "09:30")}));
  // An untimed period is skipped: the next timed one is compared with the one before it.
  EXPECT_EQ(validateCoursePeriodTimeline({p(1, "08:00", "08:45"), p(2, "", " "), p(3, "08:30", "09:00")}),
            QStringLiteral("第3节（08:30）不能早于第1节的结束时间（08:45），请调整后再保存"));
  EXPECT_EQ(validateCoursePeriodTimeline({p(1, "08:00", "")}),
            QStringLiteral("第1节的开始和结束时间需要同时设置，或同时留空"));
  EXPECT_EQ(validateCoursePeriodTimeline({p(1, "8:0", "09:00")}), QStringLiteral("第1节的时间格式不正确，请调整后再保存"));
  EXPECT_EQ(validateCoursePeriodTimeline({p(1, "09:00", "09:00")}), QStringLiteral("第1节的结束时间必须晚于开始时间"));
}

TEST(CourseItem, Texts) {
  EXPECT_EQ(describeCoursePeriodRange(3, 3), QStringLiteral("第3节"));
  EXPECT_EQ(describeCoursePeriodRange(1, 2), QStringLiteral("第1—2节"));
  TimetableEntity t = termFrom(QDate(2025, 9, 1));
  EXPECT_EQ(describeTimetablePeriodRange(t, 1, 2), QStringLiteral("第1—2节"));
  t.periods[0].name = QStringLiteral("早读");
  EXPECT_EQ(describeTimetablePeriodRange(t, 1, 2), QStringLiteral("早读—第2节"));
  EXPECT_EQ(describeTimetablePeriodRange(t, 12, 12), QStringLiteral("第12节"));
  EXPECT_EQ(courseWeekdayLabel(0), QStringLiteral("周一"));
  EXPECT_EQ(courseWeekdayLabel(7), QStringLiteral("周日"));
  EXPECT_EQ(describeCourseDateWithWeekday(QDate(2025, 9, 3)), QStringLiteral("2025-09-03 周三"));
  EXPECT_EQ(courseDateKey(QDate(987, 1, 2)), QStringLiteral("0987-01-02"));
  const struct {
    int minutes;
    const char* label;
  } labels[] = {{0, "统一：准时提醒"}, {-2, "按课程设置"}, {-1, "不提醒"}, {30, "统一：提前 30 分钟"}};
  for (const auto& l : labels) {
    t.reminderMinutesBefore = l.minutes;
    EXPECT_EQ(t.reminderSettingLabel(), QString::fromUtf8(l.label));
  }
}

TEST(CourseItem, EffectiveReminderMinutes) {
  TimetableEntity t = termFrom(QDate(2025, 9, 1));
  CourseEntity c;
  c.remindersMinutesBefore = {};
  t.reminderMinutesBefore = -2;
  EXPECT_TRUE(t.effectiveReminderMinutes(c).isEmpty());
  c.remindersMinutesBefore = {5, 15};
  EXPECT_EQ(t.effectiveReminderMinutes(c), (QList<int>{5, 15}));
  t.reminderMinutesBefore = 30;
  EXPECT_EQ(t.effectiveReminderMinutes(c), QList<int>{30});
  t.reminderMinutesBefore = -1;
  EXPECT_TRUE(t.effectiveReminderMinutes(c).isEmpty());
  for (int ok : {-2, -1, 0, 10080}) EXPECT_TRUE(isValidCourseReminderSetting(ok));
  for (int bad : {-3, 10081}) EXPECT_FALSE(isValidCourseReminderSetting(bad));
}

// Six hexadecimal digits are an opaque colour (alpha 0 would hide the lesson).
TEST(CourseItem, ColoursAreOpaqueAndStoredAsAarrggbb) {
  CourseEntity c;
  const struct {
    const char* text;
    quint32 value;
    const char* stored;
  } cases[] = {{"#FF112233", 0xFF112233u, "FF112233"}, {"FF112233", 0xFF112233u, "FF112233"},
               {"112233", 0xFF112233u, "FF112233"},   {"#aabbcc", 0xFFAABBCCu, "FFAABBCC"},
               {"80112233", 0x80112233u, "80112233"}, {"zz", 0xFF4C8EE8u, "FF4C8EE8"}};
  for (const auto& k : cases) {
    c.colorArgb = QString::fromLatin1(k.text);
    EXPECT_EQ(c.colorValue(), k.value) << k.text;
    EXPECT_EQ(CourseEntity::normalizedColor(c.colorArgb), QString::fromLatin1(k.stored)) << k.text;
  }
}

}  // namespace
