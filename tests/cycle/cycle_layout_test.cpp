#include "cycle/cycle_layout.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(CycleLayout, MonthPagesAndWeekRows) {
  EXPECT_EQ(cyclePageForMonth(QDate(1900, 1, 1)), 0);
  EXPECT_EQ(cyclePageForMonth(QDate(9999, 12, 1)), cycleMonthPageCount - 1);
  EXPECT_EQ(cycleMonthForPage(12), QDate(1901, 1, 1));
  EXPECT_EQ(cycleMonthForPage(cyclePageForMonth(QDate(2025, 3, 1))), QDate(2025, 3, 1));
  struct Case {
    QDate month;
    int firstWeekday;
    int rows;
    QDate firstRow;
  } cases[] = {
      {QDate(2021, 2, 1), 1, 4, QDate(2021, 2, 1)},
      {QDate(2020, 3, 1), 1, 6, QDate(2020, 2, 24)},
      {QDate(2020, 3, 1), 7, 5, QDate(2020, 3, 1)},
      {QDate(2025, 3, 1), 7, 6, QDate(2025, 2, 23)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cycleWeekCount(c.month, c.firstWeekday), c.rows) << c.month.toString().toStdString();
    EXPECT_EQ(cycleWeekStart(c.month, c.firstWeekday), c.firstRow) << c.month.toString().toStdString();
  }
}

TEST(CycleLayout, ChartScales) {
  struct Case {
    QList<int> values;
    bool fromZero;
    CycleChartScale scale;
  } cases[] = {
      {{28, 30}, false, {1, 27, 31}},
      {{21, 45}, false, {10, 10, 60}},
      {{4, 5, 6}, true, {1, 0, 7}},
      {{1, 1}, false, {1, 0, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(cycleChartScale(c.values, c.fromZero), c.scale);
  EXPECT_EQ(cycleChartLabelIndexes(12, 400), (QList<int>{0, 6, 11}));
  EXPECT_EQ(cycleChartLabelIndexes(12, 300), (QList<int>{0, 11}));
  EXPECT_EQ(cycleChartLabelIndexes(2, 400), (QList<int>{0, 1}));
}

// The curve stays within the values of each segment's two points.
TEST(CycleLayout, MonotoneCurveNeverOvershoots) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> days(15, 60);
  for (int trial = 0; trial < 200; ++trial) {
    QList<QPointF> points;
    for (int i = 0; i < 12; ++i) points << QPointF(i, days(random));
    const auto curve = cycleMonotoneCurve(points);
    ASSERT_EQ(curve.size(), 11);
    for (int i = 0; i < 11; ++i) {
      const double lo = std::min(points[i].y(), points[i + 1].y()), hi = std::max(points[i].y(), points[i + 1].y());
      for (double t = 0; t <= 1.0; t += 0.05) {
        const double u = 1 - t;
        const double y = u * u * u * points[i].y() + 3 * u * u * t * curve[i].c1.y() + 3 * u * t * t * curve[i].c2.y() +
                         t * t * t * points[i + 1].y();
        EXPECT_GE(y, lo - 1e-9);
        EXPECT_LE(y, hi + 1e-9);
      }
    }
  }
}

}  // namespace
