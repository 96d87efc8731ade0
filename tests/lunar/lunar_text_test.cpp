// Text forms of the calendar values, checked on known dates (leap months included).
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_month.h"
#include "lunar/calendar/lunar_time.h"
#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/nine_star.h"
#include "lunar_test_support.h"
#include "time/date_time.h"

#include <gtest/gtest.h>

namespace {

TEST(LunarTextTest, LunarDatesOfKnownDays) {
  struct Case {
    int y, m, d;
    const char* text;
    const char* year;
    const char* week;
  };
  const Case cases[] = {
      {2026, 2, 17, "二〇二六年正月初一", "二〇二六", "二"},
      {2000, 2, 5, "二〇〇〇年正月初一", "二〇〇〇", "六"},
      {2001, 1, 23, "二〇〇〇年腊月廿九", "二〇〇〇", "二"},  // the year's last day is its 29th
      {2023, 3, 22, "二〇二三年闰二月初一", "二〇二三", "三"},
      {2023, 4, 19, "二〇二三年闰二月廿九", "二〇二三", "三"},
      {2025, 7, 25, "二〇二五年闰六月初一", "二〇二五", "五"},
      {2025, 8, 22, "二〇二五年闰六月廿九", "二〇二五", "五"},
      {2033, 12, 22, "二〇三三年闰冬月初一", "二〇三三", "四"},
      {2034, 1, 19, "二〇三三年闰冬月廿九", "二〇三三", "四"},
      {2025, 10, 6, "二〇二五年八月十五", "二〇二五", "一"},
      {2025, 1, 28, "二〇二四年腊月廿九", "二〇二四", "二"},
      {1901, 1, 1, "一九〇〇年冬月十一", "一九〇〇", "二"},
  };
  for (const auto& c : cases) {
    const Lunar lunar = Solar::fromYmd(c.y, c.m, c.d).getLunar();
    EXPECT_EQ(lunar.toString(), QString::fromUtf8(c.text)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(lunar.getYearInChinese(), QString::fromUtf8(c.year)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(lunar.getWeekInChinese(), QString::fromUtf8(c.week)) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(LunarTextTest, LeapMonthsAndYears) {
  struct Case {
    int year, month;
    const char* text;
  };
  const Case cases[] = {
      {2023, -2, "2023年闰二月(29)天"}, {2025, -6, "2025年闰六月(29)天"}, {2033, -11, "2033年闰冬月(29)天"},
      {2025, 1, "2025年正月(30)天"},    {2025, 12, "2025年腊月(29)天"},
  };
  for (const auto& c : cases) {
    const auto month = LunarMonth::fromYm(c.year, c.month);
    ASSERT_TRUE(month) << c.year << " " << c.month;
    EXPECT_EQ(month->toString(), QString::fromUtf8(c.text));
  }
  EXPECT_FALSE(LunarMonth::fromYm(2024, -6));  // 2024 has no leap month
  EXPECT_EQ(LunarYear::fromYear(2033)->getLeapMonth(), 11);
  EXPECT_EQ(LunarYear::fromYear(2033)->toString(), QStringLiteral("2033"));
}

TEST(LunarTextTest, TermOfTheDaySplitsIntoItsTwoKinds) {
  struct Case {
    int y, m, d;
    const char* jie;
    const char* qi;
  };
  const Case cases[] = {
      {2026, 2, 4, "立春", ""},  {2025, 12, 21, "", "冬至"}, {2026, 12, 22, "", "冬至"}, {2025, 12, 7, "大雪", ""},
      {2026, 1, 5, "小寒", ""},  {2026, 1, 20, "", "大寒"},  {2025, 4, 4, "清明", ""},   {2026, 4, 5, "清明", ""},
      {2026, 3, 20, "", "春分"}, {2026, 3, 5, "惊蛰", ""},   {2026, 2, 18, "", "雨水"},  {2026, 2, 5, "", ""},
  };
  for (const auto& c : cases) {
    const Lunar lunar = Solar::fromYmd(c.y, c.m, c.d).getLunar();
    EXPECT_EQ(lunar.getJie(), QString::fromUtf8(c.jie)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(lunar.getQi(), QString::fromUtf8(c.qi)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(lunar.getJieQi(), QString::fromUtf8(c.jie) + QString::fromUtf8(c.qi));
  }
}

TEST(LunarTextTest, StarSignBoundaries) {
  struct Case {
    int m, d;
    const char* sign;
  };
  const Case cases[] = {
      {1, 19, "摩羯"},  {1, 20, "水瓶"},  {2, 18, "水瓶"},  {2, 19, "双鱼"},  {3, 20, "双鱼"},  {3, 21, "白羊"},
      {4, 19, "白羊"},  {4, 20, "金牛"},  {5, 20, "金牛"},  {5, 21, "双子"},  {6, 21, "双子"},  {6, 22, "巨蟹"},
      {7, 22, "巨蟹"},  {7, 23, "狮子"},  {8, 22, "狮子"},  {8, 23, "处女"},  {9, 22, "处女"},  {9, 23, "天秤"},
      {10, 23, "天秤"}, {10, 24, "天蝎"}, {11, 22, "天蝎"}, {11, 23, "射手"}, {12, 21, "射手"}, {12, 22, "摩羯"},
      {12, 31, "摩羯"}, {1, 1, "摩羯"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Solar::fromYmd(2024, c.m, c.d).getXingZuo(), QString::fromUtf8(c.sign)) << c.m << "-" << c.d;
}

TEST(LunarTextTest, ClockRangeOfEveryHour) {
  const char* const minHm[24] = {"00:00", "01:00", "01:00", "03:00", "03:00", "05:00", "05:00", "07:00",
                                 "07:00", "09:00", "09:00", "11:00", "11:00", "13:00", "13:00", "15:00",
                                 "15:00", "17:00", "17:00", "19:00", "19:00", "21:00", "21:00", "23:00"};
  const char* const maxHm[24] = {"00:59", "02:59", "02:59", "04:59", "04:59", "06:59", "06:59", "08:59",
                                 "08:59", "10:59", "10:59", "12:59", "12:59", "14:59", "14:59", "16:59",
                                 "16:59", "18:59", "18:59", "20:59", "20:59", "22:59", "22:59", "23:59"};
  for (int hour = 0; hour < 24; ++hour) {
    const LunarTime time = LunarTime::fromYmdHms(2025, 6, 1, hour);
    EXPECT_EQ(time.getMinHm(), QString::fromLatin1(minHm[hour])) << hour;
    EXPECT_EQ(time.getMaxHm(), QString::fromLatin1(maxHm[hour])) << hour;
    EXPECT_EQ(time.toString(), time.getGanZhi());
  }
}

TEST(LunarTextTest, SmallValuesPrintTheirNames) {
  const char* const stars[9] = {"一白水天枢", "二黑土天璇", "三碧木天玑", "四绿木天权", "五黄土玉衡",
                                "六白金开阳", "七赤金摇光", "八白土洞明", "九紫火隐元"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(NineStar::fromIndex(i).toString(), QString::fromUtf8(stars[i]));

  // The first day of the nines and of the dog days.
  const auto nines = Solar::fromYmd(2025, 12, 21).getLunar().getShuJiu();
  ASSERT_TRUE(nines);
  EXPECT_EQ(nines->toString(), QStringLiteral("一九"));
  const JieQi term = Solar::fromYmd(2026, 2, 5).getLunar().getPrevJieQi();
  EXPECT_EQ(term.toString(), QStringLiteral("立春"));
  EXPECT_EQ(term.toString(), term.getName());
  const auto fu = Solar::fromYmd(2025, 7, 20).getLunar().getFu();
  ASSERT_TRUE(fu);
  EXPECT_EQ(fu->toString(), fu->name);

  EXPECT_EQ(Solar::fromYmd(2025, 3, 7).toString(), QStringLiteral("2025-03-07"));
  EXPECT_EQ(Solar::fromYmd(987, 1, 2).toString(), QStringLiteral("0987-01-02"));
}

TEST(LunarTextTest, SolarFromADateTimeKeepsItsFields) {
  // No zone conversion: a UTC value keeps its own fields.
  for (const DateTime& value : {DateTime::local(2025, 12, 31, 23, 59, 58), DateTime::utc(2024, 2, 29, 0, 0, 1)}) {
    const Solar solar = Solar::fromDate(value);
    EXPECT_EQ(solar.getYear(), value.year());
    EXPECT_EQ(solar.getMonth(), value.month());
    EXPECT_EQ(solar.getDay(), value.day());
    EXPECT_EQ(solar.getHour(), value.hour());
    EXPECT_EQ(solar.getMinute(), value.minute());
    EXPECT_EQ(solar.getSecond(), value.second());
  }
}

}  // namespace
