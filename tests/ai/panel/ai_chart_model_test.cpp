// The numbers of the answers' charts as tables: value texts (ties on the
// exact double), ranges and margins, label steps, the palette, pie shares
// without slices at or below zero, table rows evened out, and the chart
// object read as its view and as the fallback's text.

#include "ai/panel/ai_chart_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Json chmJson(const char* text) { return *json::parse(std::string_view(text)); }

}  // namespace

TEST(AiChartFormatValue, DecimalsByMagnitudeAndTiesAwayFromZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.125, "0.13"},    // an exact tie goes up
      {150.25, "150.3"},  // exact tie at one decimal
      {1234.5, "1235"},   // exact tie, no decimals
      {1234.56, "1235"},  {150, "150.0"},   {42, "42"},       {99.5, "99.50"},  {-3.5, "-3.50"},
      {-0.125, "-0.13"},  // away from zero on the negative side
      {0.135, "0.14"},    // 0.135 is stored a little above .135
      {2.675, "2.67"},    // 2.675 is stored a little below: no tie
      {1.005, "1.00"},    // likewise below
      {-1234.5, "-1235"}, {1000, "1000"},   {999.95, "1000.0"}, {100, "100.0"}, {0, "0"},
      {-0.001, "0.00"},   // no "-0.00"
      {1e20, "100000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(aiChartFormatValue(c.value), QString::fromLatin1(c.text)) << c.value;
  EXPECT_EQ(aiChartValueWithUnit(12.5, QStringLiteral("km")), QStringLiteral("12.50 km"));
  EXPECT_EQ(aiChartValueWithUnit(12, QString()), QStringLiteral("12"));
}

TEST(AiChartRanges, LineAndBarRangesWithTheirMargins) {
  EXPECT_EQ(aiLineChartRange({5, 8, 6}), (AiChartRange{0, 9.6}));   // 20% of 8
  EXPECT_EQ(aiLineChartRange({-5, -3}), (AiChartRange{-5, -2}));   // 20% of 2 is below 1
  EXPECT_EQ(aiLineChartRange({2, 2}), (AiChartRange{0, 3}));
  EXPECT_EQ(aiLineChartRange({-10, 40}), (AiChartRange{-10, 50}));
  EXPECT_EQ(aiBarChartRange({3}), (AiChartRange{0, 4}));
  EXPECT_EQ(aiBarChartRange({10, 20}), (AiChartRange{0, 24}));
  EXPECT_EQ(aiBarChartRange({-4, -1}), (AiChartRange{-5, 1}));    // all below zero: 0 stays the top's base
  EXPECT_EQ(aiBarChartRange({-20, 10}), (AiChartRange{-24, 12}));
}

TEST(AiChartRanges, GridValuesAreRoundStepsInsideTheRange) {
  EXPECT_EQ(aiChartGridValues({0, 9.6}), (QList<double>{0, 2.5, 5, 7.5}));
  EXPECT_EQ(aiChartGridValues({0, 4}), (QList<double>{0, 1, 2, 3, 4}));
  EXPECT_EQ(aiChartGridValues({-5, -2}), (QList<double>{-5, -4, -3, -2}));
  EXPECT_EQ(aiChartGridValues({-24, 12}), (QList<double>{-20, -10, 0, 10}));
  const QList<double> big = aiChartGridValues({0, 123456});
  ASSERT_FALSE(big.isEmpty());
  EXPECT_EQ(big[1], 50000);
}

TEST(AiChartLabels, BottomLabelsAtTheStepAndTheLastItem) {
  const struct {
    int count, perAxis;
    QList<int> positions;
  } cases[] = {
      {13, 6, {0, 3, 6, 9, 12}},
      {14, 6, {0, 3, 6, 9, 12, 13}},
      {6, 6, {0, 1, 2, 3, 4, 5}},
      {1, 6, {0}},
      {0, 6, {}},
      {17, 8, {0, 3, 6, 9, 12, 15, 16}},
      {8, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(aiChartBottomLabelPositions(c.count, c.perAxis), c.positions) << c.count;
}

TEST(AiChartPalette, HueTurnsAndSaturationAndLightnessAreClamped) {
  const QColor base = QColor::fromHslF(200.0f / 360, 0.95f, 0.2f, 0.8f);
  const struct {
    int index;
    double hue;
  } cases[] = {{0, 200}, {1, 238}, {4, 352}, {5, 30}};
  for (const auto& c : cases) {
    const QColor slice = aiChartPalette(base, c.index);
    EXPECT_NEAR(slice.hslHueF() * 360, c.hue, 0.6) << c.index;
    EXPECT_NEAR(slice.hslSaturationF(), 0.84, 0.01);
    EXPECT_NEAR(slice.lightnessF(), 0.38, 0.01);
    EXPECT_NEAR(slice.alphaF(), 0.8, 0.01);
  }
  // A grey base keeps hue 0 and takes the lowest saturation allowed.
  EXPECT_NEAR(aiChartPalette(QColor(128, 128, 128), 0).hslSaturationF(), 0.45, 0.01);
}

TEST(AiChartPie, SharesAndSlicesAboveZeroOnly) {
  EXPECT_EQ(aiPieShareText(1, 4), QStringLiteral("25.0%"));
  EXPECT_EQ(aiPieShareText(1, 3), QStringLiteral("33.3%"));
  EXPECT_EQ(aiPieShareText(0, 0), QStringLiteral("0%"));
  const QList<AiChartDatum> data{{"a", 3}, {"zero", 0}, {"minus", -2}, {"b", 1}};
  const QList<AiPieSlice> slices = aiPieSlices(data);
  ASSERT_EQ(slices.size(), 2);
  EXPECT_EQ(slices[0], (AiPieSlice{0, 0, 270, QStringLiteral("75.0%")}));
  EXPECT_EQ(slices[1], (AiPieSlice{3, 270, 90, QStringLiteral("25.0%")}));
  EXPECT_TRUE(aiPieSlices({{"a", 0}, {"b", 0}}).isEmpty()) << "a pie of zeros has no slice";
  const QPointF top = aiPieShareCentre({0, 0, 90, {}});  // the middle of a quarter from twelve o'clock
  EXPECT_GT(top.x(), 0);
  EXPECT_LT(top.y(), 0);
  EXPECT_NEAR(std::hypot(top.x(), top.y()), (AiPieGeometry::radius + AiPieGeometry::holeRadius) / 2, 1e-9);
}

TEST(AiChartGeometry, LinePointsSpanThePlotAndTheNearestPointIsFound) {
  const QRectF area(0, 0, 440, AiChartPlot::height);
  const AiLineChartGeometry g = aiLineChartGeometry({5, 8, 6}, area);
  ASSERT_EQ(g.points.size(), 3);
  EXPECT_DOUBLE_EQ(g.points[0].x(), g.plot.left());
  EXPECT_DOUBLE_EQ(g.points[2].x(), g.plot.right());
  EXPECT_DOUBLE_EQ(g.plot.left(), AiChartPlot::leftAxis);
  EXPECT_NEAR(g.plot.bottom(), AiChartPlot::height - AiChartPlot::bottomAxis, 1e-9);
  EXPECT_NEAR(g.points[1].y(), g.yOf(8), 1e-9);
  EXPECT_LT(g.points[1].y(), g.points[0].y()) << "8 stands above 5";
  EXPECT_EQ(g.control1.size(), 2);
  EXPECT_TRUE(g.dots);
  EXPECT_EQ(g.pointAt(QPointF(g.points[1].x() + 20, 100)), 1);
  EXPECT_EQ(g.pointAt(QPointF(g.plot.right(), 100)), 2);
  EXPECT_EQ(g.pointAt(QPointF(2, 100)), std::nullopt) << "the value labels are outside the plot";
  QList<double> fifty(50, 1.0);
  EXPECT_FALSE(aiLineChartGeometry(fifty, area).dots) << "dots below 50 points only";
}

TEST(AiChartGeometry, BarsRiseFromTheZeroBaselineAndFallBelowIt) {
  const AiBarChartGeometry g = aiBarChartGeometry({4, -2, 0}, QRectF(0, 0, 440, AiChartPlot::height));
  ASSERT_EQ(g.bars.size(), 3);
  EXPECT_NEAR(g.bars[0].bottom(), g.baseline, 1e-9);
  EXPECT_NEAR(g.bars[0].top(), g.yOf(4), 1e-9);
  EXPECT_NEAR(g.bars[1].top(), g.baseline, 1e-9) << "a negative bar hangs from the baseline";
  EXPECT_NEAR(g.bars[1].bottom(), g.yOf(-2), 1e-9);
  EXPECT_GT(g.bars[1].bottom(), g.baseline);
  EXPECT_DOUBLE_EQ(g.bars[2].height(), 0);
  EXPECT_DOUBLE_EQ(g.bars[0].width(), AiBarChartGeometry::barWidth);
  EXPECT_LT(g.baseline, g.plot.bottom()) << "room below zero for the negative bar";
  EXPECT_EQ(g.barAt(QPointF(g.centres[1] + 3, 50)), 1);
  EXPECT_EQ(g.barAt(QPointF(1, 50)), std::nullopt);
}

TEST(AiChartObject, KindSeriesAndTablesFromTheObject) {
  const struct {
    const char* chart;
    AiChartKind kind;
  } cases[] = {
      {R"({"type":"Pie","series":[{"label":"a","value":1}]})", AiChartKind::pie},
      {R"({"type":"BAR","series":[{"value":" 12.5 "}]})", AiChartKind::bar},
      {R"({"type":"line","series":[{"value":"1e2"}]})", AiChartKind::line},
      {R"({"type":" line","series":[{"value":1}]})", AiChartKind::fallback},  // lower-cased, not trimmed
      {R"({"type":"radar","series":[{"value":1}]})", AiChartKind::fallback},
      {R"({"type":"line","series":[{"value":"12 km"},{"label":"x"},3]})", AiChartKind::fallback},
      {R"({"type":"line","series":{"value":1}})", AiChartKind::fallback},
      {R"({"type":"table","columns":["a"],"rows":[["1"]]})", AiChartKind::table},
      {R"({"type":"table","columns":["a"],"rows":[]})", AiChartKind::fallback},
      {R"({"type":"table","columns":[],"rows":[["1"]]})", AiChartKind::fallback},
      {R"({"title":"no type"})", AiChartKind::fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(aiChartKindOf(chmJson(c.chart)), c.kind) << c.chart;

  const QList<AiChartDatum> series =
      aiChartSeries(chmJson(R"({"series":[{"label":"一月","value":"12.5"},{"label":"x","value":"12 km"},)"
                              R"({"label":7,"value":3},"junk",{"value":"nan"},{"value":-1}]})"));
  EXPECT_EQ(series, (QList<AiChartDatum>{{"一月", 12.5}, {"7", 3}, {"", -1}}));

  const std::optional<AiChartTable> table = aiChartTable(
      chmJson(R"({"columns":["名称","数量",3],"rows":[["a"],"skip",["b",2,true,"cut"],["c",1.0,null]]})"));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->columns, (QStringList{"名称", "数量", "3"}));
  EXPECT_EQ(table->rows, (QList<QStringList>{{"a", "", ""}, {"b", "2", "true"}, {"c", "1.0", "null"}}))
      << "short rows padded, long ones cut, non-lists skipped";
}

TEST(AiChartObject, FallbackTextWritesTheObjectInItsOrder) {
  EXPECT_EQ(aiChartFallbackText(chmJson(R"({"type":"bar","title":"T"})")), QStringLiteral("{type: bar, title: T}"));
  EXPECT_EQ(aiChartFallbackText(chmJson(R"({"a":[1,2.0,{"b":null}],"c":true,"d":"x y"})")),
            QStringLiteral("{a: [1, 2.0, {b: null}], c: true, d: x y}"));
}
