#pragma once

#include "utils/json.h"

#include <QPointF>
#include <QRectF>

#include <optional>

// Where the popup almanac window stands and how tall it is, in logical pixels
// of top-left screen coordinates. Plain functions, so the tables are tested
// without a window.
namespace popup_window_geometry {

constexpr double width = 360;
constexpr double creationHeight = 640;
constexpr double gap = 8;          // between the status item and the window
constexpr double screenMargin = 8;  // kept to the screen's visible edges
constexpr double minUsableScreenHeight = 200;
constexpr double screenHeightShare = 0.92;
constexpr double defaultMaxHeight = 900;
constexpr double pureCalendarHeight = 460;  // no day cards

// The screen's visible frame as the host reports it; a missing width reads as 1440.
struct ScreenFrame {
  std::optional<double> height;
  double screenX = 0;
  double screenWidth = 1440;
  double screenY = 0;
  [[nodiscard]] static std::optional<ScreenFrame> fromJson(const Json& value);
  bool operator==(const ScreenFrame&) const = default;
};

// The window's top-left under an anchor (the status item's centre and bottom).
[[nodiscard]] QPointF firstPosition(const QPointF& anchor);
// The same, kept inside the visible frame with the window's current height.
[[nodiscard]] QPointF clampedPosition(const QPointF& anchor, const ScreenFrame& frame, double windowHeight);
// A window's top-left moved inside the visible frame, `screenMargin` from its edges, with
// its current height (only kept below the top when the frame's height is unknown).
[[nodiscard]] QPointF keptInside(const QPointF& topLeft, const ScreenFrame& frame, double windowHeight);
// The tallest window a visible screen height allows, or none when the report is too small to use.
[[nodiscard]] std::optional<double> maxHeightFor(std::optional<double> visibleHeight);
// The window's height for a day-card list of `cardHeight` (0: pure calendar).
[[nodiscard]] double windowHeight(double cardHeight, bool weekMode, double maxHeight);
// The status item's anchor: its horizontal centre and bottom edge.
[[nodiscard]] QPointF anchorOf(const QRectF& trayBounds);

}  // namespace popup_window_geometry
