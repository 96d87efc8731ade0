#include "calendar/event/calendar_lunar_day.h"
#include "time/date_time.h"

#include <gtest/gtest.h>

namespace {

struct Known {
  int year, month, day;
  int lunarMonth, lunarDay;
  const char* term;
  std::optional<QString> label;
};

// Dates from the published conversion tables; dog days and nine-nines counted
// from the 2024 winter solstice and the 2025 summer solstice.
TEST(CalendarLunarDayTest, KnownDays) {
  const Known table[] = {
      {2025, 1, 29, 1, 1, "", std::nullopt},               // new year
      {2025, 2, 3, 1, 6, "立春", std::nullopt},
      {2025, 7, 25, -6, 1, "", std::nullopt},              // first day of the leap sixth month
      {2025, 8, 22, -6, 29, "", std::nullopt},
      {2024, 12, 21, 11, 21, "冬至", QStringLiteral("冬一九")},
      {2024, 12, 30, 11, 30, "", QStringLiteral("冬二九")},
      {2024, 12, 31, 12, 1, "", std::nullopt},              // second day of 二九
      {2025, 7, 20, 6, 26, "", QStringLiteral("初伏")},
      {2025, 7, 21, 6, 27, "", std::nullopt},
  };
  for (const Known& k : table) {
    SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(k.year).arg(k.month).arg(k.day).toStdString());
    const auto facts = CalendarLunarDay::forDate(k.year, k.month, k.day);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->lunarMonth, k.lunarMonth);
    EXPECT_EQ(facts->lunarDay, k.lunarDay);
    EXPECT_EQ(facts->solarTerm, QString::fromUtf8(k.term));
    EXPECT_EQ(facts->sanfuShujiuLabel, k.label);
  }
}

TEST(CalendarLunarDayTest, DatesThatDoNotExistGiveNothing) {
  EXPECT_FALSE(CalendarLunarDay::forDate(2025, 2, 29).has_value());
  EXPECT_FALSE(CalendarLunarDay::forDate(2025, 13, 1).has_value());
  EXPECT_FALSE(CalendarLunarDay::forDate(2025, 4, 0).has_value());
}

// Least recently used: a hit makes the entry the newest again.
TEST(CalendarLunarDayTest, CacheKeepsTheLastFiveHundredTwelveDates) {
  const auto facts = CalendarLunarDay::forDate(2030, 6, 15);
  ASSERT_TRUE(CalendarLunarDay::isCached(2030, 6, 15));

  auto askOthers = [](int firstDayOffset, int count) {
    const DateTime first = DateTime::local(1990, 1, 1).addDays(firstDayOffset);
    for (int i = 0; i < count; ++i) {
      const DateTime d = first.addDays(i);
      ASSERT_TRUE(CalendarLunarDay::forDate(d.year(), d.month(), d.day()).has_value());
    }
  };
  askOthers(0, CalendarLunarDay::cacheCapacity - 1);
  EXPECT_TRUE(CalendarLunarDay::isCached(2030, 6, 15));
  EXPECT_EQ(CalendarLunarDay::forDate(2030, 6, 15), facts);  // a hit, now the newest again
  askOthers(1000, CalendarLunarDay::cacheCapacity - 1);
  EXPECT_TRUE(CalendarLunarDay::isCached(2030, 6, 15));
  askOthers(2000, 1);
  EXPECT_FALSE(CalendarLunarDay::isCached(2030, 6, 15));
  EXPECT_EQ(CalendarLunarDay::forDate(2030, 6, 15), facts);
}

}  // namespace
