#pragma once

#include "app/theme/app_image_theme_preset.h"
#include "app/theme/app_theme.h"

#include <QColor>
#include <QImage>

// The app's theme while a picture shows through it: surfaces turn translucent,
// the page background vanishes; menus stay opaque so they read over the picture.
// `phone` is the phone layout (a window narrower than 640).
[[nodiscard]] AppTheme buildImageThemeTranslucentTheme(const AppTheme& ambient, bool phone);

// A copy of `ambient` with every surface role opaque again, for dialogs, menus
// and sheets drawn over the picture.
[[nodiscard]] AppTheme buildOpaqueOverlayTheme(const AppTheme& ambient);

// The scrim's alpha over the picture: the preset's opacity for the layout, scaled
// down a little (0.70 on the desktop, 0.68 in the phone layout), within 0…1.
[[nodiscard]] double imageThemeScrimAlpha(const AppImageThemePreset& preset, const QSize& window);

// The tone of the window's ground as painted (the picture over the tint under the
// scrim; the tint alone without a picture) that text painted straight on the picture
// is read against: of a dark ground, where its lightest few thousandths begin (light
// text reads worst there); of a light ground, where its darkest few end. A tone chosen against
// the middle one fell below 3:1 where the picture is lighter or darker, and one against
// the lightest (darkest) few hundredths where a text lay on the lightest part (a header
// over a sky).
[[nodiscard]] QColor imageThemeGroundTone(const QImage& picture, const QColor& tint, double scrimAlpha);

// How the system bars would be styled for a picture theme: a transparent bar,
// dark with light icons for a dark picture, light with dark icons for a light one.
// (A desktop window has no status bar of its own; the value serves screens that ask.)
struct ImageThemeStatusBarStyle {
  bool transparent = true;
  Brightness barBrightness = Brightness::light;
  Brightness iconBrightness = Brightness::dark;
  bool operator==(const ImageThemeStatusBarStyle&) const = default;
};
[[nodiscard]] ImageThemeStatusBarStyle imageThemeStatusBarStyle(const AppImageThemePreset& preset);
