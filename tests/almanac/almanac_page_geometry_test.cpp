// The almanac screen's date steps, calendar heights, snapping and card estimates.

#include "almanac/almanac_page_geometry.h"

#include <gtest/gtest.h>

namespace G = AlmanacPageGeometry;

namespace {

TEST(AlmanacPageGeometry, MonthStepsClampTheDay) {
  const struct {
    DateTriple from;
    int n;
    DateTriple to;
  } cases[] = {
      {{2025, 1, 31}, 1, {2025, 2, 28}}, {{2024, 1, 31}, 1, {2024, 2, 29}}, {{2025, 2, 28}, -1, {2025, 1, 28}},
      {{2025, 1, 15}, -1, {2024, 12, 15}}, {{2024, 12, 31}, 1, {2025, 1, 31}}, {{2025, 3, 31}, -13, {2024, 2, 29}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(G::shiftMonth(c.from, c.n), c.to) << c.from.year << "-" << c.from.month << "-" << c.from.day << " " << c.n;
}

TEST(AlmanacPageGeometry, DayAndWeekStepsByCalendarDays) {
  EXPECT_EQ(G::shiftDay({2025, 12, 31}, 1), (DateTriple{2026, 1, 1}));
  EXPECT_EQ(G::shiftDay({2025, 3, 1}, -1), (DateTriple{2025, 2, 28}));
  // Berlin and New York change clocks on these days: still one day each.
  EXPECT_EQ(G::shiftDay({2025, 10, 26}, 1), (DateTriple{2025, 10, 27}));
  EXPECT_EQ(G::shiftDay({2025, 3, 9}, 1), (DateTriple{2025, 3, 10}));
  // Thursday 2025-03-06; weeks from Monday and from Sunday.
  EXPECT_EQ(G::weekStartDate({2025, 3, 6}, 1), (DateTriple{2025, 3, 3}));
  EXPECT_EQ(G::weekStartDate({2025, 3, 6}, 7), (DateTriple{2025, 3, 2}));
  EXPECT_EQ(G::weekStartDate({2025, 3, 3}, 1), (DateTriple{2025, 3, 3}));
  // The next week starts on its first day, not on the same weekday.
  EXPECT_EQ(G::shiftWeek({2025, 3, 6}, 1, 1), (DateTriple{2025, 3, 10}));
  EXPECT_EQ(G::shiftWeek({2025, 3, 6}, -1, 7), (DateTriple{2025, 2, 23}));
}

TEST(AlmanacPageGeometry, RowsRowHeightAndCollapse) {
  // February 2027 starts on a Monday and has 28 days: four rows from Monday.
  EXPECT_EQ(G::displayedMonthRowCount(2027, 2, 1, false), 4);
  EXPECT_DOUBLE_EQ(G::monthRowHeight(4), 70);
  EXPECT_EQ(G::displayedMonthRowCount(2027, 2, 1, true), 6);
  EXPECT_NEAR(G::monthRowHeight(6), 46.67, 0.01);
  // March 2025 from Monday: the 1st is a Saturday (column 5) → 6 rows; from Sunday 6 too.
  EXPECT_EQ(G::displayedMonthRowCount(2025, 3, 1, false), 6);
  // April 2025 from Monday: Tuesday 1st, 30 days → 5 rows of 56.
  EXPECT_EQ(G::displayedMonthRowCount(2025, 4, 1, false), 5);
  const double row = G::monthRowHeight(5);
  EXPECT_DOUBLE_EQ(row, 56);
  EXPECT_DOUBLE_EQ(G::selectedRowPosition({2025, 4, 1}, 1, row), 20);
  EXPECT_DOUBLE_EQ(G::selectedRowPosition({2025, 4, 30}, 1, row), 4 * 56 + 20);
  EXPECT_DOUBLE_EQ(G::collapsedCalendarOffset(292, row, G::selectedRowPosition({2025, 4, 1}, 1, row), 1000), 236);
  EXPECT_DOUBLE_EQ(G::collapsedCalendarOffset(292, row, G::selectedRowPosition({2025, 4, 30}, 1, row), 1000), 244);
  EXPECT_DOUBLE_EQ(G::collapsedCalendarOffset(292, row, 20, 100), 100);
}

TEST(AlmanacPageGeometry, StripProgressAndSnapping) {
  const double row = 100;
  EXPECT_DOUBLE_EQ(G::weekStripProgress(row - 12, row), 0);
  EXPECT_DOUBLE_EQ(G::weekStripProgress(row - 6, row), 0.5);
  EXPECT_DOUBLE_EQ(G::weekStripProgress(row, row), 1);
  EXPECT_DOUBLE_EQ(G::weekStripProgress(row + 40, row), 1);
  const struct {
    double offset;
    bool forward;
    std::optional<double> target;
  } cases[] = {
      {8, true, std::nullopt},  {342, true, std::nullopt}, {100, true, 236.0},
      {100, false, 0.0},        {4.99, false, std::nullopt}, {231.01, true, std::nullopt},
      {231, true, 236.0},
  };
  for (const auto& c : cases) EXPECT_EQ(G::snapTarget(c.offset, c.forward, 236), c.target) << c.offset;
}

TEST(AlmanacPageGeometry, CardEstimates) {
  using T = AlmanacCardType;
  EXPECT_NEAR(G::toolsCardHeight(360), 610.95, 0.01);
  EXPECT_NEAR(G::toolsCardHeight(384), 688, 0.01);
  // 383 px: narrow tiles (spacing 6, aspect 1.05).
  EXPECT_NEAR(G::toolsCardHeight(383), 6 * ((319 - 12) / 3.0 / 1.05) + 30 + 40, 0.01);
  // Fewer tiles, fewer rows: fifteen make five, one makes one.
  EXPECT_NEAR(G::toolsCardHeight(360, 15), 5 * ((296 - 12) / 3.0 / 1.05) + 4 * 6 + 40, 0.01);
  EXPECT_NEAR(G::toolsCardHeight(384, 15), 5 * ((320 - 16) / 3.0) + 4 * 8 + 40, 0.01);
  EXPECT_NEAR(G::toolsCardHeight(360, 1), (296 - 12) / 3.0 / 1.05 + 40, 0.01);
  EXPECT_DOUBLE_EQ(G::cardEstimate(T::schedule, {.scheduleItems = 3}, 360), 310);
  EXPECT_DOUBLE_EQ(G::cardEstimate(T::schedule, {}, 360), 116);
  EXPECT_DOUBLE_EQ(G::cardPageHeight({T::date, T::schedule}, {}, 360), 354);
  EXPECT_DOUBLE_EQ(G::cardPageHeight({T::weather}, {}, 360) - 64, 147);
  EXPECT_DOUBLE_EQ(G::cardPageHeight({T::weather}, {.hasWeather = true}, 360) - 64, 232);
  EXPECT_DOUBLE_EQ(G::cardPageHeight({}, {}, 360), 84);
  // The banner stands among the cards: the column counts it.
  EXPECT_DOUBLE_EQ(G::cardPageHeight({T::date}, {}, 360, 150.0), 150 + 12 + 150 + 10 + 64);
}

}  // namespace
