#pragma once

#include <optional>

// The height rules of the bottom-sheet shell. On the desktop there is no on-screen
// keyboard and no bottom safe area, so only the cap applies there.
class OvModalSheetShell final {
 public:
  // The fixed maximum when set; else the window height × fraction, not below the floor; else none.
  static std::optional<double> maxHeight(double windowHeight, std::optional<double> fraction,
                                         std::optional<double> fixedMax, double floor);
  // The keyboard's reach into the window when it exceeds the safe area (by more than 0.5), else 0.
  static double keyboardLiftOf(double keyboardInset, double bottomSafeArea);
};
