#include "ai/panel/ai_chart_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// 10^d rounded half away from zero on the exact value of v (ties exactly at
// .5 of the last decimal go outwards): the product's rounding error, taken
// exactly with fma, tells a true tie from a value just beside one.
double aiChartRoundScaled(double v, double scale) {
  const double product = v * scale;
  const double error = std::fma(v, scale, -product);
  const double floor = std::floor(product);
  const double fraction = product - floor;  // exact below 2^52
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  if (error > 0) return floor + 1;
  if (error < 0) return floor;
  return product > 0 ? floor + 1 : floor;  // a tie: away from zero
}

// Whole k written with `decimals` digits after the point: k / 10^decimals.
QString aiChartFixed(double k, int decimals) {
  const bool negative = k < 0;
  QString digits = QString::number(std::abs(k), 'f', 0);
  if (decimals > 0) {
    while (digits.size() <= decimals) digits.prepend(QLatin1Char('0'));
    digits.insert(digits.size() - decimals, QLatin1Char('.'));
  }
  return negative ? QLatin1Char('-') + digits : digits;
}

std::optional<double> aiChartNumber(const Json& value) {
  if (value.is_number()) {
    const double v = value.get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const QString text = value.get<QString>().trimmed();
  // Decimal digits, an optional point, sign and exponent only: no "inf", "nan" or hex.
  for (const QChar c : text)
    if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+') ||
          c == QLatin1Char('e') || c == QLatin1Char('E')))
      return std::nullopt;
  bool ok = false;
  const double v = text.toDouble(&ok);
  return ok && std::isfinite(v) ? std::optional(v) : std::nullopt;
}

double aiChartNiceStep(double span) {
  const double raw = span / 4;
  if (!(raw > 0)) return 1;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (raw <= m * magnitude * 1.0000001) return m * magnitude;
  return 10 * magnitude;
}

void aiChartFramePlot(AiChartPlot& plot, const QRectF& area, const AiChartRange& range, int count, int perAxis) {
  plot.plot = QRectF(area.left() + AiChartPlot::leftAxis, area.top() + 8, std::max(1.0, area.width() - AiChartPlot::leftAxis - 8),
                     std::max(1.0, area.height() - 8 - AiChartPlot::bottomAxis));
  plot.range = range;
  plot.gridValues = aiChartGridValues(range);
  plot.labelPositions = aiChartBottomLabelPositions(count, perAxis);
}

}  // namespace

QString aiChartFallbackText(const Json& value) {
  if (value.is_string()) return value.get<QString>();
  if (value.is_null()) return QStringLiteral("null");
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.is_array()) {
    QStringList parts;
    for (const Json& element : value) parts << aiChartFallbackText(element);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
  }
  if (value.is_object()) {
    QStringList parts;
    for (auto it = value.begin(); it != value.end(); ++it)
      parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + aiChartFallbackText(it.value());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
  }
  return json::dump(value);  // numbers as the JSON text wrote them: 12 and 12.0 apart
}

QString aiChartText(const Json& value) { return aiChartFallbackText(value); }

QList<AiChartDatum> aiChartSeries(const Json& chart) {
  QList<AiChartDatum> data;
  if (!chart.is_object() || !chart.contains("series") || !chart["series"].is_array()) return data;
  for (const Json& item : chart["series"]) {
    if (!item.is_object() || !item.contains("value")) continue;
    const std::optional<double> value = aiChartNumber(item["value"]);
    if (!value) continue;
    data.append({item.contains("label") ? aiChartText(item["label"]) : QString(), *value});
  }
  return data;
}

std::optional<AiChartTable> aiChartTable(const Json& chart) {
  if (!chart.is_object()) return std::nullopt;
  const Json columns = chart.contains("columns") && chart["columns"].is_array() ? chart["columns"] : Json::array();
  const Json rows = chart.contains("rows") && chart["rows"].is_array() ? chart["rows"] : Json::array();
  if (columns.empty() || rows.empty()) return std::nullopt;
  AiChartTable table;
  for (const Json& c : columns) table.columns << aiChartText(c);
  for (const Json& row : rows) {
    if (!row.is_array()) continue;
    QStringList cells;
    for (const Json& cell : row) {
      if (cells.size() == table.columns.size()) break;  // a longer row is cut
      cells << aiChartText(cell);
    }
    while (cells.size() < table.columns.size()) cells << QString();  // a shorter one padded
    table.rows << cells;
  }
  return table;
}

AiChartKind aiChartKindOf(const Json& chart) {
  const QString type = chart.is_object() && chart.contains("type") ? aiChartText(chart["type"]).toLower() : QString();
  if (type == QLatin1String("line") || type == QLatin1String("bar") || type == QLatin1String("pie")) {
    if (aiChartSeries(chart).isEmpty()) return AiChartKind::fallback;
    return type == QLatin1String("line") ? AiChartKind::line
           : type == QLatin1String("bar") ? AiChartKind::bar
                                          : AiChartKind::pie;
  }
  if (type == QLatin1String("table")) return aiChartTable(chart) ? AiChartKind::table : AiChartKind::fallback;
  return AiChartKind::fallback;
}

QString aiChartFormatValue(double value) {
  if (!std::isfinite(value)) return QString::number(value);
  const double magnitude = std::abs(value);
  const int decimals = magnitude >= 1000 ? 0 : magnitude >= 100 ? 1 : value == std::floor(value) ? 0 : 2;
  const double scale = decimals == 0 ? 1 : decimals == 1 ? 10 : 100;
  const double k = magnitude >= 1e15 ? value : aiChartRoundScaled(value, scale);
  return aiChartFixed(k == 0 ? 0 : k, decimals);  // no "-0.00"
}

QString aiChartValueWithUnit(double value, const QString& unit) {
  const QString text = aiChartFormatValue(value);
  return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
}

QColor aiChartPalette(const QColor& base, int index) {
  const QColor hsl = base.toHsl();
  const double hue = std::max(0.0, double(hsl.hslHueF()));  // -1 for a grey
  const double turned = std::fmod(hue * 360 + 38.0 * index, 360.0);
  QColor c = QColor::fromHslF(float(turned / 360.0), float(std::clamp(double(hsl.hslSaturationF()), 0.45, 0.84)),
                              float(std::clamp(double(hsl.lightnessF()), 0.38, 0.62)), float(base.alphaF()));
  return c;
}

AiChartRange aiLineChartRange(const QList<double>& values) {
  if (values.isEmpty()) return {0, 1};
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const double bottom = *lo > 0 ? 0 : *lo;
  return {bottom, *hi + std::max(0.2 * (*hi - bottom), 1.0)};
}

AiChartRange aiBarChartRange(const QList<double>& values) {
  double largest = 0, smallest = 0;
  for (double v : values) {
    largest = std::max(largest, v);
    smallest = std::min(smallest, v);
  }
  const double bottom = smallest < 0 ? smallest - std::max(0.2 * -smallest, 1.0) : 0;
  return {bottom, largest + std::max(0.2 * largest, 1.0)};
}

QList<double> aiChartGridValues(const AiChartRange& range) {
  const double step = aiChartNiceStep(range.top - range.bottom);
  QList<double> values;
  for (double v = std::ceil(range.bottom / step - 1e-9) * step; v <= range.top + step * 1e-9 && values.size() < 64;
       v += step)
    values << (std::abs(v) < step * 1e-9 ? 0.0 : v);
  return values;
}

QList<int> aiChartBottomLabelPositions(int count, int perAxis) {
  QList<int> positions;
  if (count <= 0) return positions;
  const int step = std::max((count + perAxis - 1) / perAxis, 1);
  for (int p = 0; p < count; ++p)
    if (p % step == 0 || p == count - 1) positions << p;
  return positions;
}

double AiChartPlot::yOf(double value) const {
  const double span = range.top - range.bottom;
  return plot.bottom() - plot.height() * (span > 0 ? (value - range.bottom) / span : 0);
}

AiLineChartGeometry aiLineChartGeometry(const QList<double>& values, const QRectF& area) {
  AiLineChartGeometry g;
  const int n = int(values.size());
  aiChartFramePlot(g, area, aiLineChartRange(values), n, 6);
  g.dots = n <= AiLineChartGeometry::maxDotted;
  g.points.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double x = n <= 1 ? g.plot.center().x() : g.plot.left() + g.plot.width() * i / (n - 1);
    g.points.append(QPointF(x, g.yOf(values[i])));
  }
  // Control points along the neighbours' direction (a Catmull-Rom curve, a third of the way).
  constexpr double smoothness = 1.0 / 6;
  g.control1.reserve(std::max(0, n - 1));
  g.control2.reserve(std::max(0, n - 1));
  for (int i = 0; i + 1 < n; ++i) {
    const QPointF before = g.points[std::max(0, i - 1)];
    const QPointF after = g.points[std::min(n - 1, i + 2)];
    g.control1.append(g.points[i] + (g.points[i + 1] - before) * smoothness);
    g.control2.append(g.points[i + 1] - (after - g.points[i]) * smoothness);
  }
  return g;
}

std::optional<int> AiLineChartGeometry::pointAt(QPointF position) const {
  if (points.isEmpty() || !plot.adjusted(-12, -12, 12, 12).contains(position)) return std::nullopt;
  // Points run left to right: the nearest by x is next to where x would go.
  const auto it = std::lower_bound(points.begin(), points.end(), position.x(),
                                   [](const QPointF& p, double x) { return p.x() < x; });
  int best = int(it - points.begin());
  if (best == points.size() || (best > 0 && position.x() - points[best - 1].x() < points[best].x() - position.x())) --best;
  return best;
}

AiBarChartGeometry aiBarChartGeometry(const QList<double>& values, const QRectF& area) {
  AiBarChartGeometry g;
  const int n = int(values.size());
  aiChartFramePlot(g, area, aiBarChartRange(values), n, 8);
  g.baseline = g.yOf(0);
  const double slot = g.plot.width() / std::max(1, n);
  for (int i = 0; i < n; ++i) {
    const double centre = g.plot.left() + slot * (i + 0.5);
    const double end = g.yOf(values[i]);
    g.centres << centre;
    g.bars << QRectF(QPointF(centre - AiBarChartGeometry::barWidth / 2, std::min(end, g.baseline)),
                     QPointF(centre + AiBarChartGeometry::barWidth / 2, std::max(end, g.baseline)));
  }
  return g;
}

std::optional<int> AiBarChartGeometry::barAt(QPointF position) const {
  if (bars.isEmpty() || !plot.contains(position)) return std::nullopt;
  const double slot = plot.width() / bars.size();
  return std::clamp(int((position.x() - plot.left()) / slot), 0, int(bars.size()) - 1);
}

QString aiPieShareText(double value, double total) {
  if (total == 0) return QStringLiteral("0%");
  // One decimal, rounded as the value texts are.
  return aiChartFixed(aiChartRoundScaled(value / total * 100, 10), 1) + QLatin1Char('%');
}

QList<AiPieSlice> aiPieSlices(const QList<AiChartDatum>& data) {
  // A slice of no size or of a negative one has no place in the ring.
  double total = 0;
  for (const AiChartDatum& d : data)
    if (d.value > 0) total += d.value;
  QList<AiPieSlice> slices;
  double start = 0;
  for (int i = 0; i < data.size(); ++i) {
    if (!(data[i].value > 0)) continue;
    const double sweep = 360 * data[i].value / total;
    slices.append({i, start, sweep, aiPieShareText(data[i].value, total)});
    start += sweep;
  }
  return slices;
}

QPointF aiPieShareCentre(const AiPieSlice& slice) {
  const double middle = (slice.startDeg + slice.sweepDeg / 2) * std::numbers::pi / 180;
  const double r = (AiPieGeometry::radius + AiPieGeometry::holeRadius) / 2;
  return {r * std::sin(middle), -r * std::cos(middle)};
}
