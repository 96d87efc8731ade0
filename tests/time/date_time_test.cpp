#include "engine/clock.h"
#include "time/date_time.h"
#include "time/time_zone_database.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
TimeZoneRulesPtr zone(const char* id) {
  auto rules = TimeZoneDatabase::instance().find(QString::fromLatin1(id));
  EXPECT_TRUE(rules) << id;
  return rules;
}
}  // namespace

TEST(DateTime, FieldsOfPlainAndUtcValues) {
  const DateTime plain = DateTime::local(2024, 2, 29, 13, 45, 30, 123, 456);
  EXPECT_TRUE(plain.isLocal());
  EXPECT_EQ(plain.year(), 2024);
  EXPECT_EQ(plain.month(), 2);
  EXPECT_EQ(plain.day(), 29);
  EXPECT_EQ(plain.hour(), 13);
  EXPECT_EQ(plain.minute(), 45);
  EXPECT_EQ(plain.second(), 30);
  EXPECT_EQ(plain.millisecond(), 123);
  EXPECT_EQ(plain.microsecond(), 456);
  EXPECT_EQ(plain.weekday(), 4);  // Thursday
  EXPECT_EQ(plain.dayOfYear(), 60);

  const DateTime utc = DateTime::utc(1969, 12, 31, 23, 59, 59, 999);
  EXPECT_TRUE(utc.isUtc());
  EXPECT_EQ(utc.microsecondsSinceEpoch(), -1000);
  EXPECT_EQ(utc.millisecondsSinceEpoch(), -1);
  EXPECT_EQ(utc.weekday(), 3);  // Wednesday
  EXPECT_EQ(utc.year(), 1969);
  EXPECT_EQ(DateTime::utc(1970).microsecondsSinceEpoch(), 0);
}

TEST(DateTime, WeekdaysOfKnownDates) {
  struct Case {
    int y, m, d, weekday;
  } cases[] = {{2026, 3, 5, 4}, {2023, 3, 5, 7}, {2025, 12, 31, 3}, {2000, 1, 1, 6}, {1900, 1, 1, 1}, {1601, 1, 1, 1}};
  for (const auto& c : cases) EXPECT_EQ(DateTime::local(c.y, c.m, c.d).weekday(), c.weekday) << c.y << '-' << c.m;
}

TEST(DateTime, FieldsCarryOver) {
  EXPECT_EQ(DateTime::local(2024, 13, 1), DateTime::local(2025, 1, 1));
  EXPECT_EQ(DateTime::local(2024, 3, 0), DateTime::local(2024, 2, 29));
  EXPECT_EQ(DateTime::local(2024, 1, 1, 24), DateTime::local(2024, 1, 2));
  EXPECT_EQ(DateTime::local(2024, 0, 1), DateTime::local(2023, 12, 1));
}

TEST(DateTime, DayByDayCivilRoundTrip) {
  // Every day from 1600 to 2400: fields survive, weekdays advance, months add up.
  qint64 days = DateTime::daysFromCivil(1600, 1, 1);
  int weekday = DateTime::local(1600, 1, 1).weekday();
  for (int y = 1600; y <= 2400; ++y) {
    int yearDays = 0;
    for (int m = 1; m <= 12; ++m) {
      yearDays += DateTime::daysInMonth(y, m);
      for (int d = 1; d <= DateTime::daysInMonth(y, m); ++d, ++days) {
        ASSERT_EQ(DateTime::daysFromCivil(y, m, d), days);
        const auto c = DateTime::civilFromDays(days);
        ASSERT_TRUE(c.year == y && c.month == m && c.day == d) << y << '-' << m << '-' << d;
        const DateTime v = DateTime::local(y, m, d, 12);
        ASSERT_EQ(v.weekday(), weekday);
        weekday = weekday % 7 + 1;
      }
    }
    ASSERT_EQ(yearDays, DateTime::isLeapYear(y) ? 366 : 365);
  }
}

TEST(DateTime, CalendarAndElapsedArithmetic) {
  const DateTime v = DateTime::local(2024, 1, 31, 10, 30);
  EXPECT_EQ(v.addDays(1), DateTime::local(2024, 2, 1, 10, 30));
  EXPECT_EQ(v.addDays(-31), DateTime::local(2023, 12, 31, 10, 30));
  EXPECT_EQ(v.addMonths(1), DateTime::local(2024, 2, 29, 10, 30));
  EXPECT_EQ(v.addMonths(13), DateTime::local(2025, 2, 28, 10, 30));
  EXPECT_EQ(v.addMonths(-2), DateTime::local(2023, 11, 30, 10, 30));
  EXPECT_EQ(v.addYears(1), DateTime::local(2025, 1, 31, 10, 30));
  EXPECT_EQ(v.startOfDay(), DateTime::local(2024, 1, 31));
  EXPECT_EQ(v.withTime(23, 59, 59), DateTime::local(2024, 1, 31, 23, 59, 59));
  EXPECT_EQ(v.calendarDaysTo(DateTime::local(2024, 3, 1, 0, 1)), 30);
  EXPECT_EQ(DateTime::local(2024, 3, 1, 0, 1).calendarDaysTo(v), -30);
  EXPECT_TRUE(v.isSameDate(DateTime::local(2024, 1, 31, 23, 59)));

  const DateTime u = DateTime::utc(2024, 3, 10, 6);
  EXPECT_EQ(u + 90min, DateTime::utc(2024, 3, 10, 7, 30));
  EXPECT_EQ(u - 24h, DateTime::utc(2024, 3, 9, 6));
  EXPECT_EQ(DateTime::utc(2024, 3, 11) - u, 18h);
  EXPECT_EQ(u.addMillis(1).microsecondsSinceEpoch() - u.microsecondsSinceEpoch(), 1000);
}

TEST(DateTime, DeviceZoneIsPinnedByTheTestMain) {
  // tests run with TZ=Asia/Shanghai unless the caller set TZ
  if (qEnvironmentVariable("TZ") != QLatin1String("Asia/Shanghai")) GTEST_SKIP() << "TZ set by the caller";
  EXPECT_EQ(TimeZoneDatabase::deviceZoneId(), QStringLiteral("Asia/Shanghai"));
  const DateTime local = DateTime::local(2024, 1, 1, 8);
  EXPECT_EQ(local.toUtc(), DateTime::utc(2024, 1, 1, 0));
  EXPECT_EQ(DateTime::utc(2024, 5, 31, 20).toLocal(), DateTime::local(2024, 6, 1, 4));
  EXPECT_EQ(DateTime::fromMillis(0), DateTime::local(1970, 1, 1, 8));
  EXPECT_TRUE(local.isAtSameMomentAs(DateTime::utc(2024, 1, 1)));
  EXPECT_NE(local, DateTime::utc(2024, 1, 1));  // same instant, other kind
  EXPECT_TRUE(DateTime::utc(2024, 1, 1, 0, 0, 1).isAfter(local));
}

TEST(DateTime, NowComesFromTheClock) {
  ManualClock clock(DateTime::utc(2026, 3, 1, 4, 5, 6).microsecondsSinceEpoch());
  EXPECT_EQ(DateTime::now(clock, DateTimeKind::utc), DateTime::utc(2026, 3, 1, 4, 5, 6));
  EXPECT_TRUE(DateTime::now(clock).isLocal());
  EXPECT_TRUE(DateTime::now(clock).isAtSameMomentAs(DateTime::utc(2026, 3, 1, 4, 5, 6)));
}

TEST(DateTime, WallClocksInZonesFollowTheOneRule) {
  const auto ny = zone("America/New_York");
  ASSERT_TRUE(ny);
  // Spring gap: 02:30 moves forward to 03:30 EDT; autumn repeat: the first (EDT) 01:30.
  EXPECT_EQ(DateTime::local(2024, 3, 10, 2, 30).wallClockToUtc(*ny), DateTime::utc(2024, 3, 10, 7, 30));
  EXPECT_EQ(DateTime::local(2024, 11, 3, 1, 30).wallClockToUtc(*ny), DateTime::utc(2024, 11, 3, 5, 30));
  EXPECT_EQ(DateTime::utc(2024, 11, 3, 6, 30).toWallClockIn(*ny), DateTime::local(2024, 11, 3, 1, 30));
  EXPECT_EQ(DateTime::utc(2024, 7, 1).toWallClockIn(*ny), DateTime::local(2024, 6, 30, 20));
}

TEST(DateTime, Iso8601FormatAndParse) {
  EXPECT_EQ(DateTime::local(2026, 3, 1).toIso8601(), QStringLiteral("2026-03-01T00:00:00.000"));
  EXPECT_EQ(DateTime::utc(2026, 3, 1, 8, 5, 9, 7).toIso8601(), QStringLiteral("2026-03-01T08:05:09.007Z"));
  EXPECT_EQ(DateTime::local(2026, 3, 1, 0, 0, 0, 1, 2).toIso8601(), QStringLiteral("2026-03-01T00:00:00.001002"));
  EXPECT_EQ(DateTime::utc(12345, 1, 1).toIso8601(), QStringLiteral("+012345-01-01T00:00:00.000Z"));

  struct Case {
    const char* text;
    std::optional<DateTime> expected;
  } cases[] = {
      {"2026-03-01T00:00:00.000", DateTime::local(2026, 3, 1)},
      {"2026-03-01", DateTime::local(2026, 3, 1)},
      {"20260301", DateTime::local(2026, 3, 1)},
      {"20260301T083000", DateTime::local(2026, 3, 1, 8, 30)},
      {"20260301T083000Z", DateTime::utc(2026, 3, 1, 8, 30)},
      {"2026-03-01 08:30", DateTime::local(2026, 3, 1, 8, 30)},
      {"2026-03-01T08", DateTime::local(2026, 3, 1, 8)},
      {"2026-03-01T08:30:15.5", DateTime::local(2026, 3, 1, 8, 30, 15, 500)},
      {"2026-03-01T08:30:15.1234567", DateTime::local(2026, 3, 1, 8, 30, 15, 123, 456)},
      {"2026-03-01T08:30:00+08:00", DateTime::utc(2026, 3, 1, 0, 30)},
      {"2026-03-01T08:30:00-0530", DateTime::utc(2026, 3, 1, 14, 0)},
      {"2026-03-01T08:30:00+08", DateTime::utc(2026, 3, 1, 0, 30)},
      {"2026-03-01T08:30:00.000Z", DateTime::utc(2026, 3, 1, 8, 30)},
      {"+012345-01-01T00:00:00.000Z", DateTime::utc(12345, 1, 1)},
      {"", std::nullopt},
      {"2026-02-30", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-03-01T24:00", std::nullopt},
      {"2026-03-01T08:", std::nullopt},
      {"2026-03-01T08:30:00+", std::nullopt},
      {"2026-03-01T08:30:00+08:", std::nullopt},
      {"2026-03-01T08:30:00.", std::nullopt},
      {"2026-03-01x", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTime::parseIso8601(QString::fromLatin1(c.text)), c.expected) << c.text;

  const DateTime round = DateTime::local(1999, 12, 31, 23, 59, 59, 999, 999);
  EXPECT_EQ(DateTime::parseIso8601(round.toIso8601()), round);
}

TEST(DateTime, OrdersByInstant) {
  std::vector<DateTime> values{DateTime::utc(2024, 1, 2), DateTime::utc(2023, 5, 1), DateTime::utc(2024, 1, 1)};
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values.front(), DateTime::utc(2023, 5, 1));
  EXPECT_EQ(values.back(), DateTime::utc(2024, 1, 2));
  EXPECT_LT(DateTime::local(2024, 1, 1), DateTime::local(2024, 1, 1, 0, 0, 0, 0, 1));
}
