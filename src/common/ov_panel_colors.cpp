#include "common/ov_panel_colors.h"

#include "utils/color_ops.h"

using colorops::at;
using colorops::mix;
using colorops::over;

QColor OvPanelColors::desktopMainPanel(const ColorScheme& s) {
  return s.isDark() ? over(at(s.surface, 0.26), s.secondaryContainer) : s.surface;
}

QColor OvPanelColors::desktopMainPanelBorder(const ColorScheme& s) {
  return s.isDark() ? over(at(s.onSurface, 0.08), desktopMainPanel(s)) : s.outlineVariant;
}

QColor OvPanelColors::desktopContentCard(const ColorScheme& s) {
  return mix(desktopMainPanel(s), s.surfaceContainerLow, s.isDark() ? 0.26 : 0.88);
}

QColor OvPanelColors::desktopContentCardBorder(const ColorScheme& s) {
  return s.isDark() ? over(at(s.onSurface, 0.10), desktopContentCard(s)) : at(s.outlineVariant, 0.78);
}

QColor OvPanelColors::embeddedWorkspace(const ColorScheme& s) {
  return s.isDark() ? mix(desktopMainPanel(s), s.surfaceContainerLow, 0.42) : s.surface;
}

QColor OvPanelColors::embeddedPage(const ColorScheme& s) { return s.isDark() ? desktopMainPanel(s) : s.background; }

QColor OvPanelColors::mobileHeaderPanel(const ColorScheme& s) {
  return s.isDark() ? desktopMainPanel(s) : s.secondaryContainer;
}

QColor OvPanelColors::mobilePageBackground(const ColorScheme& s) {
  return s.isDark() ? mobileHeaderPanel(s) : s.surface;
}

QColor OvPanelColors::tonalCard(const ColorScheme& s, std::optional<QColor> base) {
  if (!s.isDark()) return s.surfaceContainerLow;
  return mix(base.value_or(s.surface), s.surfaceContainerLow, 0.32);
}

QColor OvPanelColors::tonalCardBorder(const ColorScheme& s, std::optional<QColor> base) {
  return s.isDark() ? over(at(s.onSurface, 0.08), tonalCard(s, base)) : at(s.outlineVariant, 0.22);
}

QColor OvPanelColors::mobileSectionCard(const ColorScheme& s) { return tonalCard(s, mobilePageBackground(s)); }

QColor OvPanelColors::mobileSectionCardBorder(const ColorScheme& s) {
  return tonalCardBorder(s, mobilePageBackground(s));
}

QColor OvPanelColors::sidebarCard(const ColorScheme& s) {
  return s.isDark() ? over(at(s.surface, 0.72), s.secondaryContainer) : s.surfaceContainerLow;
}

QColor OvPanelColors::sidebarCardSelected(const ColorScheme& s) {
  return s.isDark() ? over(at(s.primary, 0.14), sidebarCard(s)) : at(s.primaryContainer, 0.45);
}

QColor OvPanelColors::tintedSidebarCard(const ColorScheme& s, const QColor& tint) {
  return s.isDark() ? mix(tint, sidebarCard(s), 0.82) : mix(tint, QColor(Qt::white), 0.86);
}

QColor OvPanelColors::inputSurface(const ColorScheme& s, std::optional<QColor> background, double minimumContrast) {
  QColor b = background.value_or(s.surface);
  if (b.alphaF() < 1.0) b = colorops::opaque(over(b, QColor(Qt::white)));
  const QColor c = colorops::opaque(over(s.surfaceContainerLow, b));
  if (colorops::contrast(c, b) >= minimumContrast) return c;
  for (int i = 1; i <= 24; ++i) {
    const QColor ci = mix(c, s.onSurface, i / 100.0);
    if (colorops::contrast(ci, b) >= minimumContrast) return colorops::opaque(ci);
  }
  return colorops::opaque(mix(c, s.onSurface, 0.24));
}

QColor OvPanelColors::placeholderText(const ColorScheme& s, const QColor& field) {
  return colorops::readableOn(colorops::at(s.onSurface, 0.5), field, placeholderContrast);
}

QColor OvPanelColors::inputBorder(const ColorScheme& s, const QColor& background) {
  const QColor field = inputSurface(s, background);
  return colorops::opaque(over(at(s.outline, s.isDark() ? 0.88 : 0.82), field));
}

QColor OvUiStyle::chromeColor(const ColorScheme& s, std::optional<QColor> legacy) {
  return legacy.value_or(s.onSurface);
}

TextStyle OvUiStyle::pageTitleStyle(const ColorScheme& s) { return TextStyle{s.onSurface, 18, 600, 0}; }
