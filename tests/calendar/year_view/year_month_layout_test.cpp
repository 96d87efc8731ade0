#include "calendar/year_view/year_month_layout.h"
#include "../calendar_world.h"

#include <QFont>
#include <gtest/gtest.h>

using calendar_test::at;
using calendar_test::CalendarWorld;

namespace {

YearTextMetrics metricsAt(double scale) {
  YearTextMetrics m;
  m.font = QFont(QStringLiteral("Noto Sans CJK SC"));
  m.textScale = scale;
  return m;
}

// A year whose week rows are easy to count: March 2026 begins on a Sunday.
std::shared_ptr<const YearCalendarData> data2026(CalendarWorld& world, int weekStart = 1) {
  world.engine->get<SettingsManager>().set(Setting::weekStart, weekStart);
  return YearCalendarData::build(*world.engine, 2026).data;
}

}  // namespace

// Card width 240 without labels at 100 %: the figures of the worked example.
TEST(YearMonthLayout, WorkedExampleWithoutLabels) {
  CalendarWorld world(at(2026, 3, 18, 9));
  const auto data = data2026(world);
  const YearTextMetrics metrics = metricsAt(1.0);
  // June 2026 starts on a Monday and spans five rows.
  const YearMonthLayout june = YearMonthLayout::measure(metrics, *data, 6, false, 214);
  EXPECT_EQ(june.dayFontSize, 14);
  EXPECT_EQ(june.dayNumberHeight, 20);
  EXPECT_EQ(june.weekdayHeight, 20);
  EXPECT_EQ(june.titleHeight, 22);
  EXPECT_EQ(june.rowHeights, (QList<double>{34, 34, 34, 34, 34}));
  EXPECT_EQ(june.gridHeight(), 194);
  EXPECT_EQ(june.cardHeight(), 248);
  for (const auto& label : june.labelLayouts) EXPECT_EQ(label, (YearDayLabelLayout{12, 0, 1}));
  // The day font follows the card width.
  EXPECT_EQ(YearMonthLayout::measure(metrics, *data, 6, false, 280 - 26).dayFontSize, 16);
  EXPECT_EQ(YearMonthLayout::measure(metrics, *data, 6, false, 227 - 26).dayFontSize, 12);
}

TEST(YearMonthLayout, RowsFollowTheWeekStart) {
  CalendarWorld world(at(2026, 3, 18, 9));
  const YearTextMetrics metrics = metricsAt(1.0);
  // March 2026 (31 days, from a Sunday): six rows from Monday, five from Sunday.
  EXPECT_EQ(YearMonthLayout::measure(metrics, *data2026(world, 1), 3, false, 300).rowHeights.size(), 6);
  EXPECT_EQ(YearMonthLayout::measure(metrics, *data2026(world, 7), 3, false, 300).rowHeights.size(), 5);
  // February 2026 starts on a Sunday: with a Sunday start it fills exactly four rows.
  EXPECT_EQ(YearMonthLayout::measure(metrics, *data2026(world, 7), 2, false, 300).rowHeights.size(), 4);
}

TEST(YearMonthLayout, TextAtTwoHundredPercent) {
  CalendarWorld world(at(2026, 3, 18, 9));
  const auto data = data2026(world);
  const YearMonthLayout big = YearMonthLayout::measure(metricsAt(2.0), *data, 6, false, 214);
  EXPECT_EQ(big.dayNumberHeight, 14 * 2 + 2);
  EXPECT_EQ(big.weekdayHeight, 12 * 2 + 6);
  EXPECT_EQ(big.titleHeight, 16 * 2 + 2);
  EXPECT_EQ(big.rowHeights.first(), 30 + 14);
}

TEST(YearMonthLayout, LabelFitting) {
  const YearTextMetrics metrics = metricsAt(1.0);
  const YearLabelMeasurer measurer(metrics);
  const QString label = QStringLiteral("初一");
  const double natural = measurer.naturalWidth(label, 12);
  ASSERT_GT(natural, 0);

  // Fits at 12: one line at 12.
  const YearDayLabelLayout fits = YearMonthLayout::fitLabel(measurer, label, natural + 4);
  EXPECT_EQ(fits.fontSize, 12);
  EXPECT_EQ(fits.maxLines, 1);
  EXPECT_EQ(fits.height, std::ceil(12 * 1.1));
  // Natural width 12/11 of the room: size 11 on one line.
  const YearDayLabelLayout shrunk = YearMonthLayout::fitLabel(measurer, label, natural * 11 / 12);
  EXPECT_DOUBLE_EQ(shrunk.fontSize, 11);
  EXPECT_EQ(shrunk.maxLines, 1);
  // Wider than room / 0.875: size 12 with room for two lines.
  const QString longer = QStringLiteral("中华人民共和国国庆节");
  const double longWidth = measurer.naturalWidth(longer, 12);
  const YearDayLabelLayout twoLines = YearMonthLayout::fitLabel(measurer, longer, longWidth * 0.6);
  EXPECT_EQ(twoLines.fontSize, 12);
  EXPECT_EQ(twoLines.maxLines, 2);
  EXPECT_EQ(twoLines.height, std::ceil(2 * 12 * 1.1));
  // Far too long: ends at 10.5 with four lines.
  const YearDayLabelLayout four = YearMonthLayout::fitLabel(measurer, longer, longWidth / 6);
  EXPECT_EQ(four.fontSize, 10.5);
  EXPECT_EQ(four.maxLines, 4);
  // An empty label keeps 12 on one line.
  const YearDayLabelLayout empty = YearMonthLayout::fitLabel(measurer, QString(), 30);
  EXPECT_EQ(empty.fontSize, 12);
  EXPECT_EQ(empty.maxLines, 1);
}

TEST(YearMonthLayout, LabelRowsAreEvenAndHoldTheTallestLabel) {
  CalendarWorld world(at(2026, 3, 18, 9));
  const auto data = data2026(world);
  for (double content : {120.0, 214.0, 400.0}) {
    for (int month = 1; month <= 12; ++month) {
      const YearMonthLayout layout = YearMonthLayout::measure(metricsAt(1.0), *data, month, true, content);
      ASSERT_EQ(layout.labelLayouts.size(), data->daysOf(month).size());
      for (double h : layout.rowHeights) {
        EXPECT_EQ(std::fmod(h, 2.0), 0.0) << content << " " << month;
        EXPECT_GE(h, layout.dayNumberHeight + 8 + 12);
      }
      for (const auto& label : layout.labelLayouts) {
        EXPECT_GE(label.fontSize, 10.5);
        EXPECT_LE(label.fontSize, 12);
        EXPECT_GT(label.height, 0);
      }
    }
  }
}
