#pragma once

#include "overview/overview_item.h"

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

// The board's drag geometry as plain functions: where a dragged card would land,
// how fast the page scrolls at its edges, which cards are in view.
namespace OverviewBoardGeometry {

// The order with the item at `from` moved to `to`.
[[nodiscard]] QList<OverviewItem> moved(const QList<OverviewItem>& order, int from, int to);

// The index the dragged card (at `draggedIndex` of `order`) should move to for a
// card centre `centre` in board coordinates: a candidate wins only when its slot
// centre is more than 12 px nearer than the best so far; the present index when
// none does.
[[nodiscard]] int dropIndex(const QList<OverviewItem>& order, int draggedIndex, double width, const QPointF& centre);

// One auto-scroll step for a pointer at global y: negative scrolls up. Zero
// outside the viewport grown by 4 px, and more than 64 px from both edges.
[[nodiscard]] double autoScrollStep(const QRectF& viewport, const QPointF& pointer);

// Ids whose rectangles (shifted by `origin`) overlap the viewport with a
// positive area.
[[nodiscard]] QSet<QString> visibleIds(const QHash<QString, QRectF>& rects, const QPointF& origin, const QRectF& viewport);

}  // namespace OverviewBoardGeometry

// The rings of the progress card.
struct OverviewProgressValue {
  QString key;    // "year", "month", "week", "day", "life"
  QString label;  // "本年" …
  std::optional<double> value;  // 0 … 1; none for life without a birthday
  QString detail;               // "余 12天"
};
[[nodiscard]] QList<OverviewProgressValue> overviewProgressValues(const class DateTime& now, int weekStart,
                                                                  const std::optional<class DateTime>& birthday,
                                                                  int lifeYears);
