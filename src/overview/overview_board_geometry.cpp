#include "overview/overview_board_geometry.h"

#include "time/date_time.h"

#include <algorithm>
#include <cmath>

namespace OverviewBoardGeometry {

QList<OverviewItem> moved(const QList<OverviewItem>& order, int from, int to) {
  QList<OverviewItem> out = order;
  const OverviewItem item = out.takeAt(from);
  out.insert(std::clamp(to, 0, int(out.size())), item);
  return out;
}

int dropIndex(const QList<OverviewItem>& order, int draggedIndex, double width, const QPointF& centre) {
  if (draggedIndex < 0 || draggedIndex >= order.size()) return draggedIndex;
  const QString id = order[draggedIndex].id();
  auto distance = [&](const QList<OverviewItem>& candidate) {
    const QRectF r = OverviewGrid(candidate, width).rects.value(id);
    return std::hypot(r.center().x() - centre.x(), r.center().y() - centre.y());
  };
  int best = draggedIndex;
  double bestDistance = distance(order);
  for (int i = 0; i < order.size(); ++i) {
    if (i == draggedIndex) continue;
    const double d = distance(moved(order, draggedIndex, i));
    if (d + 12 < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

double autoScrollStep(const QRectF& viewport, const QPointF& pointer) {
  if (!viewport.adjusted(-4, -4, 4, 4).contains(pointer)) return 0;
  const double top = pointer.y() - viewport.top();
  const double bottom = viewport.bottom() - pointer.y();
  if (top < 64) return -(64 - top) / 64 * 16;
  if (bottom < 64) return (64 - bottom) / 64 * 16;
  return 0;
}

QSet<QString> visibleIds(const QHash<QString, QRectF>& rects, const QPointF& origin, const QRectF& viewport) {
  QSet<QString> out;
  for (auto it = rects.begin(); it != rects.end(); ++it) {
    const QRectF r = it->translated(origin);
    if (r.left() < viewport.right() && r.right() > viewport.left() && r.top() < viewport.bottom() &&
        r.bottom() > viewport.top())
      out.insert(it.key());
  }
  return out;
}

}  // namespace OverviewBoardGeometry

QList<OverviewProgressValue> overviewProgressValues(const DateTime& now, int weekStart,
                                                    const std::optional<DateTime>& birthday, int lifeYears) {
  const DateTime today = now.startOfDay();
  auto fraction = [&now](const DateTime& start, const DateTime& end) {
    const double total = double(start.durationTo(end).count() / 1'000'000);
    const double done = double(start.durationTo(now).count() / 1'000'000);
    return total <= 0 ? 0.0 : std::clamp(done / total, 0.0, 1.0);
  };
  auto daysLeft = [&now](const DateTime& end) {
    return QStringLiteral("余 %1天").arg(std::max<qint64>(0, now.durationTo(end).count() / 86'400'000'000LL));
  };
  const int w = std::clamp(weekStart, 1, 7);
  const DateTime weekFirst = today.addDays(-((now.weekday() + 7 - w) % 7));
  // Calendar-date arithmetic: a week is seven calendar days, whatever the clock does.
  const DateTime weekEnd = weekFirst.addDays(7);
  const DateTime yearStart = DateTime::local(now.year());
  const DateTime nextYear = DateTime::local(now.year() + 1);
  const DateTime monthStart = DateTime::local(now.year(), now.month());
  const DateTime nextMonth = monthStart.addMonths(1);
  const int minutes = now.hour() * 60 + now.minute();
  const int left = 1440 - minutes;
  std::optional<double> life;
  if (birthday) {
    const double days = double(birthday->startOfDay().calendarDaysTo(today));
    life = std::clamp(days / (lifeYears * 365.0), 0.0, 1.0);
  }
  return {
      {QStringLiteral("year"), QStringLiteral("本年"), fraction(yearStart, nextYear), daysLeft(nextYear)},
      {QStringLiteral("month"), QStringLiteral("本月"), fraction(monthStart, nextMonth), daysLeft(nextMonth)},
      {QStringLiteral("week"), QStringLiteral("本周"), fraction(weekFirst, weekEnd), daysLeft(weekEnd)},
      {QStringLiteral("day"), QStringLiteral("今日"), minutes / 1440.0,
       QStringLiteral("余 %1时%2分").arg(left / 60).arg(left % 60)},
      {QStringLiteral("life"), QStringLiteral("人生"), life, QStringLiteral("目标 %1 岁").arg(lifeYears)},
  };
}
