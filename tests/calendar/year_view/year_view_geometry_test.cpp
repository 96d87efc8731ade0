#include "calendar/year_view/year_month_layout.h"
#include "calendar/year_view/year_view_geometry.h"

#include <gtest/gtest.h>

namespace g = year_view_geometry;

TEST(YearViewGeometry, DesktopColumns) {
  struct Case {
    double width, scale;
    int columns;
    double cardWidth;
  } const cases[] = {
      {1400, 1.0, 3, (1360.0 + 12) / 3 - 12},  // usable width at its 1360 ceiling
      {1000, 1.0, 2, (968.0 + 12) / 2 - 12},
      {500, 1.0, 1, 468},
      {3000, 2.0, 2, (1360.0 + 12) / 2 - 12},  // 200 %: three columns would need 2184
      {1084, 2.0, 2, (1052.0 + 12) / 2 - 12},  // 200 %: two columns from 1052
      {1083, 2.0, 1, 1051},
      {100, 1.0, 1, 120},                      // usable width at its 120 floor
  };
  for (const Case& c : cases) {
    const g::Sizing s = g::desktop(c.width, c.scale);
    EXPECT_EQ(s.columns, c.columns) << c.width << " " << c.scale;
    EXPECT_DOUBLE_EQ(s.monthWidth, c.cardWidth) << c.width << " " << c.scale;
    EXPECT_EQ(s.spacing, 12);
  }
}

TEST(YearViewGeometry, CompactSizing) {
  struct Case {
    double width;
    bool phone;
    g::Sizing sizing;
    double extent;
  } const cases[] = {
      {700, false, {200, 200, 32, 3}, 200 * 4 + 40 + 32 * 4},  // 968
      {300, false, {138, 7 * 19 + 28, 8, 2}, 161 * 6 + 40 + 8 * 6},
      // Each column is a card and its spacing: at 800 three fit (four would cut the last card).
      {800, false, {200, 200, 32, 3}, 968},
      {900, false, {200, 200, 32, 4}, 200 * 3 + 40 + 32 * 3},
      {500, true, {200, 7 * 24 + 28, 8, 2}, 196 * 6 + 40 + 8 * 6},
  };
  for (const Case& c : cases) {
    const g::Sizing s = g::compact(c.width, c.phone);
    EXPECT_EQ(s, c.sizing) << c.width;
    EXPECT_DOUBLE_EQ(g::compactExtent(s), c.extent) << c.width;
    // Every card lies inside the width.
    EXPECT_LE(s.columns * s.monthWidth + (s.columns - 1) * s.spacing, c.width) << c.width;
  }
}

TEST(YearViewGeometry, DesktopYearHeight) {
  QList<YearMonthLayout> months(12);
  for (int i = 0; i < 12; ++i) {
    months[i].rowHeights = QList<double>(5, 34);  // cards 248 high
    if (i == 4) months[i].rowHeights.append(34);  // one six-row card: 282
  }
  // Three columns: rows 248, 282, 248, 248 with three gaps of 12.
  EXPECT_DOUBLE_EQ(g::desktopYearHeight(months, 3, 12), 44 + 248 * 3 + 282 + 3 * 12);
  EXPECT_DOUBLE_EQ(g::desktopYearHeight(months, 1, 12), 44 + 248 * 11 + 282 + 11 * 12);
}

TEST(YearViewGeometry, ShownYearShares) {
  const double e = 1000;
  // The last 30 % of item 0 and the first 70 % of item 1: item 1.
  EXPECT_EQ(g::shownIndex(700, 1000, e, 3), 1);
  EXPECT_NEAR(g::visibleShare(0, 700, 1000, e), 0.3, 1e-9);
  EXPECT_NEAR(g::visibleShare(1, 700, 1000, e), 0.7, 1e-9);
  // Half and half: the earlier one.
  EXPECT_EQ(g::shownIndex(500, 1000, e, 3), 0);
  // A viewport taller than one year still picks the fullest.
  EXPECT_EQ(g::shownIndex(900, 1500, e, 3), 1);
  // Nothing without an extent or past the list.
  EXPECT_EQ(g::shownIndex(0, 1000, 0, 3), std::nullopt);
  EXPECT_EQ(g::shownIndex(3500, 1000, e, 3), std::nullopt);
}

TEST(YearViewGeometry, SnapIndex) {
  EXPECT_EQ(g::snapIndex(2.4 * 1000, 1000), 2);
  EXPECT_EQ(g::snapIndex(2.5 * 1000, 1000), 2);
  EXPECT_EQ(g::snapIndex(2.6 * 1000, 1000), 3);
  EXPECT_EQ(g::snapIndex(0, 1000), 0);
}

TEST(YearViewGeometry, GrowthAtBothEnds) {
  EXPECT_EQ(g::growthAt(99, 5000), g::Growth::prepend);
  EXPECT_EQ(g::growthAt(100, 5000), g::Growth::none);
  EXPECT_EQ(g::growthAt(4900, 5000), g::Growth::none);
  EXPECT_EQ(g::growthAt(4901, 5000), g::Growth::append);
}

TEST(YearViewGeometry, JumpOffsets) {
  const g::Sizing compact = g::compact(700, false);
  const double e = g::compactExtent(compact);
  // Desktop: the year's top.
  EXPECT_DOUBLE_EQ(g::jumpOffset(1, 2000, true, 8, compact, 10000), 2000);
  // Compact, August with three columns: row 2 of the year, under the 40 header.
  EXPECT_DOUBLE_EQ(g::jumpOffset(1, e, false, 8, compact, 10000), e + 2 * (200 + 32) + 40);
  // Clamped to the scroll range.
  EXPECT_DOUBLE_EQ(g::jumpOffset(2, 2000, true, 1, compact, 3000), 3000);
  EXPECT_DOUBLE_EQ(g::jumpOffset(0, 2000, true, 1, compact, -5), 0);
  EXPECT_DOUBLE_EQ(g::rescaledOffset(1500, 1000, 1200), 1800);
}

TEST(YearViewGeometry, SameDayInAnotherYear) {
  const DateTime leap = DateTime::local(2024, 2, 29);
  EXPECT_TRUE(g::sameDayInYear(leap, 2025).isSameDate(DateTime::local(2025, 2, 28)));
  EXPECT_TRUE(g::sameDayInYear(g::sameDayInYear(leap, 2025), 2028).isSameDate(DateTime::local(2028, 2, 28)));
  EXPECT_TRUE(g::sameDayInYear(DateTime::local(2026, 8, 15), 2030).isSameDate(DateTime::local(2030, 8, 15)));
}
