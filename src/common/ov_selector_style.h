#pragma once

#include "app/theme/color_scheme.h"

#include <QColor>
#include <QEasingCurve>

#include <optional>
#include <vector>

// The look every selection control shares: track, sliding indicator, the selected
// label's readable accent, the selection animation and the form-control height.
class OvSelectorStyle final {
 public:
  static QColor track(const ColorScheme& s);
  static QColor trackBorder(const ColorScheme& s);
  static QColor selection(const ColorScheme& s);
  static QColor selectionBorder(const ColorScheme& s);
  // Primary if it reads on `background` (WCAG 4.5), else the first step toward
  // on-surface that does, else on-surface.
  static QColor foreground(const ColorScheme& s, std::optional<QColor> background = std::nullopt);
  // 180 ms, or 0 when animations are off.
  static int duration(bool animationsEnabled) { return animationsEnabled ? 180 : 0; }
  // Desktop builds are never a touch platform.
  static constexpr bool touch = false;
  static constexpr double formHeight = touch ? 40 : 32;
};

// The "ease-out cubic" curve of the app: the cubic Bézier (0.215, 0.61, 0.355, 1).
[[nodiscard]] QEasingCurve ovEaseOutCubic();

// Shares `available` among segments that want `natural` widths, none below
// min(`minimum`, available / n); the widths add up to `available` exactly.
[[nodiscard]] std::vector<double> ovFitWidths(const std::vector<double>& natural, double available, double minimum);
// The shrinking rule of the styled tab bar (floor 28).
[[nodiscard]] std::vector<double> fitStyledTabWidths(const std::vector<double>& widths, double available);
