#pragma once

#include <QColor>
#include <QList>

// The colour choices of the colour pickers: 500 shades of the Material palette
// and black, compared by their ARGB value.
class ColorPalettes final {
 public:
  // The dialog's default dots (20).
  [[nodiscard]] static QList<QColor> pickerDefaults();
  // The row's presets (19).
  [[nodiscard]] static QList<QColor> rowPresets();
  // The row's dots for a selected colour: the presets, and the colour last when
  // no preset has it.
  [[nodiscard]] static QList<QColor> rowColorsFor(const QColor& selected);
  [[nodiscard]] static bool sameColor(const QColor& a, const QColor& b) { return a.rgba() == b.rgba(); }
  // Dark by WCAG relative luminance L: (L + 0.05)² ≤ 0.15.
  [[nodiscard]] static bool isDark(const QColor& color);
  static constexpr QRgb kBlue = 0xFF2196F3;
};
