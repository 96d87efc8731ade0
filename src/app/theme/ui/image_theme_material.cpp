#include "app/theme/ui/image_theme_material.h"

#include "app/theme/image_theme_style.h"
#include "app/theme/ui/image_theme_background.h"
#include "utils/color_ops.h"

#include <algorithm>

namespace {

bool isPhone(const QWidget* ctx) { return AppImageThemePreset::isPhoneLayout(ctx->window()->size()); }

}  // namespace

bool ImageThemeMaterial::isActive(const QWidget* ctx) { return ImageThemeBackground::scopeOf(ctx) != nullptr; }

QColor ImageThemeMaterial::pageBackground(const QWidget* ctx, const QColor& c) {
  return isActive(ctx) ? QColor(Qt::transparent) : c;
}

QColor ImageThemeMaterial::chromeSurface(const QWidget* ctx, const QColor& c) {
  return isActive(ctx) ? colorops::opaque(c) : c;
}

QColor ImageThemeMaterial::cardSurface(const QWidget* ctx, const QColor& c) {
  if (!isActive(ctx)) return c;
  return colorops::at(c, isPhone(ctx) ? 0.74 : 0.78);
}

QColor ImageThemeMaterial::panelSurface(const QWidget* ctx, const QColor& c) {
  if (!isActive(ctx)) return c;
  return colorops::at(c, isPhone(ctx) ? 0.58 : 0.66);
}

QColor ImageThemeMaterial::stickyWeekSurface(const QWidget* ctx, const QColor& c) {
  const ImageThemeBackground* scope = ImageThemeBackground::scopeOf(ctx);
  if (!scope) return c;
  if (!scope->preset()) return colorops::opaque(c);
  return colorops::mix(colorops::opaque(scope->preset()->tintColor), colorops::opaque(c), 0.16);
}

QColor ImageThemeMaterial::desktopSidebarSurface(const QWidget* ctx, const QColor& c, double opacity) {
  const ImageThemeBackground* scope = ImageThemeBackground::scopeOf(ctx);
  if (!scope || isPhone(ctx)) return colorops::opaque(c);
  QColor base = colorops::opaque(c);
  if (scope->preset()) base = colorops::mix(base, colorops::opaque(scope->preset()->tintColor), 0.20);
  return colorops::at(base, std::clamp(opacity, 0.0, 1.0));
}

QColor ImageThemeMaterial::readingGround(const QWidget* ctx, const QColor& c) {
  const ImageThemeBackground* scope = ImageThemeBackground::scopeOf(ctx);
  return scope ? colorops::opaque(colorops::over(c, scope->groundTone())) : colorops::opaque(c);
}

AppTheme ImageThemeMaterial::opaqueOverlayTheme(const AppTheme& ambient) { return buildOpaqueOverlayTheme(ambient); }
