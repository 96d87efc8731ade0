#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// The dashboard's cards: 17 kinds in four sizes, a placed card (kind and size),
// the stored layout and its packing into a grid of square cells.

enum class OverviewKind {
  calendar = 0,
  weather,
  agenda,
  todo,
  progress,
  motto,
  dates,
  notes,
  course,
  records,
  tools,
  almanac,
  arrange,
  festivals,
  flipClock,
  analogClock,
  worldClock,
};
inline constexpr int overviewKindCount = 17;

enum class OverviewSize { small = 0, medium, large, extraLarge };

namespace OverviewKinds {
[[nodiscard]] QList<OverviewKind> all();
[[nodiscard]] QString name(OverviewKind kind);
[[nodiscard]] std::optional<OverviewKind> fromName(const QString& name);
[[nodiscard]] QString title(OverviewKind kind);
[[nodiscard]] QString subtitle(OverviewKind kind);
[[nodiscard]] OverviewSize defaultSize(OverviewKind kind);
// Ascending.
[[nodiscard]] QList<OverviewSize> sizes(OverviewKind kind);
[[nodiscard]] bool isClock(OverviewKind kind);
// The list cards, whose title stands above their rows.
[[nodiscard]] bool needsCategoryLabel(OverviewKind kind);
// The kinds after the tools card have a settings surface.
[[nodiscard]] inline bool isConfigurable(OverviewKind kind) { return int(kind) > int(OverviewKind::tools); }
}  // namespace OverviewKinds

namespace OverviewSizes {
[[nodiscard]] QString name(OverviewSize size);
[[nodiscard]] std::optional<OverviewSize> fromName(const QString& name);
[[nodiscard]] QString label(OverviewSize size);
[[nodiscard]] int columnSpan(OverviewSize size);
[[nodiscard]] int rowSpan(OverviewSize size);
}  // namespace OverviewSizes

// One placed card. A layout holds each id at most once.
struct OverviewItem {
  OverviewKind kind = OverviewKind::calendar;
  OverviewSize size = OverviewSize::large;

  // "calendar.large": keys the card's options and shown date.
  [[nodiscard]] QString id() const;
  bool operator==(const OverviewItem&) const = default;

  // {"version":2,"items":[{"kind":…,"size":…},…]}, compact.
  [[nodiscard]] static QString encode(const QList<OverviewItem>& items);
  // Never fails: an absent, oversized, unreadable or unknown-version text gives
  // the defaults; unreadable elements are dropped and unsupported sizes repaired.
  [[nodiscard]] static QList<OverviewItem> decode(const std::optional<QString>& text);
  [[nodiscard]] static QList<OverviewItem> defaults();

  static constexpr qsizetype maxStoredLength = 16384;
};

// The packing of a layout for an available width: square cells with 16 px gaps,
// each card at the first free place scanning rows from the top (dense packing).
class OverviewGrid final {
 public:
  static constexpr double gap = 16;

  OverviewGrid(const QList<OverviewItem>& items, double availableWidth);

  double unit = 0;
  int columns = 2;
  double width = 0;
  double height = 0;
  QHash<QString, QRectF> rects;  // by item id, relative to the grid's top-left

  [[nodiscard]] double pitch() const { return unit + gap; }
};
