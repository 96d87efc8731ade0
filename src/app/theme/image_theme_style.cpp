#include "app/theme/image_theme_style.h"

#include "utils/color_ops.h"

#include <algorithm>
#include <vector>

using colorops::at;

AppTheme buildImageThemeTranslucentTheme(const AppTheme& ambient, bool phone) {
  AppTheme t = ambient;
  ColorScheme& s = t.scheme;
  const double x = phone ? 0.64 : 0.68;
  const double container = phone ? 0.76 : 0.74;
  const double accentContainer = phone ? 0.70 : 0.74;
  s.background = at(s.background, x - 0.08);
  s.surface = at(s.surface, x);
  s.surfaceDim = at(s.surfaceDim, x);
  s.surfaceBright = at(s.surfaceBright, x);
  s.surfaceContainerLowest = at(s.surfaceContainerLowest, x - 0.06);
  for (QColor* role : {&s.surfaceContainerLow, &s.surfaceContainer, &s.surfaceContainerHigh,
                       &s.surfaceContainerHighest, &s.surfaceVariant})
    *role = at(*role, container);
  s.primaryContainer = at(s.primaryContainer, accentContainer);
  s.secondaryContainer = at(s.secondaryContainer, accentContainer);

  t.pageBackground = Qt::transparent;
  t.canvasColor = s.surface;
  t.appBarBackground = Qt::transparent;
  // Menus keep the ambient, opaque colour: they float over everything.
  t.menuBackground = colorops::opaque(ambient.scheme.surfaceContainerHigh);
  t.cardColor = s.surfaceContainerLow;
  t.dialogBackground = s.surface;
  t.sheetBackground = s.surface;
  return t;
}

AppTheme buildOpaqueOverlayTheme(const AppTheme& ambient) {
  AppTheme t = ambient;
  ColorScheme& s = t.scheme;
  for (QColor* role : {&s.background, &s.surface, &s.surfaceDim, &s.surfaceBright, &s.surfaceContainerLowest,
                       &s.surfaceContainerLow, &s.surfaceContainer, &s.surfaceContainerHigh,
                       &s.surfaceContainerHighest, &s.surfaceVariant, &s.primaryContainer, &s.secondaryContainer,
                       &s.tertiaryContainer, &s.errorContainer})
    *role = colorops::opaque(*role);
  t.pageBackground = s.surface;
  t.canvasColor = s.surface;
  t.cardColor = s.surfaceContainerLow;
  t.dialogBackground = s.surface;
  t.sheetBackground = s.surface;
  t.menuBackground = s.surfaceContainerHigh;
  return t;
}

double imageThemeScrimAlpha(const AppImageThemePreset& preset, const QSize& window) {
  const double scale = AppImageThemePreset::isPhoneLayout(window) ? 0.68 : 0.70;
  return std::clamp(preset.scrimOpacityFor(window) * scale, 0.0, 1.0);
}

ImageThemeStatusBarStyle imageThemeStatusBarStyle(const AppImageThemePreset& preset) {
  const bool dark = preset.brightness == Brightness::dark;
  return {.transparent = true,
          .barBrightness = dark ? Brightness::dark : Brightness::light,
          .iconBrightness = dark ? Brightness::light : Brightness::dark};
}

QColor imageThemeGroundTone(const QImage& picture, const QColor& tint, double scrimAlpha) {
  const QColor base = colorops::opaque(tint);
  if (picture.isNull()) return base;
  const QColor scrim = colorops::at(tint, scrimAlpha);
  // A small copy holds the picture's tones well enough for a median.
  const QImage small = picture.scaled(64, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32);
  std::vector<QColor> tones;
  tones.reserve(size_t(small.width()) * size_t(small.height()));
  for (int y = 0; y < small.height(); ++y)
    for (int x = 0; x < small.width(); ++x)
      tones.push_back(colorops::over(scrim, colorops::over(small.pixelColor(x, y), base)));
  std::sort(tones.begin(), tones.end(),
            [](const QColor& a, const QColor& b) { return colorops::luminance(a) < colorops::luminance(b); });
  const QColor middle = tones[tones.size() / 2];
  const bool darkGround = colorops::luminance(middle) < 0.18;
  return colorops::opaque(tones[darkGround ? tones.size() * 995 / 1000 : tones.size() * 5 / 1000]);
}
