#pragma once

#include <QColor>
#include <QList>
#include <QRect>

#include <optional>

class QPainter;
struct ColorScheme;

// The row of colour dots of the colour pickers, wherever it stands (a page, a
// context menu): a wrap 144 wide of dots 20 across, each with 2 of space around it
// and 4 between, the chosen one marked with a check, then a "+" for any colour.
namespace colordotrow {

inline constexpr int kWidth = 144;
inline constexpr int kDot = 20;

// The cell (a dot and its space) of dot `index`; index == the colour count is "+".
[[nodiscard]] QRect cell(int index);
// The size of a row of `cells` cells.
[[nodiscard]] QSize size(int cells);
// Paints the dots (and "+" when `withPlus`) with their cells from the painter's origin.
void paint(QPainter& painter, const QList<QColor>& colors, const std::optional<QColor>& selected, bool withPlus,
           const ColorScheme& scheme);

}  // namespace colordotrow
