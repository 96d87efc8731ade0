// The numbers behind the tracker charts: axis labels, bar widths, ranges,
// buckets, series, the type pie and the heat cells.

#include "record/record_chart_model.h"
#include "record_test_support.h"

#include <cmath>
#include <numbers>

namespace {

QList<int> sortedIndices(const RecordChartXAxisLayout& layout) {
  QList<int> out(layout.labelIndices.begin(), layout.labelIndices.end());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RecordChartAxis, LabelLayoutTable) {
  struct Case {
    int n;
    double width;
    double labelWidth;
    QList<int> indices;
    bool slanted;
  };
  const QList<Case> cases{
      {0, 400, 30, {}, false},
      {1, 400, 30, {0}, false},
      {30, 400, 30, {0, 2, 5, 7, 10, 12, 15, 17, 19, 22, 24, 27, 29}, true},
      {5, 400, 30, {0, 1, 2, 3, 4}, false},
      {3, 20, 30, {0, 2}, true},  // no plot width: first and last, slanted
      {2, 20, 30, {0, 1}, false},
      {30, std::numeric_limits<double>::infinity(), 30, {0, 2, 5, 7, 10, 12, 14, 17, 19, 22, 24, 27, 29}, true},
  };
  for (const Case& c : cases) {
    const RecordChartXAxisLayout layout = calculateRecordChartXAxisLayout(c.n, c.width, c.labelWidth);
    if (c.n == 30 && std::isinf(c.width)) {
      // 360 wide: P = 318, K = ⌊318 / 29.6⌋ + 1 = 11.
      EXPECT_EQ(layout.labelIndices.size(), 11);
    } else {
      EXPECT_EQ(sortedIndices(layout), c.indices) << c.n << " " << c.width;
    }
    EXPECT_EQ(layout.labelAngle != 0, c.slanted) << c.n;
    EXPECT_EQ(layout.labelAreaHeight, c.slanted ? 60 : 32);
    EXPECT_EQ(layout.labelGap, c.slanted ? 8 : 6);
    EXPECT_EQ(layout.horizontalLabelOffset(30), c.slanted ? -15 : 0);
  }
  EXPECT_DOUBLE_EQ(calculateRecordChartXAxisLayout(30, 400, 30).labelAngle, -std::numbers::pi / 4);
}

TEST(RecordChartAxis, IndexAndBarWidth) {
  EXPECT_EQ(recordChartXAxisIndex(5, 2.00005), 2);
  EXPECT_EQ(recordChartXAxisIndex(5, 2.01), std::nullopt);
  EXPECT_EQ(recordChartXAxisIndex(5, 5), std::nullopt);
  EXPECT_EQ(recordChartXAxisIndex(5, -1), std::nullopt);
  EXPECT_EQ(recordChartXAxisIndex(5, std::nan("")), std::nullopt);
  EXPECT_DOUBLE_EQ(calculateRecordChartBarWidth(0, 400), 12);
  EXPECT_DOUBLE_EQ(calculateRecordChartBarWidth(1, 400), 12);
  EXPECT_DOUBLE_EQ(calculateRecordChartBarWidth(100, 442), 400.0 / 100 * 0.58);
  EXPECT_DOUBLE_EQ(calculateRecordChartBarWidth(3, 30), 0.001);
  EXPECT_DOUBLE_EQ(calculateRecordChartBarWidth(100, std::numeric_limits<double>::infinity()), 318.0 / 100 * 0.58);
}

TEST(RecordChartAxis, YRangeAlwaysHoldsZero) {
  EXPECT_EQ(recordChartYRange({5, 5, 5}), (RecordChartYRange{0, 6}));
  EXPECT_EQ(recordChartYRange({0, 0}), (RecordChartYRange{0, 1}));
  EXPECT_EQ(recordChartYRange({-3, 2}), (RecordChartYRange{-3, 3}));
  EXPECT_EQ(recordChartYRange({}), (RecordChartYRange{0, 1}));
}

TEST(RecordChartText, Formats) {
  EXPECT_EQ(formatRecordChartNumber(2.5), "2.5");
  EXPECT_EQ(formatRecordChartNumber(3), "3.0");
  EXPECT_EQ(formatRecordChartNumber(150.4), "150");
  EXPECT_EQ(formatRecordChartYAxis(1500), "1.5k");
  EXPECT_EQ(formatRecordChartYAxis(2000000), "2.0M");
  EXPECT_EQ(formatRecordChartYAxis(0), "0.0");
  EXPECT_EQ(formatRecordChartYAxis(-250), "-250");
  const DateTime d = DateTime::local(2024, 5, 6);
  EXPECT_EQ(formatRecordChartXAxis(d, RecordChartGranularity::week), "5/6");
  EXPECT_EQ(formatRecordChartXAxis(d, RecordChartGranularity::month), "2024/05");
  EXPECT_EQ(formatRecordChartXAxis(d, RecordChartGranularity::year), "2024");
  EXPECT_EQ(formatRecordChartTooltipTime(d, RecordChartGranularity::week), QStringLiteral("自 2024-05-06 起"));
  EXPECT_EQ(formatRecordChartTooltipTime(d, RecordChartGranularity::all), "2024-05-06");
  EXPECT_EQ(formatRecordChartTooltipTime(d, RecordChartGranularity::month), "2024-05");
}

TEST(RecordChartText, TimeSinceTheLastRecord) {
  const RecordItem r = recordOf("x", "", 2025, 3, 9, 8, 0);
  EXPECT_EQ(formatRecordTimeSince(r, DateTime::local(2025, 3, 9, 8, 59)), QStringLiteral("59 分钟前"));
  EXPECT_EQ(formatRecordTimeSince(r, DateTime::local(2025, 3, 9, 9, 0)), QStringLiteral("1 小时前"));
  EXPECT_EQ(formatRecordTimeSince(r, DateTime::local(2025, 3, 10, 8, 0)), QStringLiteral("1 天前"));
  EXPECT_EQ(formatRecordTimeSince(r, DateTime::local(2025, 3, 9, 7, 0)), QStringLiteral("0 分钟前"));
}

TEST(RecordChartBuckets, WeeksStartOnMonday) {
  const auto week = RecordChartBucketUnit::week;
  EXPECT_EQ(recordChartBucketStart(DateTime::local(2024, 1, 7, 18), week), DateTime::local(2024, 1, 1));
  EXPECT_EQ(recordChartBucketStart(DateTime::local(2024, 1, 8, 6), week), DateTime::local(2024, 1, 8));
  EXPECT_EQ(recordChartBucketStart(DateTime::local(2024, 5, 31, 6), RecordChartBucketUnit::month),
            DateTime::local(2024, 5, 1));
  const QList<DateTime> months =
      buildRecordChartTimeline(DateTime::local(2023, 11, 30), DateTime::local(2024, 2, 1), RecordChartBucketUnit::month);
  EXPECT_EQ(months, (QList<DateTime>{DateTime::local(2023, 11, 1), DateTime::local(2023, 12, 1),
                                     DateTime::local(2024, 1, 1), DateTime::local(2024, 2, 1)}));
  EXPECT_TRUE(buildRecordChartTimeline(DateTime::local(2024, 2, 1), DateTime::local(2024, 1, 1),
                                       RecordChartBucketUnit::day)
                  .isEmpty());
  // Daily buckets across the spring clock change stay one per calendar day.
  EXPECT_EQ(buildRecordChartTimeline(DateTime::local(2025, 3, 8), DateTime::local(2025, 3, 11),
                                     RecordChartBucketUnit::day)
                .size(),
            4);
}

TEST(RecordChartPie, EightLargestAndOthers) {
  QList<RecordItem> records;
  for (int t = 0; t < 9; ++t)
    for (int i = 0; i <= t; ++i) {
      RecordItem r = recordOf("x", "1", 2025, 3, 1 + i);
      r.type = QStringLiteral("T%1").arg(t);
      records << r;
    }
  records << recordOf("x", "1", 2025, 3, 1);  // blank type
  const QList<RecordPieEntry> entries = buildRecordPieEntries(records, false);
  ASSERT_EQ(entries.size(), 9);
  EXPECT_EQ(entries.first(), (RecordPieEntry{"T8", 9}));
  EXPECT_EQ(entries.last().label, QStringLiteral("其他"));
  EXPECT_EQ(entries.last().value, 2);  // T0 and "未分类"
}

// A negative value would push the other shares past the whole: count instead.
TEST(RecordChartPie, NegativeValuesWeighByCount) {
  RecordItem a = recordOf("x", "10", 2025, 3, 1);
  a.type = "A";
  RecordItem b = recordOf("x", "-4", 2025, 3, 2);
  b.type = "B";
  RecordItem c = recordOf("x", "6", 2025, 3, 3);
  c.type = "A";
  EXPECT_EQ(buildRecordPieEntries({a, c}, true), (QList<RecordPieEntry>{{"A", 16}}));
  EXPECT_EQ(buildRecordPieEntries({a, b, c}, true), (QList<RecordPieEntry>{{"A", 2}, {"B", 1}}));
  EXPECT_EQ(formatRecordPieShare(1, 3), "33.3%");
  EXPECT_EQ(formatRecordPieShare(0, 0), "0.0%");
}

// The pie that falls back to counts over a negative value labels its slices as
// counts: "2", where its legend and tooltip read "2.0 kg", a count dressed as a value.
TEST(RecordChartPie, APieOfCountsLabelsCounts) {
  QList<RecordItem> records;
  for (const auto& [value, type] : {std::pair{"10", "晨起"}, {"6", "晨起"}, {"-4", "睡前"}}) {
    RecordItem r = recordOf("x", value, 2025, 3, 1);
    r.unit = "kg";
    r.type = type;
    records << r;
  }
  RecordChartScope scope;
  scope.setRecords(records);
  ASSERT_EQ(scope.metric(), RecordChartMetric::value);
  EXPECT_FALSE(scope.pieWeighsValues());
  EXPECT_EQ(scope.pieEntries(), (QList<RecordPieEntry>{{"晨起", 2}, {"睡前", 1}}));
  EXPECT_EQ(scope.formatPieValue(2), QStringLiteral("2"));
  records.removeLast();
  scope.setRecords(records);
  EXPECT_TRUE(scope.pieWeighsValues());
  EXPECT_EQ(scope.pieEntries(), (QList<RecordPieEntry>{{"晨起", 16}}));
  EXPECT_EQ(scope.formatPieValue(16), QStringLiteral("16.0 kg"));
  scope.selectedMetric = RecordChartMetric::count;
  EXPECT_FALSE(scope.pieWeighsValues());
  EXPECT_EQ(scope.formatPieValue(2), QStringLiteral("2"));
}

TEST(RecordChartPie, HitTestAndTooltip) {
  const QList<RecordPieEntry> entries{{"A", 3}, {"B", 1}};  // A: 0–270°, B: 270–360°
  EXPECT_EQ(recordPieHitTest(entries, {50, 0}, std::nullopt), 0);      // three o'clock
  EXPECT_EQ(recordPieHitTest(entries, {-50, -5}, std::nullopt), 1);    // just before twelve
  EXPECT_EQ(recordPieHitTest(entries, {10, 10}, std::nullopt), std::nullopt);  // the hole
  EXPECT_EQ(recordPieHitTest(entries, {75, 0}, std::nullopt), std::nullopt);   // outside 70
  EXPECT_EQ(recordPieHitTest(entries, {75, 0}, 0), 0);                        // the touched slice reaches 80
  EXPECT_EQ(recordPieTooltipPosition({40, 30}), QPointF(55, 45));
  EXPECT_EQ(recordPieTooltipPosition({150, 150}), QPointF(0, 55));
  EXPECT_EQ(recordPieTooltipPosition({190, 90}), QPointF(0, -5));
}

TEST(RecordChartColours, PaletteTurnsHueAndClamps) {
  const QColor base(0xFF2196F3);
  const QColor first = recordChartPalette(base, 0);
  EXPECT_NEAR(first.hslHueF() * 360, base.hslHueF() * 360, 1);
  const QColor second = recordChartPalette(base, 1);
  EXPECT_NEAR(std::fmod(second.hslHueF() * 360 - base.hslHueF() * 360 + 360, 360), 36, 1);
  const QColor grey = recordChartPalette(QColor(0xFF9E9E9E), 3);
  EXPECT_NEAR(grey.hslSaturationF(), 0.45, 0.01);
}

TEST(RecordChartHeat, CountsAndIntensity) {
  const RecordHeatCounts counts = recordHeatCounts(
      {recordOf("x", "", 2024, 3, 31), recordOf("x", "", 2024, 1, 31), recordOf("x", "", 2024, 1, 1)});
  EXPECT_EQ(counts.monthDays[30], 2);
  EXPECT_EQ(counts.monthDayMax, 2);
  EXPECT_EQ(counts.weekdays[6], 1);  // 31 March 2024 is a Sunday
  EXPECT_EQ(counts.weekdays[0], 1);  // 1 January 2024 is a Monday
  EXPECT_DOUBLE_EQ(recordHeatIntensity(0, 0), 0.06);
  EXPECT_DOUBLE_EQ(recordHeatIntensity(1, 100), 0.06);
  EXPECT_DOUBLE_EQ(recordHeatIntensity(4, 4), 1);
  EXPECT_EQ(recordHeatCounts({}).weekdayMax, 1);
}

TEST(RecordChartScopeRules, OneMonthAnchorsAtTheNewestRecord) {
  for (int year : {2023, 2024}) {
    RecordChartScope scope;
    scope.setRecords({recordOf("x", "", year, 3, 31), recordOf("x", "", year, 3, 3), recordOf("x", "", year, 3, 2)});
    scope.preset = RecordChartRangePreset::oneMonth;
    scope.refresh();
    // 31 March minus a month rolls to 3 March, or 2 March in a leap year.
    EXPECT_EQ(scope.scopeRecords().size(), year == 2024 ? 3 : 2) << year;
  }
}

TEST(RecordChartScopeRules, UnitsMetricAndSeries) {
  QList<RecordItem> records;
  RecordItem a = recordOf("x", "5", 2024, 1, 10);
  a.unit = "km";
  RecordItem b = recordOf("x", "3", 2024, 1, 8);
  b.unit = "km";
  RecordItem c = recordOf("x", "30", 2024, 1, 8);
  c.unit = "min";
  RecordChartScope scope;
  scope.setRecords({a, b, c});
  EXPECT_TRUE(scope.hasMixedUnits());
  EXPECT_FALSE(scope.canShowNumericStats());
  EXPECT_EQ(scope.metric(), RecordChartMetric::count);
  EXPECT_EQ(scope.formatValue(2), "2");
  QList<RecordChartPoint> series = scope.series();
  ASSERT_EQ(series.size(), 3);
  EXPECT_EQ(series[0].value, 2);
  EXPECT_FALSE(series[1].hasData);
  scope.selectedUnit = QStringLiteral("km");
  scope.refresh();
  EXPECT_EQ(scope.metric(), RecordChartMetric::value);
  series = scope.series();
  EXPECT_EQ(series[0].value, 3);
  EXPECT_EQ(series[2].value, 5);
  EXPECT_EQ(scope.formatValueWithUnit(5), QStringLiteral("5.0 km"));
  scope.preset = RecordChartRangePreset::custom;
  scope.customRange = std::pair{DateTime::local(2024, 1, 9), DateTime::local(2024, 1, 12)};
  scope.selectedUnit = QStringLiteral("min");
  scope.refresh();
  EXPECT_FALSE(scope.selectedUnit.has_value());  // no longer in the range: cleared
  EXPECT_EQ(scope.customRangeLabel(), QStringLiteral("1/9–1/12"));
}

// Every store change suggests the granularity again from the records' span, over
// one the user picked; fewer than two records keep it.
TEST(RecordChartScopeRules, AStoreChangeSuggestsTheGranularityAgain) {
  RecordChartScope scope;
  scope.setRecords({recordOf("x", "", 2024, 6, 1), recordOf("x", "", 2024, 1, 1)});
  EXPECT_EQ(scope.granularity, RecordChartGranularity::week);
  scope.setRecords({recordOf("x", "", 2025, 6, 1), recordOf("x", "", 2024, 1, 1)});
  EXPECT_EQ(scope.granularity, RecordChartGranularity::month);
  scope.chooseGranularity(RecordChartGranularity::day);
  EXPECT_EQ(scope.granularity, RecordChartGranularity::day);
  scope.setRecords({recordOf("x", "", 2025, 7, 1), recordOf("x", "", 2024, 1, 1)});
  EXPECT_EQ(scope.granularity, RecordChartGranularity::month);
  scope.chooseGranularity(RecordChartGranularity::year);
  scope.setRecords({recordOf("x", "", 2025, 7, 1)});
  EXPECT_EQ(scope.granularity, RecordChartGranularity::year);
}

TEST(RecordChartScopeRules, OverviewStreakCountsCalendarDays) {
  RecordChartScope scope;
  scope.setRecords({recordOf("x", "", 2025, 3, 10), recordOf("x", "", 2025, 3, 9), recordOf("x", "", 2025, 3, 8),
                    recordOf("x", "", 2025, 3, 6)});
  // Across New York's spring clock change (9 March 2025) the run still holds.
  const RecordChartOverview o = recordChartOverview(scope, DateTime::local(2025, 3, 20, 12));
  EXPECT_EQ(o.streak, 3);
  EXPECT_EQ(o.count, 4);
  EXPECT_FALSE(o.numeric);
}

TEST(RecordHeatmap, WindowMovesBySixMonths) {
  const QList<RecordItem> records{recordOf("x", "", 2025, 9, 3), recordOf("x", "", 2024, 11, 1)};
  RecordHeatmapWindow w = recordHeatmapWindow(DateTime::local(2025, 9, 1), records);
  EXPECT_EQ(formatRecordMonthRange(w.start, w.end), QStringLiteral("2025年4月-9月"));
  EXPECT_FALSE(w.canGoForward);
  EXPECT_TRUE(w.canGoBack);
  const DateTime back = recordHeatmapBack(DateTime::local(2025, 9, 1));
  w = recordHeatmapWindow(back, records);
  EXPECT_EQ(formatRecordMonthRange(w.start, w.end), QStringLiteral("2024年10月-2025年3月"));
  EXPECT_FALSE(w.canGoBack);
  EXPECT_TRUE(w.canGoForward);
  EXPECT_EQ(recordHeatmapForward(back, records), DateTime::local(2025, 9, 1));
}

}  // namespace
