#include "almanac/auspicious_day_search.h"

#include "almanac/almanac_yi_ji.h"
#include "almanac/auspicious_activity_catalog.h"
#include "lunar/calendar/solar.h"

#include <gtest/gtest.h>

namespace {

using namespace AuspiciousDaySearch;

AuspiciousDay dayOf(int y, int m, int d, qint64 fromToday) {
  return AuspiciousDay{{y, m, d}, Solar::fromYmd(y, m, d).getLunar(), fromToday};
}

TEST(AuspiciousDaySearch, RangesMoveByCalendarDays) {
  EXPECT_EQ(initialRange({2025, 1, 1}), std::make_pair(DateTriple{2025, 1, 1}, DateTriple{2025, 4, 3}));
  EXPECT_EQ(initialRange({2024, 12, 31}).second, (DateTriple{2025, 4, 2}));
  // Across a clock change the range still counts days (Berlin and New York both change in March).
  EXPECT_EQ(initialRange({2025, 3, 1}).second, (DateTriple{2025, 6, 1}));
  EXPECT_EQ(endAfterStartChange({2025, 5, 1}, {2025, 4, 3}), (DateTriple{2025, 8, 1}));
  EXPECT_EQ(endAfterStartChange({2025, 2, 1}, {2025, 4, 3}), (DateTriple{2025, 4, 3}));
  EXPECT_EQ(endAfterStartChange({2025, 4, 3}, {2025, 4, 3}), (DateTriple{2025, 4, 3}));
}

TEST(AuspiciousDaySearch, FindsExactlyTheSuitableDaysInOrder) {
  const DateTriple today{2025, 3, 5};
  const auto found = search(QStringLiteral("嫁娶"), {2025, 3, 1}, {2025, 12, 31}, today);
  // The reference: every day of the range, one by one.
  std::vector<DateTriple> expected;
  for (Solar s = Solar::fromYmd(2025, 3, 1); s.getYear() == 2025; s = s.nextDay(1))
    if (AlmanacYiJi::fromLunar(s.getLunar()).isSuitable(QStringLiteral("嫁娶")))
      expected.push_back({s.getYear(), s.getMonth(), s.getDay()});
  ASSERT_EQ(found.size(), expected.size());
  ASSERT_FALSE(found.empty());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].date, expected[i]);
    const Solar s = Solar::fromYmd(found[i].date.year, found[i].date.month, found[i].date.day);
    EXPECT_EQ(found[i].daysFromToday, s.subtract(Solar::fromYmd(2025, 3, 5)));
  }
}

TEST(AuspiciousDaySearch, FindsNothingForAWordTheEngineLacksOrNoWord) {
  EXPECT_TRUE(search(QStringLiteral("纳媒"), {2025, 1, 1}, {2025, 12, 31}, {2025, 1, 1}).empty());
  EXPECT_TRUE(search(QString(), {2025, 1, 1}, {2025, 12, 31}, {2025, 1, 1}).empty());
  EXPECT_TRUE(search(QStringLiteral("祭祀"), {2025, 4, 3}, {2025, 4, 2}, {2025, 1, 1}).empty());
  EXPECT_FALSE(search(QStringLiteral("祭祀"), {2025, 1, 1}, {2025, 12, 31}, {2025, 1, 1}).empty());
}

TEST(AuspiciousDaySearch, AnEndOutsideTheEngineIsSkippedAndACancelStops) {
  const auto found = search(QStringLiteral("祭祀"), {2100, 12, 1}, {2101, 2, 28}, {2100, 12, 1});
  for (const auto& d : found) EXPECT_LE(d.date.year, 2101);
  std::atomic_bool cancelled = true;
  EXPECT_TRUE(search(QStringLiteral("祭祀"), {2025, 1, 1}, {2035, 1, 1}, {2025, 1, 1}, &cancelled).empty());
}

TEST(AuspiciousDaySearch, DayTextsAndLabels) {
  const AuspiciousDay d = dayOf(2025, 3, 8, 3);
  EXPECT_EQ(d.lunarDayDesc(), QStringLiteral("二月初九"));
  EXPECT_EQ(d.ganzhiDesc(), QStringLiteral("乙巳年 己卯月 丙子日[属蛇]"));
  EXPECT_EQ(d.zhiXing(), QStringLiteral("收日"));
  EXPECT_TRUE(d.xiuDesc().endsWith(QStringLiteral("宿星")));
  EXPECT_TRUE(d.isWeekend());
  EXPECT_EQ(d.weekdayName(), QStringLiteral("周六"));
  EXPECT_FALSE(dayOf(2025, 3, 7, 0).isWeekend());
  EXPECT_TRUE(dayOf(2025, 3, 9, 0).isWeekend());
  const std::pair<qint64, const char*> labels[] = {{0, "今天"}, {1, "1天后"}, {3, "3天后"}, {-2, "2天前"}, {-5, "5天前"}};
  for (const auto& [n, label] : labels) EXPECT_EQ(dayOf(2025, 3, 8, n).daysLabel(), QString::fromUtf8(label));
  EXPECT_EQ(dateWithWeekday({2025, 3, 8}), QStringLiteral("2025.03.08 周六"));
}

TEST(AuspiciousDaySearch, ShareTextAndWeekendFilter) {
  EXPECT_EQ(shareText(QStringLiteral("嫁娶"), {dayOf(2025, 3, 8, 3)}),
            QStringLiteral("宜嫁娶的日子：\n\n2025.03.08 周六  二月初九  3天后\n"));
  EXPECT_EQ(shareText(QStringLiteral("嫁娶"), {}), QStringLiteral("宜嫁娶的日子：\n\n"));
  const std::vector<AuspiciousDay> days = {dayOf(2025, 3, 7, 2), dayOf(2025, 3, 8, 3), dayOf(2025, 3, 9, 4),
                                           dayOf(2025, 3, 10, 5)};
  const auto weekends = weekendsOnly(days);
  ASSERT_EQ(weekends.size(), 2u);
  EXPECT_EQ(weekends[0].date, (DateTriple{2025, 3, 8}));
  EXPECT_EQ(weekends[1].date, (DateTriple{2025, 3, 9}));
}

TEST(AuspiciousActivityCatalog, SixCategoriesInOrderWithTheirActivities) {
  const auto& catalog = auspiciousActivityCatalog();
  QStringList names;
  QList<int> sizes;
  for (const auto& c : catalog) {
    names << c.name;
    sizes << int(c.items.size());
  }
  EXPECT_EQ(names, (QStringList{"热门", "婚姻", "生活", "工商", "建筑", "祭祀"}));
  EXPECT_EQ(sizes, (QList<int>{9, 6, 12, 9, 9, 9}));
  // The two 订盟 entries differ in their description; 嫁娶 is one value in two places.
  EXPECT_EQ(catalog[0].items[5].name, catalog[3].items[4].name);
  EXPECT_NE(catalog[0].items[5].description, catalog[3].items[4].description);
  EXPECT_EQ(catalog[0].items[0], catalog[1].items[0]);
  EXPECT_EQ(auspiciousChipColumns(359.5), 3);
  EXPECT_EQ(auspiciousChipColumns(360), 4);
}

}  // namespace
