#pragma once

#include "app/theme/app_theme.h"

#include <QColor>

class QWidget;

// How a screen's own colours adapt when a picture theme shows behind it. Each
// helper takes the control asking (its place in the window decides) and the
// colour it would use without a picture.
class ImageThemeMaterial final {
 public:
  // Whether a drawing picture-theme wrapper is above `ctx` in its window.
  [[nodiscard]] static bool isActive(const QWidget* ctx);
  // Transparent when active, else c.
  [[nodiscard]] static QColor pageBackground(const QWidget* ctx, const QColor& c);
  // c made opaque when active, else c.
  [[nodiscard]] static QColor chromeSurface(const QWidget* ctx, const QColor& c);
  // When active: c at alpha 0.74 (phone) or 0.78 (desktop).
  [[nodiscard]] static QColor cardSurface(const QWidget* ctx, const QColor& c);
  // When active: c at alpha 0.58 (phone) or 0.66 (desktop).
  [[nodiscard]] static QColor panelSurface(const QWidget* ctx, const QColor& c);
  // When active: the opaque tint moved 16 % toward opaque c (c opaque without a picture).
  [[nodiscard]] static QColor stickyWeekSurface(const QWidget* ctx, const QColor& c);
  // When active on the desktop: opaque c moved 20 % toward the opaque tint, at alpha
  // `opacity` (within 0…1); in every other case c made opaque.
  [[nodiscard]] static QColor desktopSidebarSurface(const QWidget* ctx, const QColor& c, double opacity = 0.83);
  // The colour a text on `c` is read against: c made opaque without a picture; with
  // one, c (a translucent surface, or clear) over the picture's middle tone.
  [[nodiscard]] static QColor readingGround(const QWidget* ctx, const QColor& c);
  // The theme for dialogs, menus and sheets drawn over the picture: `ambient` with
  // every surface opaque. It does not look at whether a picture is active.
  [[nodiscard]] static AppTheme opaqueOverlayTheme(const AppTheme& ambient);
};
