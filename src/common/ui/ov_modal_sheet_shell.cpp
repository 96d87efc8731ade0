#include "common/ui/ov_modal_sheet_shell.h"

#include <algorithm>

std::optional<double> OvModalSheetShell::maxHeight(double windowHeight, std::optional<double> fraction,
                                                   std::optional<double> fixedMax, double floor) {
  if (fixedMax) return fixedMax;
  if (fraction) return std::max(windowHeight * *fraction, floor);
  return std::nullopt;
}

double OvModalSheetShell::keyboardLiftOf(double keyboardInset, double bottomSafeArea) {
  return keyboardInset > bottomSafeArea + 0.5 ? keyboardInset : 0;
}
