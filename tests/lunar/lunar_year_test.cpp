#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/solar.h"
#include "lunar_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <climits>
#include <cmath>

namespace {

QString firstDay(const LunarMonth& m) { return Solar::fromJulianDay(m.firstJulianDay).toYmd(); }

TEST(LunarYearTest, KnownMonths) {
  struct Case {
    int year, month;
    const char* firstDay;
    int days;
  };
  const Case cases[] = {
      {2025, 1, "2025-01-29", 30},  {2025, -6, "2025-07-25", 29}, {2025, 12, "2026-01-19", 29},
      {2023, -2, "2023-03-22", 29}, {2020, -4, "2020-05-23", 29}, {2033, -11, "2033-12-22", 29},
      {2024, 1, "2024-02-10", 29},  {1901, 1, "1901-02-19", 29},  {2100, 1, "2100-02-09", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.year).arg(c.month).toStdString());
    const auto m = LunarMonth::fromYm(c.year, c.month);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(firstDay(*m), QString::fromUtf8(c.firstDay));
    EXPECT_EQ(m->dayCount, c.days) << m->toString().toStdString();
  }
  EXPECT_EQ(LunarMonth::fromYm(2025, -6)->toString(), QStringLiteral("2025年闰六月(29)天"));
}

TEST(LunarYearTest, LeapMonths) {
  EXPECT_EQ(LunarYear::fromYear(2025)->getLeapMonth(), 6);
  EXPECT_EQ(LunarYear::fromYear(2023)->getLeapMonth(), 2);
  EXPECT_EQ(LunarYear::fromYear(2024)->getLeapMonth(), 0);
  const auto y2033 = LunarYear::fromYear(2033);
  EXPECT_EQ(y2033->getLeapMonth(), 11);
  QList<int> months;
  for (const LunarMonth& m : y2033->getMonths()) {
    if (m.year == 2033) months << m.month;
  }
  EXPECT_EQ(months, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -11, 12}));
  EXPECT_FALSE(LunarYear::fromYear(2025)->getMonth(13).has_value());
  EXPECT_FALSE(LunarYear::fromYear(2025)->getMonth(0).has_value());
  EXPECT_FALSE(LunarYear::fromYear(2025)->getMonth(-5).has_value());
  EXPECT_EQ(LunarYear::fromYear(2025)->toString(), QStringLiteral("2025"));
}

TEST(LunarYearTest, CacheGivesTheSameObjectForTheSameYear) {
  const auto a = LunarYear::fromYear(2031);
  const auto b = LunarYear::fromYear(2031);
  EXPECT_EQ(a.get(), b.get());
  const LunarYear fresh(2031);
  EXPECT_EQ(fresh.getMonths(), a->getMonths());
  EXPECT_EQ(fresh.getJieQiJulianDays(), a->getJieQiJulianDays());
}

TEST(LunarYearTest, EveryYearOf1900To2100StaysOnceComputed) {
  // An eight-year cache made conversions in random year order ~80 times slower than in
  // date order: each miss recomputed a year. Now a year of the everyday range is computed
  // once, whatever was asked in between.
  std::vector<std::shared_ptr<const LunarYear>> first;
  for (int year = 1900; year <= 2100; ++year) first.push_back(LunarYear::fromYear(year));
  std::vector<int> order;
  for (int year = 2100; year >= 1900; year -= 7) order.push_back(year);
  for (int year = 1900; year <= 2100; year += 3) order.push_back(year);
  for (int year : order) EXPECT_EQ(LunarYear::fromYear(year).get(), first[std::size_t(year - 1900)].get()) << year;
  // Outside the range years still convert, through the small list.
  EXPECT_EQ(LunarYear::fromYear(1850)->getYear(), 1850);
  EXPECT_EQ(LunarYear::fromYear(2300)->getYear(), 2300);
  EXPECT_EQ(LunarYear::fromYear(1900).get(), first.front().get());
}

TEST(LunarYearTest, InvariantsOfEveryYear) {
  for (int year = 1900; year <= 2100; ++year) {
    SCOPED_TRACE(year);
    const LunarYear ly(year);
    const auto& months = ly.getMonths();
    ASSERT_EQ(months.size(), 15u);
    for (std::size_t i = 0; i + 1 < months.size(); ++i) {
      EXPECT_TRUE(months[i].dayCount == 29 || months[i].dayCount == 30);
      EXPECT_EQ(months[i].firstJulianDay + months[i].dayCount, months[i + 1].firstJulianDay);
      EXPECT_EQ(months[i].firstJulianDay, std::floor(months[i].firstJulianDay));
    }
    int count = 0;
    int leaps = 0;
    int days = 0;
    int previous = 0;
    for (const LunarMonth& m : months) {
      if (m.year != year) continue;
      count++;
      days += m.dayCount;
      if (m.month < 0) {
        leaps++;
        EXPECT_EQ(-m.month, previous);  // the leap month follows its ordinary month
      } else {
        EXPECT_EQ(m.month, previous + 1);
      }
      previous = std::abs(m.month);
    }
    EXPECT_EQ(count, leaps ? 13 : 12);
    EXPECT_LE(leaps, 1);
    // The year's length is the span from its New Year to the next one.
    const double next = LunarMonth::fromYm(year + 1, 1)->firstJulianDay;
    EXPECT_EQ(days, static_cast<int>(next - ly.getMonth(1)->firstJulianDay));
  }
}

TEST(LunarYearTest, RoundTripEveryDay1900To2100) {
  Solar day = Solar::fromYmd(1900, 1, 1);
  const Solar end = Solar::fromYmd(2100, 12, 31);
  int count = 0;
  while (!day.isAfter(end)) {
    const Lunar lunar = day.getLunar();
    const Lunar back = Lunar::fromYmdHms(lunar.getYear(), lunar.getMonth(), lunar.getDay(), 0);
    if (!(back.getSolar() == day)) {
      ADD_FAILURE() << day.toYmd().toStdString() << " came back as " << back.getSolar().toYmd().toStdString();
      break;
    }
    day = day.nextDay(1);
    count++;
  }
  EXPECT_EQ(count, 73414);
}

}  // namespace

namespace {

TEST(LunarYearTest, ExtremeYearsComputeWithoutFailing) {
  for (int year : {-1000000, 1000000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(year);
    const LunarYear ly(year);
    EXPECT_EQ(ly.getMonths().size(), 15u);
    (void)Solar::fromYmd(year, 6, 1).getLunar();
  }
  // Far from the present the engine still gives a whole lunar calendar.
  const Lunar far = Lunar::fromYmd(9000, 1, 1);
  EXPECT_EQ(far.getSolar().getLunar().getYear(), 9000);
}

TEST(LunarYearTest, ConversionsOnSeveralThreadsAgree) {
  // The year cache is shared by every engine and worker: threads that convert days of
  // interleaved years (cache hits, misses and evictions) see the same dates as one thread.
  auto convertYears = [](int offset) {
    std::vector<std::string> out;
    for (int k = 0; k < 12; ++k) {
      const int year = 1990 + (k * 7 + offset * 3) % 40;
      for (Solar d = Solar::fromYmd(year, 1, 1); d.getYear() == year; d = d.nextDay(5))
        out.push_back(d.toYmd().toStdString() + ' ' + d.getLunar().toString().toStdString());
    }
    return out;
  };
  std::vector<std::vector<std::string>> expected;
  for (int t = 0; t < 4; ++t) expected.push_back(convertYears(t));
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { results[t] = convertYears(t); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(results, expected);
}

}  // namespace
