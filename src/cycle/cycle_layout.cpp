#include "cycle/cycle_layout.h"

#include <algorithm>
#include <cmath>

int cyclePageForMonth(const QDate& month) { return (month.year() - 1900) * 12 + month.month() - 1; }

QDate cycleMonthForPage(int page) { return QDate(1900 + page / 12, page % 12 + 1, 1); }

QDate cycleWeekStart(const QDate& date, int firstWeekday) {
  return date.addDays(-(((date.dayOfWeek() - firstWeekday) % 7 + 7) % 7));
}

int cycleWeekCount(const QDate& month, int firstWeekday) {
  const QDate first(month.year(), month.month(), 1);
  const QDate last = first.addDays(first.daysInMonth() - 1);
  return int((cycleWeekStart(first, firstWeekday).daysTo(last) + 7) / 7);
}

CycleChartScale cycleChartScale(const QList<int>& values, bool fromZero) {
  if (values.isEmpty()) return {};
  const int max = *std::max_element(values.begin(), values.end());
  const int min = *std::min_element(values.begin(), values.end());
  const double raw = std::max(1.0, (max - min) / 4.0);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double normalised = raw / magnitude;
  const double nice = normalised <= 1 ? 1 : normalised <= 2 ? 2 : normalised <= 5 ? 5 : 10;
  const int interval = std::max(1, int(std::lround(nice * magnitude)));
  CycleChartScale s;
  s.interval = interval;
  s.top = int(std::ceil(double(max) / interval)) * interval + interval;
  s.bottom = fromZero ? 0 : std::max(0, int(std::floor(double(min) / interval)) * interval - interval);
  return s;
}

QList<int> cycleChartLabelIndexes(int count, double width) {
  if (count <= 0) return {};
  QList<int> out{0};
  if (width >= 360 && count / 2 != 0 && count / 2 != count - 1) out << count / 2;
  if (count - 1 != 0) out << count - 1;
  return out;
}

QList<CycleCurveSegment> cycleMonotoneCurve(const QList<QPointF>& p) {
  const qsizetype n = p.size();
  QList<CycleCurveSegment> out;
  if (n < 2) return out;
  QList<double> slope(n - 1), tangent(n);
  for (qsizetype i = 0; i + 1 < n; ++i) slope[i] = (p[i + 1].y() - p[i].y()) / (p[i + 1].x() - p[i].x());
  tangent[0] = slope[0];
  tangent[n - 1] = slope[n - 2];
  for (qsizetype i = 1; i + 1 < n; ++i)
    tangent[i] = slope[i - 1] * slope[i] <= 0 ? 0 : (slope[i - 1] + slope[i]) / 2;
  for (qsizetype i = 0; i + 1 < n; ++i) {
    if (slope[i] == 0) {
      tangent[i] = tangent[i + 1] = 0;
      continue;
    }
    const double a = tangent[i] / slope[i], b = tangent[i + 1] / slope[i];
    const double h = a * a + b * b;
    if (h > 9) {
      const double t = 3 / std::sqrt(h);
      tangent[i] = t * a * slope[i];
      tangent[i + 1] = t * b * slope[i];
    }
  }
  for (qsizetype i = 0; i + 1 < n; ++i) {
    const double dx = (p[i + 1].x() - p[i].x()) / 3;
    out << CycleCurveSegment{QPointF(p[i].x() + dx, p[i].y() + tangent[i] * dx),
                             QPointF(p[i + 1].x() - dx, p[i + 1].y() - tangent[i + 1] * dx)};
  }
  return out;
}
