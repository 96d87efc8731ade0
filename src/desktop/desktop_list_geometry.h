#pragma once

#include <algorithm>

// The sizes of the list column beside a detail pane, for the width W the two
// share: the detail keeps min(0.6 W, 400), the list gets at most W minus that
// (never above 800) and at least 200 where that fits.
struct DesktopListWidthBounds {
  double min = 0;
  double max = 0;

  [[nodiscard]] static DesktopListWidthBounds forWidth(double available) {
    const double reserve = std::min(0.6 * available, 400.0);
    const double max = std::min(available - reserve, 800.0);
    return {std::min(max, 200.0), max};
  }
  [[nodiscard]] double clamp(double width) const { return std::clamp(width, min, max); }
};
