#pragma once

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <optional>

// The cell a key moves to in a painted grid of `count` cells, `columns` to a
// row: Left and Right one cell, Up and Down one row, Home and End the first
// and the last; a move past an edge stays on the last cell of that side. None
// for any other key (and for an empty grid), which the grid leaves to others.
[[nodiscard]] inline std::optional<int> gridKeyStep(int current, int count, int columns, int key) {
  if (count <= 0) return std::nullopt;
  columns = std::max(1, columns);
  int next = current;
  switch (key) {
    case Qt::Key_Left: next = current - 1; break;
    case Qt::Key_Right: next = current + 1; break;
    case Qt::Key_Up: next = current - columns; break;
    case Qt::Key_Down: next = current + columns; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count - 1; break;
    default: return std::nullopt;
  }
  return std::clamp(next, 0, count - 1);
}
