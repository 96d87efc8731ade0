#include "date_tools/calc_date.h"
#include "date_tools/date_work_calendar.h"
#include "calendar/lunar_of_date.h"

#include <gtest/gtest.h>

namespace {

DateTime ymd(int y, int m, int d) { return DateTime::utc(y, m, d); }
QString calcText(const char* s) { return QString::fromUtf8(s); }

// A few marks of the 2024 table: New Year's Day rest, a Spring Festival make-up Sunday.
const WorkStateEntries kMarks2024 = {
    {"20240101", QStringLiteral("休")}, {"20240204", QStringLiteral("班")}, {"20240210", QStringLiteral("休")},
    {"20240212", QStringLiteral("休")}, {"20240218", QStringLiteral("班")}};

DateWorkCalendar weekdayRule() { return DateWorkCalendar({}, false); }

}  // namespace

TEST(CalcDate, MonthStepsClampToTheMonthEnd) {
  struct Case {
    DateTime from;
    int months;
    std::optional<DateTime> to;
  };
  const QList<Case> cases = {
      {ymd(2024, 1, 31), 1, ymd(2024, 2, 29)},  {ymd(2023, 1, 31), 1, ymd(2023, 2, 28)},
      {ymd(2024, 3, 31), -1, ymd(2024, 2, 29)}, {ymd(2024, 5, 15), 12 * 76 + 7, ymd(2100, 12, 15)},
      {ymd(2100, 12, 1), 1, std::nullopt},      {ymd(1900, 1, 15), -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.toIso8601().toStdString());
    const auto out = CalcDate::addMonths(c.from, c.months);
    EXPECT_EQ(out.value, c.to);
    if (!c.to) {
      EXPECT_EQ(out.error, calcText("推算结果超出 1900—2100 年，请减小推算量"));
    }
  }
  EXPECT_EQ(CalcDate::monthDays(2100, 2), 28);
  EXPECT_EQ(CalcDate::monthDays(2000, 2), 29);
}

TEST(CalcDate, SpanReadsYearsMonthsAndDays) {
  struct Case {
    DateTime a, b;
    const char* text;
  };
  const QList<Case> cases = {
      {ymd(2023, 3, 15), ymd(2024, 5, 20), "1年 2个月 5天"}, {ymd(2024, 1, 1), ymd(2025, 1, 1), "1年"},
      {ymd(2024, 1, 31), ymd(2024, 2, 29), "1个月"},         {ymd(2024, 1, 31), ymd(2024, 2, 28), "28天"},
      {ymd(2024, 6, 1), ymd(2024, 6, 1), "0天"},             {ymd(2024, 5, 20), ymd(2023, 3, 15), "1年 2个月 5天"},
  };
  for (const Case& c : cases) EXPECT_EQ(CalcDate::span(c.a, c.b), calcText(c.text));
}

TEST(CalcDate, TextsAndTheLunarBridge) {
  EXPECT_EQ(CalcDate::chinese(ymd(2024, 1, 5)), calcText("2024年1月5日"));
  EXPECT_EQ(CalcDate::weekday(ymd(2024, 1, 5)), calcText("星期五"));
  EXPECT_EQ(CalcDate::isoDate(ymd(1900, 1, 1)), QStringLiteral("1900-01-01"));
  EXPECT_FALSE(CalcDate::lunar(ymd(1900, 1, 30)));
  EXPECT_EQ(CalcDate::lunarText(ymd(1900, 1, 30)), calcText("该日期不在农历换算范围内"));
  const auto first = CalcDate::lunar(ymd(1900, 1, 31));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getYear(), 1900);
  EXPECT_EQ(first->getMonth(), 1);
  EXPECT_EQ(first->getDay(), 1);
  EXPECT_EQ(CalcDate::lunarText(ymd(2024, 2, 10)), calcText("农历2024年正月初一"));
  // 2023 had a leap second month: 闰二月初一 was 2023-03-22.
  EXPECT_EQ(CalcDate::lunarText(ymd(2023, 3, 22)), calcText("农历2023年闰二月初一"));
  EXPECT_EQ(CalcDate::fromLunar(2023, -2, 1), ymd(2023, 3, 22));
  EXPECT_EQ(CalcDate::fromLunar(2023, 2, 1), ymd(2023, 2, 20));
  EXPECT_FALSE(CalcDate::fromLunar(2024, -2, 1));  // no leap month that year: a value, not a throw
  EXPECT_FALSE(CalcDate::lunar(ymd(2101, 1, 1)));
  EXPECT_EQ(CalcDate::lunarDayName(10), calcText("初十"));
  EXPECT_EQ(CalcDate::lunarDayName(21), calcText("廿一"));
  EXPECT_EQ(CalcDate::lunarDayName(30), calcText("三十"));
  EXPECT_EQ(CalcDate::lunarDayName(15), calcText("十五"));
}

TEST(DateWorkCalendar, CountsByModeAndDirection) {
  struct Case {
    const char* name;
    DateTime a, b;
    DateCountMode mode;
    DateWorkSummary expected;
  };
  const QList<Case> cases = {
      {"both", ymd(2024, 1, 1), ymd(2024, 1, 14), DateCountMode::both, {14, 10, 4, 0, 0}},
      {"excludeStart", ymd(2024, 1, 1), ymd(2024, 1, 14), DateCountMode::excludeStart, {13, 9, 4, 0, 0}},
      {"neither", ymd(2024, 1, 1), ymd(2024, 1, 14), DateCountMode::neither, {12, 9, 3, 0, 0}},
      // The flag stays with its argument: the first argument (14 January) is left out.
      {"reversed excludeStart", ymd(2024, 1, 14), ymd(2024, 1, 1), DateCountMode::excludeStart, {13, 10, 3, 0, 0}},
      {"one day both", ymd(2024, 1, 3), ymd(2024, 1, 3), DateCountMode::both, {1, 1, 0, 0, 0}},
      {"one day excludeEnd", ymd(2024, 1, 3), ymd(2024, 1, 3), DateCountMode::excludeEnd, {}},
      {"one day neither", ymd(2024, 1, 3), ymd(2024, 1, 3), DateCountMode::neither, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(weekdayRule().count(c.a, c.b, c.mode).value, c.expected);
  }
}

TEST(DateWorkCalendar, TableMarksCountOnlyUnderTheAdjustedRule) {
  const DateWorkCalendar adjusted(kMarks2024, true);
  const DateWorkCalendar plain(kMarks2024, false);
  // Monday 1 January "休" is a holiday; Sunday 4 February "班" a (make-up) workday.
  EXPECT_EQ(adjusted.count(ymd(2024, 1, 1), ymd(2024, 1, 1), DateCountMode::both).value,
            (DateWorkSummary{1, 0, 0, 1, 0}));
  EXPECT_EQ(adjusted.count(ymd(2024, 2, 4), ymd(2024, 2, 4), DateCountMode::both).value,
            (DateWorkSummary{1, 1, 0, 0, 1}));
  EXPECT_EQ(plain.count(ymd(2024, 1, 1), ymd(2024, 1, 1), DateCountMode::both).value, (DateWorkSummary{1, 1, 0, 0, 0}));
  EXPECT_EQ(plain.count(ymd(2024, 2, 4), ymd(2024, 2, 4), DateCountMode::both).value, (DateWorkSummary{1, 0, 1, 0, 0}));
  EXPECT_EQ(adjusted.state(ymd(2024, 2, 10)), calcText("休"));
  EXPECT_EQ(plain.state(ymd(2024, 2, 10)), QString());
}

TEST(DateWorkCalendar, CountsALeapYearAndRefusesDatesOutsideTheRange) {
  EXPECT_EQ(weekdayRule().count(ymd(2024, 1, 1), ymd(2024, 12, 31), DateCountMode::both).value->totalDays, 366);
  EXPECT_EQ(weekdayRule().count(ymd(2024, 1, 1), ymd(2025, 1, 1), DateCountMode::both).value->totalDays, 367);
  const auto whole = weekdayRule().count(CalcDate::first(), CalcDate::last(), DateCountMode::both);
  EXPECT_EQ(whole.value->totalDays, 73414);
  const auto outside = weekdayRule().count(ymd(1899, 12, 31), ymd(1900, 1, 2), DateCountMode::both);
  EXPECT_FALSE(outside.ok());
  EXPECT_EQ(outside.error, calcText("日期超出范围，请选择 1900—2100 年内的日期"));
}

TEST(DateWorkCalendar, WorkdaySteps) {
  const DateWorkCalendar cal = weekdayRule();
  EXPECT_EQ(cal.addWorkdays(ymd(2024, 1, 5), 1).value, ymd(2024, 1, 8));
  EXPECT_EQ(cal.addWorkdays(ymd(2024, 1, 8), -1).value, ymd(2024, 1, 5));
  EXPECT_EQ(cal.addWorkdays(ymd(2024, 1, 6), 0).value, ymd(2024, 1, 6));
  const auto precheck = cal.addWorkdays(ymd(2100, 12, 30), 5);
  EXPECT_EQ(precheck.error, calcText("工作日推算超出 1900—2100 年，请减小推算量"));
  // Eleven calendar days remain, but the weekends push the tenth workday past the end.
  const auto runOff = cal.addWorkdays(ymd(2100, 12, 20), 10);
  EXPECT_EQ(runOff.error, calcText("日期超出范围，请选择 1900—2100 年内的日期"));
}

TEST(DateWorkCalendar, OffsetsWithClampAndRestPolicy) {
  const DateWorkCalendar cal = weekdayRule();
  const auto clamped = cal.offset(ymd(2024, 1, 31), false, {0, 1, 0, 0}, false, DateRestPolicy::keep);
  ASSERT_TRUE(clamped.ok());
  EXPECT_EQ(clamped.value->date, ymd(2024, 2, 29));
  EXPECT_TRUE(clamped.value->clamped);
  const auto none = cal.offset(ymd(2024, 1, 31), false, {}, false, DateRestPolicy::keep);
  EXPECT_EQ(none.value->date, ymd(2024, 1, 31));
  EXPECT_FALSE(none.value->clamped);
  EXPECT_FALSE(none.value->adjusted);

  struct Case {
    DateRestPolicy policy;
    bool workdays;
    DateTime date;
    bool adjusted;
  };
  const QList<Case> cases = {
      {DateRestPolicy::keep, false, ymd(2024, 1, 6), false},
      {DateRestPolicy::next, false, ymd(2024, 1, 8), true},
      {DateRestPolicy::previous, false, ymd(2024, 1, 5), true},
      {DateRestPolicy::keep, true, ymd(2024, 1, 8), false},
  };
  for (const Case& c : cases) {
    const auto out = cal.offset(ymd(2024, 1, 5), false, {0, 0, 0, 1}, c.workdays, c.policy);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.value->date, c.date);
    EXPECT_EQ(out.value->adjusted, c.adjusted);
    if (!c.workdays) {
      EXPECT_EQ(out.value->rawDate, ymd(2024, 1, 6));
    }
  }
  EXPECT_EQ(cal.offset(ymd(2024, 1, 5), false, {}, true, DateRestPolicy::keep).value->date, ymd(2024, 1, 5));
  EXPECT_EQ(cal.offset(ymd(2024, 1, 5), false, {0, 0, 0, 1000000}, false, DateRestPolicy::keep).error,
            calcText("请输入 0—999999 之间的整数"));
  EXPECT_EQ(cal.offset(ymd(2100, 12, 31), false, {0, 0, 0, 1}, false, DateRestPolicy::keep).error,
            calcText("日期超出范围，请选择 1900—2100 年内的日期"));
  EXPECT_EQ(cal.offset(ymd(2024, 1, 1), false, {999999, 0, 0, 0}, false, DateRestPolicy::keep).error,
            calcText("推算结果超出 1900—2100 年，请减小推算量"));
  // Combined years and months step once: 2024-01-31 + 1 year 1 month = 2025-02-28.
  const auto combined = cal.offset(ymd(2024, 1, 31), false, {1, 1, 0, 0}, false, DateRestPolicy::keep);
  EXPECT_EQ(combined.value->date, ymd(2025, 2, 28));
  EXPECT_TRUE(combined.value->clamped);
}

// Day by day over the whole range: day steps and counts agree, and the lunar
// bridge agrees with the Chinese-calendar engine both ways.
TEST(DateWorkCalendar, SweepOfTheWholeRange) {
  const DateWorkCalendar cal = weekdayRule();
  const DateTime start = CalcDate::first();
  int lunarDays = 0;
  for (qint64 n = 0; n < 73414; n += 1) {
    const auto day = CalcDate::addDays(start, n);
    ASSERT_TRUE(day.ok());
    if (n % 97 == 0) {
      const auto counted = cal.count(start, *day.value, DateCountMode::both);
      ASSERT_EQ(counted.value->totalDays, n + 1);
      ASSERT_EQ(counted.value->workdays + counted.value->weekendDays + counted.value->holidayDays, n + 1);
    }
    const auto lunar = CalcDate::lunar(*day.value);
    if (!lunar) continue;
    ++lunarDays;
    const DateTime d = *day.value;
    const auto engine = lunarOf(d.year(), d.month(), d.day());
    ASSERT_TRUE(engine);
    ASSERT_EQ(lunar->getMonth(), engine->getMonth());
    ASSERT_EQ(lunar->getDay(), engine->getDay());
    if (n % 13 == 0) { ASSERT_EQ(CalcDate::fromLunar(lunar->getYear(), lunar->getMonth(), lunar->getDay()), d); }
  }
  EXPECT_EQ(lunarDays, 73414 - 30);
  EXPECT_FALSE(CalcDate::addDays(start, 73414).ok());
  EXPECT_FALSE(CalcDate::addDays(start, -1).ok());
}
