#pragma once

#include "utils/json.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

// The numbers behind the charts of the assistant's answers, as plain
// functions: what a chart object asks for, value texts, scales, label steps,
// point, bar and slice geometry, colours and hit tests. The chart views only
// draw what these give.

enum class AiChartKind { line, bar, pie, table, fallback };

struct AiChartDatum {
  QString label;
  double value = 0;
  bool operator==(const AiChartDatum&) const = default;
};

// The view a chart object asks for: "line", "bar", "pie" or "table" after
// lower-casing (not trimming), with the data each needs; anything else, or a
// chart without usable data, is the text fallback.
[[nodiscard]] AiChartKind aiChartKindOf(const Json& chart);
// A chart value read as text: strings as they are, anything else in the fallback's form.
[[nodiscard]] QString aiChartText(const Json& value);
// The whole chart object as the fallback shows it: {type: bar, title: T}.
[[nodiscard]] QString aiChartFallbackText(const Json& value);
// The items of `series` that are objects with a value that reads as a number.
[[nodiscard]] QList<AiChartDatum> aiChartSeries(const Json& chart);
// Axis, tooltip and legend text of a value: 1235, 150.3, 42, 99.50.
[[nodiscard]] QString aiChartFormatValue(double value);
// The value with the chart's unit after a space (none for an empty unit).
[[nodiscard]] QString aiChartValueWithUnit(double value, const QString& unit);
// The colour of slice `index`: the base's hue turned 38° a step, saturation
// and lightness brought into 0.45…0.84 and 0.38…0.62, its opacity kept.
[[nodiscard]] QColor aiChartPalette(const QColor& base, int index);

// A vertical value range.
struct AiChartRange {
  double bottom = 0;
  double top = 1;
  bool operator==(const AiChartRange&) const = default;
};
// From the smallest value (0 when all are above it) to the largest plus 20% of
// the span, at least 1.
[[nodiscard]] AiChartRange aiLineChartRange(const QList<double>& values);
// From 0 to the largest value (at least 0) plus 20% of it, at least 1. Values
// below 0 take the range below the baseline the same way.
[[nodiscard]] AiChartRange aiBarChartRange(const QList<double>& values);
// The values of the horizontal grid lines: a round step, about four across the range.
[[nodiscard]] QList<double> aiChartGridValues(const AiChartRange& range);
// The positions of n items that show a bottom label: multiples of
// max(ceil(n / perAxis), 1) and the last one (perAxis 6 for lines, 8 for bars).
[[nodiscard]] QList<int> aiChartBottomLabelPositions(int count, int perAxis);

// Where a line or bar chart draws, in the view's coordinates: the plot keeps
// 40 pixels on its left for the value labels and 32 below for the item labels.
struct AiChartPlot {
  static constexpr double leftAxis = 40;
  static constexpr double bottomAxis = 32;
  static constexpr double height = 220;
  QRectF plot;
  AiChartRange range;
  QList<double> gridValues;
  QList<int> labelPositions;
  [[nodiscard]] double yOf(double value) const;
};

struct AiLineChartGeometry : AiChartPlot {
  static constexpr int maxDotted = 49;  // points get dots below 50
  QList<QPointF> points;
  // The smooth curve: for segment i (points[i] to points[i + 1]) its two control points.
  QList<QPointF> control1, control2;
  bool dots = false;
  // The point nearest to `x` along the axis, or none outside the plot.
  [[nodiscard]] std::optional<int> pointAt(QPointF position) const;
};
[[nodiscard]] AiLineChartGeometry aiLineChartGeometry(const QList<double>& values, const QRectF& area);

struct AiBarChartGeometry : AiChartPlot {
  static constexpr double barWidth = 12;
  static constexpr double radius = 4;
  QList<QRectF> bars;  // from the zero baseline to each value
  QList<double> centres;
  double baseline = 0;  // y of the value 0
  // The bar whose slot holds `position`, or none outside the plot.
  [[nodiscard]] std::optional<int> barAt(QPointF position) const;
};
[[nodiscard]] AiBarChartGeometry aiBarChartGeometry(const QList<double>& values, const QRectF& area);

// The ring of a pie: slices of the items above 0, clockwise from twelve o'clock.
struct AiPieSlice {
  int item = 0;          // position in the series (its colour and legend entry)
  double startDeg = 0;   // clockwise from twelve o'clock
  double sweepDeg = 0;
  QString share;         // "25.0%"
  bool operator==(const AiPieSlice&) const = default;
};
struct AiPieGeometry {
  static constexpr double radius = 72;
  static constexpr double holeRadius = 34;
  static constexpr double gap = 2;
  static constexpr double height = 200;
  static constexpr double wideAbove = 480;  // wider cards put the legend beside the pie
  static constexpr double pieShareOfRow = 0.42;
};
// The share text of a slice: one decimal and "%", "0%" when the total is 0.
[[nodiscard]] QString aiPieShareText(double value, double total);
[[nodiscard]] QList<AiPieSlice> aiPieSlices(const QList<AiChartDatum>& data);
// Where the share text of a slice stands, relative to the ring's centre.
[[nodiscard]] QPointF aiPieShareCentre(const AiPieSlice& slice);

// A chart's table: the header and every body row that is a list, each evened
// out to one cell per column (short rows padded with empty cells, long ones cut).
struct AiChartTable {
  QStringList columns;
  QList<QStringList> rows;
  bool operator==(const AiChartTable&) const = default;
};
// None when the chart has no columns or no rows.
[[nodiscard]] std::optional<AiChartTable> aiChartTable(const Json& chart);
