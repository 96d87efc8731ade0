#pragma once

#include <QString>

class QFont;
class QTextBlockFormat;

// Line heights as multiples of the text size (a line height of 1.5 at 14 px:
// lines 21 px apart). Qt's own percentages are of the font's natural line,
// which is taller than its size, so these work the length out instead; never
// closer than the font's natural line.
[[nodiscard]] double ovLineHeightPx(int percent, const QFont& font);
// The style-sheet declaration for rich text: "line-height:21.00px".
[[nodiscard]] QString ovLineHeightCss(int percent, const QFont& font);
// A block format with that line height.
void ovSetLineHeight(QTextBlockFormat& format, int percent, const QFont& font);
