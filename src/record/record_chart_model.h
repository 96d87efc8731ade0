#pragma once

#include "record/record_item.h"
#include "time/date_time.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

// The numbers behind a tracker's charts, as plain functions and one plain
// state: scope filters, time buckets and series, value ranges, the x-axis label
// arithmetic, bar widths, the type pie and the heat cells. The chart widgets
// only draw what these give.

enum class RecordChartGranularity { all = 0, day = 1, week = 2, month = 3, year = 4 };
enum class RecordChartMetric { count = 0, value = 1 };
enum class RecordChartType { line = 0, bar = 1 };
enum class RecordChartBucketUnit { day, week, month, year };
enum class RecordChartRangePreset { all = 0, year = 1, halfYear = 2, threeMonths = 3, oneMonth = 4, custom = 5 };

[[nodiscard]] RecordChartBucketUnit recordChartBucketUnitOf(RecordChartGranularity granularity);
// The local midnight that starts the bucket holding `time` (weeks start on Monday).
[[nodiscard]] DateTime recordChartBucketStart(const DateTime& time, RecordChartBucketUnit unit);
// Every bucket start from the bucket of `first` to that of `last`, ascending.
[[nodiscard]] QList<DateTime> buildRecordChartTimeline(const DateTime& first, const DateTime& last,
                                                       RecordChartBucketUnit unit);

struct RecordChartPoint {
  int index = 0;
  DateTime time;
  double value = 0;
  bool hasData = false;
  bool operator==(const RecordChartPoint&) const = default;
};

// The y axis: from `min` to `max` (headroom included); it always holds 0.
struct RecordChartYRange {
  double min = 0;
  double max = 1;
  bool operator==(const RecordChartYRange&) const = default;
};
[[nodiscard]] RecordChartYRange recordChartYRange(const QList<double>& values);

// Width of one bar: 58 % of its share of the plot, within 0.001 … 12.
[[nodiscard]] double calculateRecordChartBarWidth(int count, double width);

struct RecordChartXAxisLayout {
  QSet<int> labelIndices;
  double labelAngle = 0;  // radians: 0, or −π/4 when crowded
  double labelAreaHeight = 32;
  double labelGap = 6;
  [[nodiscard]] double horizontalLabelOffset(double labelWidth) const { return labelAngle != 0 ? -labelWidth / 2 : 0; }
};
[[nodiscard]] RecordChartXAxisLayout calculateRecordChartXAxisLayout(int count, double width, double labelWidth);
// The series index an axis value names, or none.
[[nodiscard]] std::optional<int> recordChartXAxisIndex(int count, double value);
// Width a date label takes: 26 by year, 42 by month, else 30.
[[nodiscard]] double recordChartXAxisLabelWidth(RecordChartGranularity granularity);
// The line chart draws dots only up to this many points.
inline constexpr int kRecordChartMaxDots = 40;

// Texts.
[[nodiscard]] QString formatRecordChartNumber(double value);  // 150, 2.5, 3.0
[[nodiscard]] QString formatRecordChartYAxis(double value);   // 1.5k, 2.0M, −250, 0.0
[[nodiscard]] QString formatRecordChartXAxis(const DateTime& date, RecordChartGranularity granularity);
[[nodiscard]] QString formatRecordChartTooltipTime(const DateTime& date, RecordChartGranularity granularity);
// "2 分钟前", "3 小时前", "4 天前".
[[nodiscard]] QString formatRecordTimeSince(const RecordItem& newest, const DateTime& now);

// The page's colour for slice or legend `index`: the hue turned by 36° a step.
[[nodiscard]] QColor recordChartPalette(const QColor& base, int index);

struct RecordPieEntry {
  QString label;
  double value = 0;
  bool operator==(const RecordPieEntry&) const = default;
};
// Shares by trimmed type ("未分类" when blank): the eight largest and "其他".
// By value only when asked and no value is negative (a negative share would
// make the others exceed the whole); else by count.
[[nodiscard]] QList<RecordPieEntry> buildRecordPieEntries(const QList<RecordItem>& records, bool byValue);
// "37.5%"; "0.0%" when the total is 0.
[[nodiscard]] QString formatRecordPieShare(double value, double total);
// The ring: slices clockwise from the top, radius 70 (80 touched), hole 36.
struct RecordPieGeometry {
  static constexpr double radius = 70;
  static constexpr double touchedRadius = 80;
  static constexpr double holeRadius = 36;
};
// Start angle and sweep of each slice, in degrees clockwise from twelve o'clock.
[[nodiscard]] QList<std::pair<double, double>> recordPieSweeps(const QList<RecordPieEntry>& entries);
// The slice under `point` (relative to the ring's centre), or none over the
// hole or outside the ring.
[[nodiscard]] std::optional<int> recordPieHitTest(const QList<RecordPieEntry>& entries, QPointF point,
                                                  std::optional<int> touched);
// Top-left of the tooltip card for a hover position in the 200-high pie area.
[[nodiscard]] QPointF recordPieTooltipPosition(QPointF hover);

// The time distribution: counts per weekday (Monday first) and per day of month.
struct RecordHeatCounts {
  std::array<int, 7> weekdays{};
  std::array<int, 31> monthDays{};
  int weekdayMax = 1;
  int monthDayMax = 1;
};
[[nodiscard]] RecordHeatCounts recordHeatCounts(const QList<RecordItem>& records);
// Opacity of a heat cell's colour: count / max within 0.06 … 1.
[[nodiscard]] double recordHeatIntensity(int count, int maxCount);

// The chart page's filters and what they give: a plain state the page keeps.
class RecordChartScope final {
 public:
  static inline const QString allTypes = QStringLiteral("__all__");

  RecordChartRangePreset preset = RecordChartRangePreset::all;
  std::optional<std::pair<DateTime, DateTime>> customRange;
  QString selectedType = allTypes;
  std::optional<QString> selectedUnit;
  RecordChartGranularity granularity = RecordChartGranularity::day;
  RecordChartMetric selectedMetric = RecordChartMetric::value;

  // New records of the tracker (newest first): the scope and the suggested
  // granularity, which every store change suggests again over the one chosen.
  void setRecords(const QList<RecordItem>& records);
  void refresh();
  void chooseGranularity(RecordChartGranularity g) { granularity = g; }

  // Counts the times the records in scope were taken again (`setRecords`,
  // `refresh`), so a view can keep what it derived from them until then.
  [[nodiscard]] quint64 revision() const { return _revision; }
  [[nodiscard]] const QList<RecordItem>& allRecords() const { return _all; }
  [[nodiscard]] const QList<RecordItem>& scopeRecords() const { return _scope; }
  [[nodiscard]] const QSet<QString>& scopeUnits() const { return _units; }
  [[nodiscard]] bool canShowNumericStats() const;
  [[nodiscard]] bool hasMixedUnits() const { return !selectedUnit && _units.size() > 1; }
  [[nodiscard]] RecordChartMetric metric() const;
  [[nodiscard]] QString unit() const;
  [[nodiscard]] QStringList types() const;  // of all records, trimmed and sorted
  [[nodiscard]] bool shouldShowPie() const;
  // The effective date range of the preset, anchored at the newest record.
  [[nodiscard]] std::optional<std::pair<DateTime, DateTime>> effectiveRange() const;
  [[nodiscard]] QList<RecordChartPoint> series() const;
  [[nodiscard]] QList<RecordPieEntry> pieEntries() const;
  // The pie weighs values (not counts): a unit in force, the value metric, no
  // negative value in scope. Its legend and tooltip say what it weighs.
  [[nodiscard]] bool pieWeighsValues() const;
  [[nodiscard]] QString formatPieValue(double value) const;
  // Values shown: whole numbers when counting, else formatRecordChartNumber.
  [[nodiscard]] QString formatValue(double value) const;
  // The value with its unit (when summing values of a unit).
  [[nodiscard]] QString formatValueWithUnit(double value) const;
  // "3/5–4/2" of the custom range.
  [[nodiscard]] QString customRangeLabel() const;

 private:
  QList<RecordItem> _all;
  QList<RecordItem> _scope;
  QSet<QString> _units;
  quint64 _revision = 0;
};

// The overview card's figures of the scope.
struct RecordChartOverview {
  bool numeric = false;
  double sum = 0, average = 0, max = 0, min = 0;
  int count = 0;
  int streak = 0;
  QString sinceLast;
};
[[nodiscard]] RecordChartOverview recordChartOverview(const RecordChartScope& scope, const DateTime& now);

// The six-month window of the history page's heat map.
struct RecordHeatmapWindow {
  DateTime start;  // first days of months
  DateTime end;
  bool canGoBack = false;
  bool canGoForward = false;
};
[[nodiscard]] RecordHeatmapWindow recordHeatmapWindow(const DateTime& current, const QList<RecordItem>& records);
[[nodiscard]] DateTime recordHeatmapBack(const DateTime& current);
[[nodiscard]] DateTime recordHeatmapForward(const DateTime& current, const QList<RecordItem>& records);
// "2025年1月-6月", "2025年8月-2026年1月".
[[nodiscard]] QString formatRecordMonthRange(const DateTime& start, const DateTime& end);
