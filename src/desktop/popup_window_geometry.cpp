#include "desktop/popup_window_geometry.h"

#include <algorithm>

namespace popup_window_geometry {

namespace {
// A range whose top lies below its bottom collapses to the bottom.
double clampInto(double value, double low, double high) { return std::clamp(value, low, std::max(low, high)); }
}  // namespace

std::optional<ScreenFrame> ScreenFrame::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  ScreenFrame frame;
  frame.height = json::optNumber(value, "height");
  frame.screenX = json::optNumber(value, "screenX").value_or(0);
  frame.screenWidth = json::optNumber(value, "screenWidth").value_or(1440);
  frame.screenY = json::optNumber(value, "screenY").value_or(0);
  return frame;
}

QPointF firstPosition(const QPointF& anchor) { return {anchor.x() - width / 2, anchor.y() + gap}; }

QPointF clampedPosition(const QPointF& anchor, const ScreenFrame& frame, double windowHeight) {
  return keptInside(firstPosition(anchor), frame, windowHeight);
}

QPointF keptInside(const QPointF& topLeft, const ScreenFrame& frame, double windowHeight) {
  const double lowX = frame.screenX + screenMargin;
  const double highX = frame.screenX + frame.screenWidth - width - screenMargin;
  const double lowY = frame.screenY + screenMargin;
  // The window as tall as it is now, not as it was made, must fit above the bottom.
  const double highY = frame.height ? frame.screenY + *frame.height - windowHeight - screenMargin : topLeft.y();
  return {clampInto(topLeft.x(), lowX, highX), clampInto(topLeft.y(), lowY, highY)};
}

std::optional<double> maxHeightFor(std::optional<double> visibleHeight) {
  if (!visibleHeight || *visibleHeight <= minUsableScreenHeight) return std::nullopt;
  return *visibleHeight * screenHeightShare;
}

double windowHeight(double cardHeight, bool weekMode, double maxHeight) {
  if (cardHeight == 0) return pureCalendarHeight;
  const double base = weekMode ? 160 : 422;
  const double lowest = weekMode ? 200 : 432;
  // On a short screen the floor wins over the share of the screen.
  return clampInto(base + cardHeight, lowest, maxHeight);
}

QPointF anchorOf(const QRectF& trayBounds) { return {trayBounds.center().x(), trayBounds.bottom()}; }

}  // namespace popup_window_geometry
