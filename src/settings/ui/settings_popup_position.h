#pragma once

#include <QPoint>
#include <QSize>

#include <algorithm>

// Where a settings pop-up of `box` opens for a tap at `tap` (window coordinates):
// at the tap, moved left to stay 8 from the window's right edge (never left of 8)
// and, when its full height would pass 8 above the bottom edge, up to 12 above it
// (never above the top).
[[nodiscard]] inline QPoint settingsPopupPosition(QSize window, QPoint tap, QSize box) {
  int left = tap.x();
  int top = tap.y();
  if (left + box.width() > window.width() - 8) left = std::max(8, window.width() - box.width() - 8);
  if (top + box.height() > window.height() - 8) top = std::max(0, window.height() - box.height() - 12);
  return {left, top};
}
