#include "lunar/calendar/solar.h"
#include "lunar/calendar/util/solar_util.h"
#include "lunar_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(SolarTest, JulianDays) {
  EXPECT_EQ(Solar::fromYmdHms(2000, 1, 1, 12, 0, 0).getJulianDay(), 2451545.0);
  EXPECT_EQ(Solar::fromYmd(2000, 1, 1).getJulianDay(), 2451544.5);
  EXPECT_EQ(Solar::fromYmd(1582, 10, 15).getJulianDay(), 2299160.5);
  EXPECT_EQ(Solar::fromYmd(1582, 10, 4).getJulianDay(), 2299159.5);
  EXPECT_EQ(Solar::fromJulianDay(2451544.5).toYmdHms(), QStringLiteral("2000-01-01 00:00:00"));
  EXPECT_EQ(Solar::fromJulianDay(0.0).toYmdHms(), QStringLiteral("-4712-01-01 12:00:00"));
  EXPECT_EQ(Solar::fromJulianDay(2451545.4999999).toYmdHms(), QStringLiteral("2000-01-02 00:00:00"));
  // Round trip through the Julian day for a few instants, the calendar switch included.
  for (const Solar& s : {Solar::fromYmdHms(1582, 10, 4, 23, 59, 59), Solar::fromYmdHms(1582, 10, 15, 0, 0, 1),
                         Solar::fromYmdHms(-100, 2, 29, 6, 30, 0), Solar::fromYmdHms(2100, 12, 31, 18, 0, 0)}) {
    EXPECT_EQ(Solar::fromJulianDay(s.getJulianDay()), s) << s.toYmdHms().toStdString();
  }
}

TEST(SolarTest, NonFiniteJulianDayDoesNotCrash) {
  EXPECT_EQ(Solar::fromJulianDay(std::numeric_limits<double>::quiet_NaN()), Solar::fromJulianDay(0.0));
  EXPECT_NO_THROW((void)Solar::fromJulianDay(1e300));
}

TEST(SolarTest, WeekdaysAndTexts) {
  EXPECT_EQ(Solar::fromYmd(2000, 1, 1).getWeek(), 6);
  EXPECT_EQ(Solar::fromYmd(1582, 10, 4).getWeek(), 4);
  EXPECT_EQ(Solar::fromYmd(1582, 10, 15).getWeek(), 5);
  EXPECT_EQ(Solar::fromYmd(5, 1, 9).toYmd(), QStringLiteral("0005-01-09"));
  EXPECT_TRUE(Solar::fromYmd(980, 3, 1).toYmd().startsWith(QStringLiteral("0980")));
  EXPECT_EQ(Solar::fromYmdHms(2025, 3, 7, 8, 5, 0).toYmdHms(), QStringLiteral("2025-03-07 08:05:00"));
  EXPECT_EQ(Solar::fromYmd(2025, 3, 7).toString(), QStringLiteral("2025-03-07"));
}

TEST(SolarTest, MovingAndCountingDays) {
  EXPECT_EQ(Solar::fromYmd(1582, 10, 4).nextDay(1).toYmd(), QStringLiteral("1582-10-15"));
  EXPECT_EQ(Solar::fromYmd(1582, 10, 15).nextDay(-1).toYmd(), QStringLiteral("1582-10-04"));
  EXPECT_EQ(Solar::fromYmd(1582, 10, 1).nextDay(12).toYmd(), QStringLiteral("1582-10-23"));
  EXPECT_EQ(Solar::fromYmd(2024, 12, 31).nextDay(1).toYmd(), QStringLiteral("2025-01-01"));
  EXPECT_EQ(Solar::fromYmd(2025, 3, 1).nextDay(-1).toYmd(), QStringLiteral("2025-02-28"));
  EXPECT_EQ(Solar::fromYmdHms(2025, 3, 1, 7, 8, 9).nextDay(400).toYmdHms(), QStringLiteral("2026-04-05 07:08:09"));
  EXPECT_EQ(SolarUtil::getDaysBetween(1582, 10, 4, 1582, 10, 15), 1);
  EXPECT_EQ(SolarUtil::getDaysBetween(2025, 1, 1, 2024, 12, 31), -1);
  EXPECT_EQ(SolarUtil::getDaysBetween(2000, 1, 1, 2025, 1, 1), 9132);
  EXPECT_EQ(Solar::fromYmd(2025, 1, 1).subtract(Solar::fromYmd(2000, 1, 1)), 9132);
  EXPECT_EQ(SolarUtil::getDaysOfYear(1582), 355);
  EXPECT_EQ(SolarUtil::getDaysOfYear(1500), 366);
  EXPECT_EQ(SolarUtil::getDaysOfYear(1900), 365);
  EXPECT_EQ(SolarUtil::getDaysOfYear(2000), 366);
  EXPECT_TRUE(SolarUtil::isLeapYear(-4));
  EXPECT_EQ(SolarUtil::getDaysOfMonth(1582, 10), 21);
  EXPECT_EQ(SolarUtil::getDaysInYear(1582, 10, 4), 277);
  EXPECT_EQ(SolarUtil::getDaysInYear(1582, 10, 15), 278);
}

TEST(SolarTest, Comparisons) {
  const Solar a = Solar::fromYmdHms(2025, 1, 1, 10, 0, 0);
  const Solar b = Solar::fromYmdHms(2025, 1, 1, 10, 0, 1);
  EXPECT_TRUE(a.isBefore(b));
  EXPECT_TRUE(b.isAfter(a));
  EXPECT_FALSE(a.isBefore(a));
  EXPECT_FALSE(a.isAfter(a));
}

TEST(SolarTest, InvalidDatesRaiseTheirMessages) {
  struct Case {
    int y, m, d, h, mi, s;
    const char* message;
  };
  const Case cases[] = {
      {1582, 10, 10, 0, 0, 0, "wrong solar year 1582 month 10 day 10"},
      {2023, 2, 29, 0, 0, 0, "only 28 days in solar year 2023 month 2"},
      {1582, 10, 32, 0, 0, 0, "only 21 days in solar year 1582 month 10"},
      {2025, 13, 1, 0, 0, 0, "wrong month 13"},
      {2025, 1, 0, 0, 0, 0, "wrong day 0"},
      {2025, 1, 1, 24, 0, 0, "wrong hour 24"},
      {2025, 1, 1, 0, 60, 0, "wrong minute 60"},
      {2025, 1, 1, 0, 0, -1, "wrong second -1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calendarErrorOf([&] { (void)Solar::fromYmdHms(c.y, c.m, c.d, c.h, c.mi, c.s); }),
              QString::fromUtf8(c.message));
  }
  EXPECT_EQ(calendarErrorOf([] { (void)Solar::fromYmdHms(1582, 10, 31, 0, 0, 0); }), QString());
  EXPECT_EQ(calendarErrorOf([] { (void)SolarUtil::getDaysBetween(1582, 10, 5, 2000, 1, 1); }),
            QStringLiteral("wrong solar year 1582 month 10 day 5"));
}

TEST(SolarTest, FestivalsAndZodiac) {
  EXPECT_EQ(Solar::fromYmd(2025, 5, 11).getFestivals(), QStringList{QStringLiteral("母亲节")});
  EXPECT_EQ(Solar::fromYmd(2025, 3, 31).getFestivals(), QStringList{QStringLiteral("全国中小学生安全教育日")});
  // 2021-03-29 is the last Monday of March in week 5.
  EXPECT_EQ(Solar::fromYmd(2021, 3, 29).getFestivals(), QStringList{QStringLiteral("全国中小学生安全教育日")});
  EXPECT_EQ(Solar::fromYmd(2025, 10, 6).getFestivals(), QStringList{QStringLiteral("世界住房日")});
  EXPECT_EQ(Solar::fromYmd(2025, 11, 27).getFestivals(), QStringList{QStringLiteral("感恩节")});
  // A fixed-date festival comes before a weekday one on the same day (2026-10-01 is no
  // Monday; 2029-10-01 is the first Monday of October).
  EXPECT_EQ(Solar::fromYmd(2029, 10, 1).getFestivals(),
            (QStringList{QStringLiteral("国庆节"), QStringLiteral("世界住房日")}));
  EXPECT_TRUE(Solar::fromYmd(2025, 3, 30).getFestivals().isEmpty());
  EXPECT_EQ(Solar::fromYmd(2025, 3, 21).getXingZuo(), QStringLiteral("白羊"));
  EXPECT_EQ(Solar::fromYmd(2025, 1, 19).getXingZuo(), QStringLiteral("摩羯"));
  EXPECT_EQ(Solar::fromYmd(2025, 12, 22).getXingZuo(), QStringLiteral("摩羯"));
  EXPECT_EQ(Solar::fromYmd(2025, 2, 18).getXingZuo(), QStringLiteral("水瓶"));
  EXPECT_EQ(Solar::fromYmd(2025, 3, 20).getXingZuo(), QStringLiteral("双鱼"));
}

}  // namespace
