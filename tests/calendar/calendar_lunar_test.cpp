#include "calendar/calendar_manager.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <gtest/gtest.h>

namespace {

struct LunarFixture {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<Engine> engine;
  LunarFixture() {
    Engine::Options o;
    o.clock = clock;
    engine = std::make_unique<Engine>(o);
  }
  CalendarManager& cal() { return engine->get<CalendarManager>(); }
  void setToday(int y, int m, int d) {
    clock->setMicros(DateTime::local(y, m, d, 12).microsecondsSinceEpoch());
    cal().refreshToday();
  }
};

TEST(CalendarLunar, AgesOnKnownDays) {
  LunarFixture f;
  struct Case {
    int todayY, todayM, todayD;
    int y, m, d;
    bool lunar, leap;
    AgeInfo expected;
    const char* why;
  };
  const Case cases[] = {
      {2025, 2, 28, 2000, 2, 29, false, false, {24, 26}, "29 February not reached in a common year"},
      {2025, 3, 1, 2000, 2, 29, false, false, {25, 26}, "reached on 1 March"},
      {2025, 1, 28, 2000, 6, 1, false, false, {24, 25}, "before the lunar new year: lunar year 2024"},
      {2025, 1, 29, 2000, 6, 1, false, false, {24, 26}, "the lunar new year adds a nominal year"},
      {2026, 2, 16, 1990, 1, 1, true, false, {35, 36}, "last day of lunar year 2025"},
      {2026, 2, 17, 1990, 1, 1, true, false, {36, 37}, "lunar new year's day 2026"},
      // Born in the leap sixth month of 2025; lunar 2026 has no leap sixth month, so
      // the birthday is the ordinary 6-10 (2026-07-23).
      {2026, 7, 22, 2025, 6, 10, true, true, {0, 2}, "leap birth month counted in the ordinary month"},
      {2026, 7, 23, 2025, 6, 10, true, true, {1, 2}, "ordinary month's day reached"},
      // Lunar 2025 month 12 has 29 days: a birthday on the 30th falls on 2026-02-16.
      {2026, 2, 15, 2000, 12, 30, true, false, {24, 26}, "30th of a short month not reached"},
      {2026, 2, 16, 2000, 12, 30, true, false, {25, 26}, "30th counts on the 29th"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    f.setToday(c.todayY, c.todayM, c.todayD);
    EXPECT_EQ(f.cal().calcAge(c.y, c.m, c.d, c.lunar, c.leap), c.expected);
  }
  EXPECT_EQ((AgeInfo{3, 4}).toMap(), (Json{{"zhouSui", 3}, {"xuSui", 4}}));
}

TEST(CalendarLunar, SanfuShujiuLabels) {
  LunarFixture f;
  auto& settings = f.engine->get<SettingsManager>();
  settings.set(Setting::showSanfuShujiuInCalendar, true);
  EXPECT_EQ(f.cal().getSanfuShujiuLabel(2025, 7, 20), QString("初伏"));
  EXPECT_EQ(f.cal().getSanfuShujiuLabel(2025, 7, 30), QString("中伏"));
  EXPECT_EQ(f.cal().getSanfuShujiuLabel(2025, 8, 9), QString("末伏"));
  EXPECT_FALSE(f.cal().getSanfuShujiuLabel(2025, 8, 19));
  EXPECT_FALSE(f.cal().getSanfuShujiuLabel(2025, 7, 21));  // inside 初伏, not its first day
  EXPECT_EQ(f.cal().getSanfuShujiuLabel(2024, 12, 21), QString("冬一九"));
  EXPECT_EQ(f.cal().getSanfuShujiuLabel(2024, 12, 30), QString("冬二九"));
  EXPECT_FALSE(f.cal().getSanfuShujiuLabel(2024, 12, 22));
  EXPECT_FALSE(f.cal().getSanfuShujiuLabel(2025, 2, 30));
  settings.set(Setting::showSanfuShujiuInCalendar, false);
  EXPECT_FALSE(f.cal().getSanfuShujiuLabel(2025, 7, 20));
}

TEST(CalendarLunar, LunarInfoOfADate) {
  const auto leap = CalendarManager::getLunarInfo(2025, 7, 25);
  ASSERT_TRUE(leap);
  EXPECT_EQ((*leap)["solar"], (Json{{"year", 2025}, {"month", 7}, {"day", 25}, {"date_str", "2025-07-25"}}));
  EXPECT_EQ((*leap)["lunar"], (Json{{"year", 2025},
                                    {"month", -6},
                                    {"day", 1},
                                    {"is_leap_month", true},
                                    {"month_cn", "闰六"},
                                    {"day_cn", "初一"},
                                    {"gan_zhi_year", "乙巳"},
                                    {"zodiac", "蛇"},
                                    {"jieqi", ""}}));
  EXPECT_EQ((*leap)["week"], "星期五");

  const auto newYear = CalendarManager::getLunarInfo(DateTime::local(2026, 2, 17, 9, 30));
  ASSERT_TRUE(newYear);
  EXPECT_EQ((*newYear)["lunar"]["month_cn"], "正");
  EXPECT_EQ((*newYear)["lunar"]["is_leap_month"], false);
  EXPECT_EQ((*newYear)["lunar"]["gan_zhi_year"], "丙午");
  EXPECT_EQ((*newYear)["lunar"]["zodiac"], "马");
  EXPECT_EQ((*newYear)["solar"]["date_str"], "2026-02-17");

  const auto springBegins = CalendarManager::getLunarInfo(2026, 2, 4);
  ASSERT_TRUE(springBegins);
  EXPECT_EQ((*springBegins)["lunar"]["jieqi"], "立春");

  EXPECT_FALSE(CalendarManager::getLunarInfo(2025, 2, 30));
}

TEST(TrainTickets, SaleDaysAndTheirLabels) {
  LunarFixture f;
  auto& cal = f.cal();
  // 15 days ahead: 2025-09-17 sells 2025-10-01.
  auto national = cal.getTrainTicketSaleInfo(DateTime::local(2025, 9, 17, 18, 5), false, 15);
  ASSERT_TRUE(national);
  EXPECT_EQ(national->saleDate, DateTime::local(2025, 9, 17));
  EXPECT_EQ(national->departureDate, DateTime::local(2025, 10, 1));
  EXPECT_EQ(national->holiday, "国庆");
  EXPECT_TRUE(national->isHolidayWindow);
  EXPECT_FALSE(national->showLunar);
  EXPECT_EQ(national->calendarLabel(), "抢国庆");
  EXPECT_EQ(national->previewLabel(), "抢国庆");
  EXPECT_EQ(national->tooltip(), "10月1日车票今日开售");
  EXPECT_FALSE(national->lunarDepartureLabel());

  // Inside the window but not the festival's day: answered even for holiday windows only.
  auto inWindow = cal.getTrainTicketSaleInfo(DateTime::local(2025, 9, 21), true, 15);
  ASSERT_TRUE(inWindow);
  EXPECT_EQ(inWindow->holiday, "10.5");
  EXPECT_FALSE(inWindow->isHolidayWindow);
  EXPECT_EQ(inWindow->departureLabel(), "10月5日");
  EXPECT_EQ(inWindow->previewLabel(), "10月5日\n出发");

  // In the Spring Festival window (9 Feb – 3 Mar 2026): labelled by the lunar day.
  auto lateTwelfth = cal.getTrainTicketSaleInfo(DateTime::local(2026, 1, 27), false, 15);
  ASSERT_TRUE(lateTwelfth);
  EXPECT_EQ(lateTwelfth->departureDate, DateTime::local(2026, 2, 10));
  EXPECT_TRUE(lateTwelfth->showLunar);
  EXPECT_EQ(lateTwelfth->holiday, "廿三");
  EXPECT_EQ(lateTwelfth->departureLabel(), "腊月廿三");
  EXPECT_EQ(lateTwelfth->lunarDepartureLabel(), QString("腊月廿三"));
  auto firstMonth = cal.getTrainTicketSaleInfo(DateTime::local(2026, 2, 6), false, 15);
  ASSERT_TRUE(firstMonth);
  EXPECT_EQ(firstMonth->departureDate, DateTime::local(2026, 2, 20));
  EXPECT_EQ(firstMonth->departureLabel(), "初四");
  auto springFestival = cal.getTrainTicketSaleInfo(DateTime::local(2026, 2, 17), false, 1);
  ASSERT_TRUE(springFestival);
  EXPECT_EQ(springFestival->holiday, "春节");
  EXPECT_TRUE(springFestival->showLunar);

  // New Year's Day, and the days before it in the old year's map.
  auto newYear = cal.getTrainTicketSaleInfo(DateTime::local(2025, 12, 18), false, 15);
  ASSERT_TRUE(newYear);
  EXPECT_EQ(newYear->departureLabel(), "元旦节");
  EXPECT_EQ(newYear->calendarLabel(), "抢元旦");
  EXPECT_EQ(cal.isQiangpiaoDate(2025, 12, 30), (TicketTravelEntry{"", true}));
  EXPECT_EQ(cal.isQiangpiaoDate(2025, 10, 1)->toMap(), (Json{{"solar", true}, {"holiday", "国庆"}}));

  // 2020: the Mid-Autumn Festival fell on National Day.
  EXPECT_EQ(cal.isQiangpiaoDate(2020, 10, 1), (TicketTravelEntry{"中秋·国庆", true}));

  // Pre-sale days are clamped to 1–60.
  EXPECT_EQ(cal.getTrainTicketSaleInfo(DateTime::local(2025, 10, 1), false, 0)->departureDate,
            DateTime::local(2025, 10, 1));
  EXPECT_EQ(cal.getTrainTicketSaleInfo(DateTime::local(2025, 8, 1), false, 90)->departureDate,
            DateTime::local(2025, 9, 29));

  // Outside every window.
  EXPECT_FALSE(cal.getTrainTicketSaleInfo(DateTime::local(2025, 3, 1), true, 15));
  auto ordinary = cal.getTrainTicketSaleInfo(DateTime::local(2025, 3, 1), false, 15);
  ASSERT_TRUE(ordinary);
  EXPECT_EQ(ordinary->holiday, "3.15");
  EXPECT_EQ(ordinary->departureLabel(), "3月15日");

  EXPECT_FALSE(cal.isQiangpiaoDate(2025, 2, 29));
  EXPECT_FALSE(cal.isQiangpiaoDate(1899, 1, 1));
  EXPECT_FALSE(cal.isQiangpiaoDate(2025, 3, 15));
}

}  // namespace
