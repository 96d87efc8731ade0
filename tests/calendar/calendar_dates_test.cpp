#include "calendar/calendar_manager.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

using CM = CalendarManager;

TEST(CalendarDates, Validity) {
  struct Case {
    int y, m, d;
    bool valid;
  };
  const Case cases[] = {{1899, 12, 31, false}, {1900, 1, 1, true},  {2100, 12, 31, true}, {2101, 1, 1, false},
                        {2000, 2, 29, true},   {1900, 2, 29, false}, {2024, 2, 29, true}, {2025, 2, 29, false},
                        {2025, 4, 31, false},  {2025, 0, 1, false},  {2025, 13, 1, false}, {2025, 1, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(CM::isDateValid(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
  EXPECT_EQ(CM::formatDate(2025, 1, 1), "20250101");
  EXPECT_EQ(CM::formatDate(2025, 10, 31), "20251031");
  EXPECT_EQ(CM::formatDate(2025, 2, 29), "");
}

TEST(CalendarDates, DayCountsAndArithmetic) {
  EXPECT_EQ(CM::getPassedDays(2025, 1, 1), 0);
  EXPECT_EQ(CM::getPassedDays(2024, 12, 31), 365);
  EXPECT_EQ(CM::getPassedDays(2025, 2, 30), 0);
  EXPECT_EQ(CM::getPassedDaysBetweenDate(2024, 12, 31, 2025, 1, 1), 1);
  EXPECT_EQ(CM::getPassedDaysBetweenDate(2025, 1, 1, 2024, 12, 31), -1);
  EXPECT_EQ(CM::getPassedDaysBetweenDate(2025, 1, 1, 2025, 2, 30), -1);
  EXPECT_EQ(CM::getPassedDaysBetweenDate(1900, 1, 1, 2100, 12, 31), 73413);

  EXPECT_EQ(CM::addDays(2024, 12, 31, 1), (DateTriple{2025, 1, 1}));
  EXPECT_EQ(CM::addDays(2025, 3, 1, -1), (DateTriple{2025, 2, 28}));
  EXPECT_EQ(CM::addDays(2024, 2, 28, 1), (DateTriple{2024, 2, 29}));
  EXPECT_EQ(CM::addDays(2100, 12, 31, 1), (DateTriple{2101, 1, 1}));  // not validated
  EXPECT_EQ(CM::addDays(2025, 2, 30, 5), (DateTriple{2025, 2, 30}));  // invalid: unchanged
  EXPECT_EQ(CM::addDays(2025, 1, 1, 0), (DateTriple{2025, 1, 1}));
  EXPECT_EQ(CM::addDays(2025, 1, 1, 1).toMap(), (Json{{"year", 2025}, {"month", 1}, {"day", 2}}));

  // A sweep: every day of the range agrees with Qt's calendar.
  const QDate origin(1900, 1, 1);
  for (int i = 0; i <= 73413; i += 1) {
    const QDate q = origin.addDays(i);
    const auto t = CM::addDays(1900, 1, 1, i);
    ASSERT_EQ(t, (DateTriple{q.year(), q.month(), q.day()})) << i;
    ASSERT_EQ(CM::isoWeekday(t.year, t.month, t.day), q.dayOfWeek());
    ASSERT_EQ(CM::getPassedDaysBetweenDate(1900, 1, 1, t.year, t.month, t.day), i);
    ASSERT_EQ(CM::getPassedDays(t.year, t.month, t.day), q.dayOfYear() - 1);
  }
}

TEST(CalendarDates, Easter) {
  EXPECT_EQ(CM::getEasterDay(2024), (DateTriple{2024, 3, 31}));
  EXPECT_EQ(CM::getEasterDay(2025), (DateTriple{2025, 4, 20}));
  EXPECT_EQ(CM::getEasterDay(2026), (DateTriple{2026, 4, 5}));
  EXPECT_EQ(CM::getEasterDay(1900), (DateTriple{1900, 4, 15}));
  EXPECT_EQ(CM::getEasterDay(2099), (DateTriple{2099, 4, 12}));
  EXPECT_FALSE(CM::getEasterDay(2100));
  EXPECT_FALSE(CM::getEasterDay(1899));
}

TEST(CalendarDates, LunarLabels) {
  EXPECT_EQ(CM::getLunarMonthInChinese(1), "正月");
  EXPECT_EQ(CM::getLunarMonthInChinese(11), "冬月");
  EXPECT_EQ(CM::getLunarMonthInChinese(12), "腊月");
  EXPECT_EQ(CM::getLunarMonthInChinese(0), "");
  EXPECT_EQ(CM::getLunarMonthInChinese(13), "");
  EXPECT_EQ(CM::getLunarDayInChinese(1), "初一");
  EXPECT_EQ(CM::getLunarDayInChinese(20), "二十");
  EXPECT_EQ(CM::getLunarDayInChinese(21), "廿一");
  EXPECT_EQ(CM::getLunarDayInChinese(30), "三十");
  EXPECT_EQ(CM::getLunarDayInChinese(31), "");
  EXPECT_EQ(CM::getLunarDayInChinese(0), "");

  EXPECT_EQ(CM::getLunarCompactDayInChinese(-6, 1), "闰六月");
  EXPECT_EQ(CM::getLunarCompactDayInChinese(1, 1), "正月");
  EXPECT_EQ(CM::getLunarCompactDayInChinese(1, 15), "十五");
  EXPECT_EQ(CM::getLunarCompactDayInChinese(13, 1), "");
  EXPECT_EQ(CM::getLunarCompactDayInChinese(1, 31), "");
}

TEST(CalendarDates, ChineseTexts) {
  EXPECT_EQ(CM::getDateChineseString(2025, 1, 1, true, false), "农历 2025年正月初一");
  EXPECT_EQ(CM::getDateChineseString(2025, 6, 15, true, true, false, false), "2025年闰六月十五");
  EXPECT_EQ(CM::getDateChineseString(2025, -6, 15, true, true, false, false), "2025年闰六月十五");
  EXPECT_EQ(CM::getDateChineseString(2025, 1, 31, true, false, false, false, false), "正月31日");
  EXPECT_EQ(CM::getDateChineseString(2025, 10, 1, false, false, true), "公历 2025年10月1日 星期三");
  EXPECT_EQ(CM::getDateChineseString(2025, 10, 1, false, false, false, false, false), "10月1日");

  EXPECT_EQ(CM::getWeek(2025, 10, 1), "星期三");
  EXPECT_EQ(CM::getWeek(2025, 10, 5, "周"), "周日");
  EXPECT_EQ(CM::formatDateChinese(2026, 2, 5), "2026年2月5日");
  EXPECT_EQ(CM::formatTime(0, 0), "00:00");
  EXPECT_EQ(CM::formatTime(9, 5), "09:05");
  EXPECT_EQ(CM::formatTime(23, 59), "23:59");
  EXPECT_EQ(CM::getJieqiDesc("冬至"), QString("每年12月21-23日交节，寒冷的冬天来临"));
  EXPECT_EQ(CM::getJieqiDesc("立春"), QString("每年2月3-5日交节，阳气上升，万物更生"));
  EXPECT_FALSE(CM::getJieqiDesc("元旦"));
}

TEST(CalendarDates, MonthStepping) {
  EXPECT_EQ(CM::getPreMonth(2025, 1), (Json{{"year", 2024}, {"month", 12}}));
  EXPECT_EQ(CM::getPreMonth(2025, 5), (Json{{"year", 2025}, {"month", 4}}));
  EXPECT_EQ(CM::getNextMonth(2025, 12), (Json{{"year", 2026}, {"month", 1}}));
  EXPECT_EQ(CM::getNextMonth(2025, 5), (Json{{"year", 2025}, {"month", 6}}));
  struct Case {
    int y, m, d, n;
    DateTriple expected;
  };
  const Case cases[] = {
      {2025, 12, 15, 12, {2026, 12, 15}}, {2025, 12, 15, 1, {2026, 1, 15}}, {2025, 1, 31, 1, {2025, 2, 28}},
      {2024, 1, 31, 1, {2024, 2, 29}},    {2025, 1, 10, -1, {2024, 12, 10}}, {2025, 1, 10, -13, {2023, 12, 10}},
      {2025, 1, 10, -12, {2024, 1, 10}},  {2025, 3, 31, -1, {2025, 2, 28}},  {2025, 5, 31, 0, {2025, 5, 31}},
  };
  for (const auto& c : cases) EXPECT_EQ(CM::addMonths(c.y, c.m, c.d, c.n), c.expected) << c.y << "-" << c.m << " " << c.n;
}

}  // namespace
