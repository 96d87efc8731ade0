#include "common/color_palettes.h"

#include "utils/color_ops.h"

namespace {

// Material 500 shades.
constexpr QRgb kRed = 0xFFF44336, kPink = 0xFFE91E63, kPurple = 0xFF9C27B0, kDeepPurple = 0xFF673AB7,
               kIndigo = 0xFF3F51B5, kBlue = 0xFF2196F3, kLightBlue = 0xFF03A9F4, kCyan = 0xFF00BCD4,
               kTeal = 0xFF009688, kGreen = 0xFF4CAF50, kLightGreen = 0xFF8BC34A, kLime = 0xFFCDDC39,
               kYellow = 0xFFFFEB3B, kAmber = 0xFFFFC107, kOrange = 0xFFFF9800, kDeepOrange = 0xFFFF5722,
               kBrown = 0xFF795548, kGrey = 0xFF9E9E9E, kBlueGrey = 0xFF607D8B, kBlack = 0xFF000000;

QList<QColor> paletteColors(std::initializer_list<QRgb> values) {
  QList<QColor> colors;
  for (QRgb v : values) colors << QColor::fromRgba(v);
  return colors;
}

}  // namespace

QList<QColor> ColorPalettes::pickerDefaults() {
  return paletteColors({kRed, kPink, kPurple, kDeepPurple, kIndigo, kBlue, kLightBlue, kCyan, kTeal, kGreen, kLightGreen,
                        kLime, kYellow, kAmber, kOrange, kDeepOrange, kBrown, kGrey, kBlueGrey, kBlack});
}

QList<QColor> ColorPalettes::rowPresets() {
  return paletteColors({kRed, kPink, kDeepOrange, kOrange, kAmber, kYellow, kLightGreen, kGreen, kTeal, kCyan,
                        kLightBlue, kBlue, kIndigo, kPurple, kDeepPurple, kBrown, kGrey, kBlueGrey, kBlack});
}

QList<QColor> ColorPalettes::rowColorsFor(const QColor& selected) {
  QList<QColor> colors = rowPresets();
  if (std::none_of(colors.begin(), colors.end(), [&](const QColor& c) { return sameColor(c, selected); })) colors << selected;
  return colors;
}

bool ColorPalettes::isDark(const QColor& color) {
  const double l = colorops::luminance(color);
  return (l + 0.05) * (l + 0.05) <= 0.15;
}
