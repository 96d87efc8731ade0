#include "record/record_chart_model.h"

#include "record/utils/record_stats.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

DateTime recordChartDateTimeOf(const RecordItem& r) { return DateTime::local(r.year, r.month, r.day, r.hour, r.minute); }

QString recordChartTwoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

}  // namespace

RecordChartBucketUnit recordChartBucketUnitOf(RecordChartGranularity granularity) {
  switch (granularity) {
    case RecordChartGranularity::week:
      return RecordChartBucketUnit::week;
    case RecordChartGranularity::month:
      return RecordChartBucketUnit::month;
    case RecordChartGranularity::year:
      return RecordChartBucketUnit::year;
    case RecordChartGranularity::all:
    case RecordChartGranularity::day:
      break;
  }
  return RecordChartBucketUnit::day;
}

DateTime recordChartBucketStart(const DateTime& time, RecordChartBucketUnit unit) {
  switch (unit) {
    case RecordChartBucketUnit::day:
      return DateTime::local(time.year(), time.month(), time.day());
    case RecordChartBucketUnit::week:
      return DateTime::local(time.year(), time.month(), time.day() + 1 - time.weekday());
    case RecordChartBucketUnit::month:
      return DateTime::local(time.year(), time.month(), 1);
    case RecordChartBucketUnit::year:
      return DateTime::local(time.year(), 1, 1);
  }
  return time;
}

QList<DateTime> buildRecordChartTimeline(const DateTime& first, const DateTime& last, RecordChartBucketUnit unit) {
  QList<DateTime> out;
  DateTime at = recordChartBucketStart(first, unit);
  const DateTime end = recordChartBucketStart(last, unit);
  while (!(at > end)) {
    out << at;
    switch (unit) {
      case RecordChartBucketUnit::day:
        at = DateTime::local(at.year(), at.month(), at.day() + 1);
        break;
      case RecordChartBucketUnit::week:
        at = DateTime::local(at.year(), at.month(), at.day() + 7);
        break;
      case RecordChartBucketUnit::month:
        at = DateTime::local(at.year(), at.month() + 1, 1);
        break;
      case RecordChartBucketUnit::year:
        at = DateTime::local(at.year() + 1, 1, 1);
        break;
    }
  }
  return out;
}

RecordChartYRange recordChartYRange(const QList<double>& values) {
  double lo = 0, hi = 0;
  for (double v : values) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  const double pad = hi - lo == 0 ? 1 : 0.2 * (hi - lo);
  return {lo, hi + pad};
}

double calculateRecordChartBarWidth(int count, double width) {
  if (count < 1) return 12;
  if (!std::isfinite(width)) width = 360;
  const double plot = std::max(0.0, width - 42);
  return std::clamp(plot / count * 0.58, 0.001, 12.0);
}

RecordChartXAxisLayout calculateRecordChartXAxisLayout(int count, double width, double labelWidth) {
  RecordChartXAxisLayout layout;
  if (count < 1) return layout;
  if (count == 1) {
    layout.labelIndices = {0};
    return layout;
  }
  if (!std::isfinite(width)) width = 360;
  const double plot = std::max(0.0, width - 42);
  const int fit = std::clamp(int(std::floor(plot / (labelWidth + 8))) + 1, 2, count);
  const bool slanted = fit < count;
  const int labels = slanted ? std::clamp(int(std::floor(plot / (labelWidth * 0.72 + 8))) + 1, 2, count) : count;
  if (labels < count) {
    for (int i = 0; i < labels; ++i)
      layout.labelIndices.insert(int(std::floor(double(count - 1) * i / (labels - 1) + 0.5)));
  } else {
    for (int i = 0; i < count; ++i) layout.labelIndices.insert(i);
  }
  if (slanted) {
    layout.labelAngle = -std::numbers::pi / 4;
    layout.labelAreaHeight = 60;
    layout.labelGap = 8;
  }
  return layout;
}

std::optional<int> recordChartXAxisIndex(int count, double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::round(value);
  if (std::abs(value - rounded) > 0.0001) return std::nullopt;
  const int i = int(rounded);
  if (i < 0 || i >= count) return std::nullopt;
  return i;
}

double recordChartXAxisLabelWidth(RecordChartGranularity granularity) {
  if (granularity == RecordChartGranularity::year) return 26;
  if (granularity == RecordChartGranularity::month) return 42;
  return 30;
}

QString formatRecordChartNumber(double value) {
  return QString::number(value, 'f', std::abs(value) >= 100 ? 0 : 1);
}

QString formatRecordChartYAxis(double value) {
  const double a = std::abs(value);
  if (a >= 1000000) return QString::number(value / 1000000, 'f', 1) + u'M';
  if (a >= 1000) return QString::number(value / 1000, 'f', 1) + u'k';
  return formatRecordChartNumber(value);
}

QString formatRecordChartXAxis(const DateTime& date, RecordChartGranularity granularity) {
  if (granularity == RecordChartGranularity::year) return QString::number(date.year());
  if (granularity == RecordChartGranularity::month)
    return QString::number(date.year()) + u'/' + recordChartTwoDigits(date.month());
  return QString::number(date.month()) + u'/' + QString::number(date.day());
}

QString formatRecordChartTooltipTime(const DateTime& date, RecordChartGranularity granularity) {
  const QString ymd = QString::number(date.year()) + u'-' + recordChartTwoDigits(date.month()) + u'-' +
                      recordChartTwoDigits(date.day());
  switch (granularity) {
    case RecordChartGranularity::year:
      return QString::number(date.year());
    case RecordChartGranularity::month:
      return QString::number(date.year()) + u'-' + recordChartTwoDigits(date.month());
    case RecordChartGranularity::week:
      return QStringLiteral("自 ") + ymd + QStringLiteral(" 起");
    case RecordChartGranularity::all:
    case RecordChartGranularity::day:
      break;
  }
  return ymd;
}

QString formatRecordTimeSince(const RecordItem& newest, const DateTime& now) {
  // A record dated ahead of now reads as just made.
  const qint64 minutes = std::max<qint64>(0, (now.wallMicros() - recordChartDateTimeOf(newest).wallMicros()) / 60'000'000);
  if (minutes <= 59) return QString::number(minutes) + QStringLiteral(" 分钟前");
  const qint64 hours = minutes / 60;
  if (hours <= 23) return QString::number(hours) + QStringLiteral(" 小时前");
  return QString::number(hours / 24) + QStringLiteral(" 天前");
}

QColor recordChartPalette(const QColor& base, int index) {
  const QColor hsl = base.toHsl();
  double hue = std::max(0.0, double(hsl.hslHueF())) * 360.0;
  hue = std::fmod(hue + 36.0 * index, 360.0);
  if (hue < 0) hue += 360;
  const double s = std::clamp(double(hsl.hslSaturationF()), 0.45, 0.85);
  const double l = std::clamp(double(hsl.lightnessF()), 0.38, 0.62);
  QColor out = QColor::fromHslF(float(hue / 360.0), float(s), float(l), hsl.alphaF());
  return out.toRgb();
}

QList<RecordPieEntry> buildRecordPieEntries(const QList<RecordItem>& records, bool byValue) {
  if (byValue) {
    for (const RecordItem& r : records)
      if (tryParseRecordNumericValue(r.value).value_or(0) < 0) {
        byValue = false;
        break;
      }
  }
  QList<RecordPieEntry> sums;
  QHash<QString, qsizetype> index;
  for (const RecordItem& r : records) {
    QString key = trimRecordText(r.type);
    if (key.isEmpty()) key = QStringLiteral("未分类");
    const double weight = byValue ? tryParseRecordNumericValue(r.value).value_or(0) : 1;
    auto it = index.find(key);
    if (it == index.end()) {
      index.insert(key, sums.size());
      sums << RecordPieEntry{key, weight};
    } else {
      sums[*it].value += weight;
    }
  }
  std::stable_sort(sums.begin(), sums.end(),
                   [](const RecordPieEntry& a, const RecordPieEntry& b) { return a.value > b.value; });
  if (sums.size() <= 8) return sums;
  QList<RecordPieEntry> out = sums.mid(0, 8);
  double rest = 0;
  for (qsizetype i = 8; i < sums.size(); ++i) rest += sums[i].value;
  out << RecordPieEntry{QStringLiteral("其他"), rest};
  return out;
}

QString formatRecordPieShare(double value, double total) {
  return QString::number(total == 0 ? 0.0 : value / total * 100, 'f', 1) + u'%';
}

QList<std::pair<double, double>> recordPieSweeps(const QList<RecordPieEntry>& entries) {
  double total = 0;
  for (const RecordPieEntry& e : entries) total += std::max(0.0, e.value);
  QList<std::pair<double, double>> out;
  double start = 0;
  for (const RecordPieEntry& e : entries) {
    const double sweep = total > 0 ? std::max(0.0, e.value) / total * 360.0 : 0;
    out << std::pair{start, sweep};
    start += sweep;
  }
  return out;
}

std::optional<int> recordPieHitTest(const QList<RecordPieEntry>& entries, QPointF point, std::optional<int> touched) {
  const double r = std::hypot(point.x(), point.y());
  if (r < RecordPieGeometry::holeRadius || r > RecordPieGeometry::touchedRadius) return std::nullopt;
  double angle = std::atan2(point.x(), -point.y()) * 180.0 / std::numbers::pi;
  if (angle < 0) angle += 360;
  const auto sweeps = recordPieSweeps(entries);
  for (int i = 0; i < sweeps.size(); ++i) {
    const auto [start, sweep] = sweeps[i];
    if (sweep <= 0 || angle < start || angle >= start + sweep) continue;
    const double outer = (touched == i) ? RecordPieGeometry::touchedRadius : RecordPieGeometry::radius;
    return r <= outer ? std::optional<int>(i) : std::nullopt;
  }
  return std::nullopt;
}

QPointF recordPieTooltipPosition(QPointF hover) {
  const double left = std::clamp(hover.x() >= 100 ? hover.x() - 215 : hover.x() + 15, 0.0, 200.0);
  const double top = std::clamp(hover.y() >= 80 ? hover.y() - 95 : hover.y() + 15, -24.0, 200.0);
  return {left, top};
}

RecordHeatCounts recordHeatCounts(const QList<RecordItem>& records) {
  RecordHeatCounts counts;
  int wMax = 0, dMax = 0;
  for (const RecordItem& r : records) {
    if (r.hasDate()) {
      const int w = DateTime::local(r.year, r.month, r.day).weekday();
      wMax = std::max(wMax, ++counts.weekdays[w - 1]);
    }
    if (r.day >= 1 && r.day <= 31) dMax = std::max(dMax, ++counts.monthDays[r.day - 1]);
  }
  counts.weekdayMax = wMax == 0 ? 1 : wMax;
  counts.monthDayMax = dMax == 0 ? 1 : dMax;
  return counts;
}

double recordHeatIntensity(int count, int maxCount) {
  if (maxCount <= 0) return 0.06;
  return std::clamp(double(count) / maxCount, 0.06, 1.0);
}

// --- scope ---

void RecordChartScope::setRecords(const QList<RecordItem>& records) {
  _all = records;
  refresh();
  if (_all.size() >= 2) {
    const int span = calculateRecordSpanDays(_all);
    granularity = span <= 45 ? RecordChartGranularity::day
                  : span <= 365 ? RecordChartGranularity::week
                                : RecordChartGranularity::month;
  }
}

std::optional<std::pair<DateTime, DateTime>> RecordChartScope::effectiveRange() const {
  if (_all.isEmpty()) return std::nullopt;
  const DateTime newest = recordChartDateTimeOf(_all.first());
  const DateTime oldest = recordChartDateTimeOf(_all.last());
  const auto back = [&newest](int years, int months) {
    return DateTime::local(newest.year() - years, newest.month() - months, newest.day());
  };
  switch (preset) {
    case RecordChartRangePreset::all:
      return std::pair{oldest, newest};
    case RecordChartRangePreset::year:
      return std::pair{back(1, 0), newest};
    case RecordChartRangePreset::halfYear:
      return std::pair{back(0, 6), newest};
    case RecordChartRangePreset::threeMonths:
      return std::pair{back(0, 3), newest};
    case RecordChartRangePreset::oneMonth:
      return std::pair{back(0, 1), newest};
    case RecordChartRangePreset::custom:
      return customRange ? *customRange : std::pair{oldest, newest};
  }
  return std::nullopt;
}

void RecordChartScope::refresh() {
  const auto range = effectiveRange();
  QList<RecordItem> list;
  const qint64 from = range ? DateTime::daysFromCivil(range->first.year(), range->first.month(), range->first.day()) : 0;
  const qint64 to = range ? DateTime::daysFromCivil(range->second.year(), range->second.month(), range->second.day()) : 0;
  for (const RecordItem& r : _all) {
    if (selectedType != allTypes && trimRecordText(r.type) != selectedType) continue;
    if (range) {
      const qint64 day = DateTime::daysFromCivil(r.year, r.month, r.day);
      if (day < from || day > to) continue;
    }
    list << r;
  }
  _units = recordNumericUnits(list);
  if (selectedUnit) {
    if (!_units.contains(*selectedUnit)) {
      selectedUnit.reset();
    } else {
      QList<RecordItem> kept;
      for (const RecordItem& r : list)
        if (trimRecordText(r.unit) == *selectedUnit && tryParseRecordNumericValue(r.value)) kept << r;
      list = kept;
    }
  }
  _scope = list;
  ++_revision;
  if (!canShowNumericStats()) selectedMetric = RecordChartMetric::value;
}

bool RecordChartScope::canShowNumericStats() const { return selectedUnit.has_value() || _units.size() == 1; }

RecordChartMetric RecordChartScope::metric() const {
  return canShowNumericStats() ? selectedMetric : RecordChartMetric::count;
}

QString RecordChartScope::unit() const {
  if (selectedUnit) return *selectedUnit;
  if (_units.size() == 1) return *_units.begin();
  return {};
}

QStringList RecordChartScope::types() const {
  QSet<QString> set;
  for (const RecordItem& r : _all) {
    const QString t = trimRecordText(r.type);
    if (!t.isEmpty()) set.insert(t);
  }
  QStringList out(set.begin(), set.end());
  std::sort(out.begin(), out.end());
  return out;
}

bool RecordChartScope::shouldShowPie() const {
  if (selectedType != allTypes || _scope.isEmpty()) return false;
  QSet<QString> set;
  for (const RecordItem& r : _scope) {
    const QString t = trimRecordText(r.type);
    if (!t.isEmpty()) set.insert(t);
  }
  return set.size() > 1;
}

QList<RecordChartPoint> RecordChartScope::series() const {
  if (_scope.isEmpty()) return {};
  const bool numeric = canShowNumericStats();
  const bool byValue = numeric && selectedMetric != RecordChartMetric::count;
  const RecordChartBucketUnit unitOfBucket = recordChartBucketUnitOf(granularity);
  QMap<qint64, double> totals;  // bucket wall micros → total
  for (const RecordItem& r : _scope) {
    const DateTime bucket = recordChartBucketStart(recordChartDateTimeOf(r), unitOfBucket);
    const auto value = tryParseRecordNumericValue(r.value);
    if (byValue && !value) continue;
    totals[bucket.wallMicros()] += byValue ? *value : 1;
  }
  if (totals.isEmpty()) return {};
  const QList<DateTime> timeline = buildRecordChartTimeline(DateTime::fromWallMicros(totals.firstKey()),
                                                            DateTime::fromWallMicros(totals.lastKey()), unitOfBucket);
  QList<RecordChartPoint> out;
  for (int i = 0; i < timeline.size(); ++i) {
    const auto it = totals.constFind(timeline[i].wallMicros());
    out << RecordChartPoint{i, timeline[i], it == totals.constEnd() ? 0 : *it, it != totals.constEnd()};
  }
  return out;
}

QList<RecordPieEntry> RecordChartScope::pieEntries() const { return buildRecordPieEntries(_scope, pieWeighsValues()); }

bool RecordChartScope::pieWeighsValues() const {
  if (!canShowNumericStats() || selectedMetric == RecordChartMetric::count) return false;
  return std::none_of(_scope.begin(), _scope.end(),
                      [](const RecordItem& r) { return tryParseRecordNumericValue(r.value).value_or(0) < 0; });
}

QString RecordChartScope::formatPieValue(double value) const {
  // A pie that fell back to counts shows counts, not a value with a unit.
  return pieWeighsValues() ? formatValueWithUnit(value) : QString::number(value, 'f', 0);
}

QString RecordChartScope::formatValue(double value) const {
  if (!canShowNumericStats() || selectedMetric == RecordChartMetric::count) return QString::number(value, 'f', 0);
  return formatRecordChartNumber(value);
}

QString RecordChartScope::formatValueWithUnit(double value) const {
  const QString u = unit();
  if (metric() == RecordChartMetric::value && !u.isEmpty()) return formatValue(value) + u' ' + u;
  return formatValue(value);
}

QString RecordChartScope::customRangeLabel() const {
  if (!customRange) return {};
  const auto& [a, b] = *customRange;
  return QString::number(a.month()) + u'/' + QString::number(a.day()) + QStringLiteral("–") + QString::number(b.month()) +
         u'/' + QString::number(b.day());
}

RecordChartOverview recordChartOverview(const RecordChartScope& scope, const DateTime& now) {
  RecordChartOverview o;
  const QList<RecordItem>& records = scope.scopeRecords();
  o.count = int(records.size());
  if (records.isEmpty()) return o;
  o.numeric = scope.canShowNumericStats();
  if (o.numeric) {
    int n = 0;
    for (const RecordItem& r : records) {
      const auto v = tryParseRecordNumericValue(r.value);
      if (!v) continue;
      o.sum += *v;
      o.max = n == 0 ? *v : std::max(o.max, *v);
      o.min = n == 0 ? *v : std::min(o.min, *v);
      ++n;
    }
    o.average = n == 0 ? 0 : o.sum / n;
  }
  // Consecutive calendar days, so a daylight-saving change does not cut the run.
  o.streak = calculateRecordCurrentStreak(records, now);
  o.sinceLast = formatRecordTimeSince(records.first(), now);
  return o;
}

RecordHeatmapWindow recordHeatmapWindow(const DateTime& current, const QList<RecordItem>& records) {
  RecordHeatmapWindow w;
  w.end = DateTime::local(current.year(), current.month(), 1);
  w.start = DateTime::local(current.year(), current.month() - 5, 1);
  if (records.isEmpty()) return w;
  const DateTime newest = DateTime::local(records.first().year, records.first().month, 1);
  const DateTime oldest = DateTime::local(records.last().year, records.last().month, 1);
  w.canGoForward = w.end < newest;
  w.canGoBack = w.start > oldest;
  return w;
}

DateTime recordHeatmapBack(const DateTime& current) { return DateTime::local(current.year(), current.month() - 6, 1); }

DateTime recordHeatmapForward(const DateTime& current, const QList<RecordItem>& records) {
  const DateTime candidate = DateTime::local(current.year(), current.month() + 6, 1);
  if (records.isEmpty()) return candidate;
  const DateTime newest = DateTime::local(records.first().year, records.first().month, 1);
  return candidate > newest ? newest : candidate;
}

QString formatRecordMonthRange(const DateTime& start, const DateTime& end) {
  if (start.year() == end.year())
    return QString::number(start.year()) + QStringLiteral("年") + QString::number(start.month()) + QStringLiteral("月-") +
           QString::number(end.month()) + QStringLiteral("月");
  return QString::number(start.year()) + QStringLiteral("年") + QString::number(start.month()) + QStringLiteral("月-") +
         QString::number(end.year()) + QStringLiteral("年") + QString::number(end.month()) + QStringLiteral("月");
}
