#pragma once

#include <QDate>
#include <QList>
#include <QPointF>

#include <optional>

// Plain geometry of the cycle screens: the month pager's pages and week rows,
// and the scales and curve of the statistics chart.

// Pages of the month pager: January 1900 is page 0, December 9999 the last.
inline constexpr int cycleMonthPageCount = 97200;
[[nodiscard]] int cyclePageForMonth(const QDate& month);
[[nodiscard]] QDate cycleMonthForPage(int page);
// The first day of the week row holding `date`; `firstWeekday` 1 (Monday) … 7 (Sunday).
[[nodiscard]] QDate cycleWeekStart(const QDate& date, int firstWeekday);
// Week rows of the month of `month` (4, 5 or 6).
[[nodiscard]] int cycleWeekCount(const QDate& month, int firstWeekday);

// The y scale of a chart of day counts.
struct CycleChartScale {
  int interval = 1;
  int bottom = 0;
  int top = 1;
  bool operator==(const CycleChartScale&) const = default;
};
// `fromZero`: the period-days chart starts at 0; the cycle chart one step below the least value.
[[nodiscard]] CycleChartScale cycleChartScale(const QList<int>& values, bool fromZero);
// The sample indexes that carry an x label.
[[nodiscard]] QList<int> cycleChartLabelIndexes(int count, double width);

// A cubic segment from points[i] to points[i + 1]: its two control points.
struct CycleCurveSegment {
  QPointF c1;
  QPointF c2;
};
// A monotone cubic (Fritsch–Carlson) through points of increasing x: it never
// overshoots the points, so no drawn cycle seems longer or shorter than recorded.
[[nodiscard]] QList<CycleCurveSegment> cycleMonotoneCurve(const QList<QPointF>& points);
