// The date card's facts of a day, and when they are computed again.

#include "almanac/date_card_data.h"
#include "calendar/calendar_world.h"

#include <gtest/gtest.h>

namespace {

using calendar_test::at;
using calendar_test::CalendarWorld;

TEST(DateCardData, SignsAndRelativeDays) {
  const std::tuple<int, int, const char*> signs[] = {{1, 19, "摩羯座"}, {1, 20, "水瓶座"}, {3, 20, "双鱼座"}, {3, 21, "白羊座"},
                                                     {10, 23, "天秤座"}, {10, 24, "天蝎座"}, {12, 21, "射手座"}, {12, 22, "摩羯座"}};
  for (const auto& [m, d, sign] : signs) EXPECT_EQ(DateCardData::constellationOf(m, d), QString::fromUtf8(sign)) << m << "-" << d;
  const std::pair<qint64, const char*> labels[] = {{0, "今天"}, {1, "明天"}, {-1, "昨天"}, {-3, "3天前"}, {5, "5天后"}};
  for (const auto& [n, label] : labels) EXPECT_EQ(DateCardData::relativeDayLabel(n), QString::fromUtf8(label));
}

TEST(DateCardData, YearProgressAndLists) {
  CalendarWorld w(at(2025, 3, 8, 10));
  auto& cache = w.engine->get<DateCardDataCache>();
  const auto first = cache.compute({2025, 1, 1}, w.events());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->dayOfYear, 1);
  const auto last = cache.compute({2025, 12, 31}, w.events());
  EXPECT_EQ(last->dayOfYear, 365);
  EXPECT_EQ(last->daysInYear, 365);
  EXPECT_EQ(cache.compute({2024, 12, 31}, w.events())->daysInYear, 366);
  const auto day = cache.compute({2025, 3, 8}, w.events());
  EXPECT_EQ(day->weekText, QStringLiteral("星期六"));
  EXPECT_EQ(day->relativeDayText, QStringLiteral("今天"));
  EXPECT_TRUE(day->quote.contains(QStringLiteral("—— ")));
}

// After midnight a kept record no longer says "今天".
TEST(DateCardData, ANewDayComputesTheRecordAgain) {
  CalendarWorld w(at(2025, 3, 8, 23, 59));
  auto& cache = w.engine->get<DateCardDataCache>();
  EXPECT_EQ(cache.compute({2025, 3, 8}, w.events())->relativeDayText, QStringLiteral("今天"));
  w.clock->setMicros(at(2025, 3, 9, 0, 1).microsecondsSinceEpoch());
  EXPECT_EQ(cache.compute({2025, 3, 8}, w.events())->relativeDayText, QStringLiteral("昨天"));
}

// A birthday stored after the day was shown gets its chip.
TEST(DateCardData, AStoreChangeComputesTheRecordAgain) {
  CalendarWorld w(at(2025, 3, 1, 10));
  auto& cache = w.engine->get<DateCardDataCache>();
  EXPECT_FALSE(cache.compute({2025, 3, 8}, w.events())->festivals.contains(QStringLiteral("小林的生日")));
  auto e = std::make_shared<CalendarEvent>();
  e->id = "bday";
  e->title = QStringLiteral("小林");
  e->start = at(2025, 3, 8);
  e->end = at(2025, 3, 9);
  e->allDay = true;
  e->categoryId = QStringLiteral("default_category_work");
  e->specialData = SpecialEventData{};
  e->specialData->type = SpecialEventType::birthday;
  w.events().addEvent(e);
  w.flush();
  EXPECT_TRUE(waitUntil([&] { return cache.compute({2025, 3, 8}, w.events())->festivals.join(' ').contains(QStringLiteral("小林")); }))
      << cache.compute({2025, 3, 8}, w.events())->festivals.join(' ').toStdString() << " items "
      << w.events().getEventsInRange(at(2025, 3, 8), at(2025, 3, 8)).size();
}

TEST(DateCardData, StoresAreKeptApartAndTheCacheIsBounded) {
  CalendarWorld w(at(2025, 3, 1, 10));
  auto& cache = w.engine->get<DateCardDataCache>();
  EventManager other(*w.engine, {.isTemp = true});
  cache.compute({2025, 3, 8}, w.events());
  cache.compute({2025, 3, 8}, other);
  EXPECT_EQ(cache.size(), 2);
  for (int i = 1; i <= 29; ++i) cache.compute({2025, 4, i}, w.events());
  EXPECT_EQ(cache.size(), 31);
  cache.compute({2025, 5, 1}, w.events());  // more than 30 kept: emptied first
  EXPECT_EQ(cache.size(), 1);
}

// Rest is the travel window first, then the work state and the weekend.
TEST(DateCardData, RestIsTheTravelWindowThenTheWorkStateAndTheWeekend) {
  CalendarWorld w(at(2025, 1, 10, 10));
  auto& calendar = w.engine->get<CalendarManager>();
  auto& cache = w.engine->get<DateCardDataCache>();
  ASSERT_TRUE(calendar.isQiangpiaoDate(2025, 1, 21).has_value());  // eight days before 春节, a Tuesday
  const auto tuesday = cache.compute({2025, 1, 21}, w.events());
  EXPECT_TRUE(tuesday->isRest);
  EXPECT_FALSE(tuesday->isMakeupWorkday);
  EXPECT_TRUE(cache.compute({2025, 1, 18}, w.events())->isRest);  // a Saturday
  if (calendar.getWorkState(2025, 1, 26) == QStringLiteral("班")) {  // the adjusted Sunday of 2025
    const auto sunday = cache.compute({2025, 1, 26}, w.events());
    EXPECT_EQ(sunday->isRest, calendar.isQiangpiaoDate(2025, 1, 26).has_value());
    EXPECT_TRUE(sunday->isMakeupWorkday);
  }
  // A workday outside every travel window is no rest day.
  ASSERT_FALSE(calendar.isQiangpiaoDate(2025, 3, 11).has_value());
  EXPECT_FALSE(cache.compute({2025, 3, 11}, w.events())->isRest);  // a Tuesday
  if (calendar.getWorkState(2025, 1, 29) == QStringLiteral("休")) { EXPECT_TRUE(cache.compute({2025, 1, 29}, w.events())->isRest); }
}

}  // namespace
