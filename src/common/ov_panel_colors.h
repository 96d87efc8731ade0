#pragma once

#include "app/theme/app_theme.h"

#include <QColor>

#include <optional>

// The app's layering of surfaces: every screen takes its panel, card, sidebar, page
// and input colours from these rules so that light, dark and picture themes keep
// the same hierarchy.
class OvPanelColors final {
 public:
  static QColor desktopMainPanel(const ColorScheme& s);
  static QColor desktopMainPanelBorder(const ColorScheme& s);
  static QColor desktopContentCard(const ColorScheme& s);
  static QColor desktopContentCardBorder(const ColorScheme& s);
  static QColor embeddedWorkspace(const ColorScheme& s);
  static QColor embeddedPage(const ColorScheme& s);
  static QColor mobileHeaderPanel(const ColorScheme& s);
  static QColor mobilePageBackground(const ColorScheme& s);
  static QColor tonalCard(const ColorScheme& s, std::optional<QColor> base = std::nullopt);
  static QColor tonalCardBorder(const ColorScheme& s, std::optional<QColor> base = std::nullopt);
  static QColor mobileSectionCard(const ColorScheme& s);
  static QColor mobileSectionCardBorder(const ColorScheme& s);
  static QColor sidebarCard(const ColorScheme& s);
  static QColor sidebarCardSelected(const ColorScheme& s);
  static QColor tintedSidebarCard(const ColorScheme& s, const QColor& tint);
  // A field colour that stands out from `background` by at least `minimumContrast`.
  static QColor inputSurface(const ColorScheme& s, std::optional<QColor> background = std::nullopt,
                             double minimumContrast = 1.12);
  static QColor inputBorder(const ColorScheme& s, const QColor& background);
  // A field's placeholder on `field` (its opaque surface): the on-surface ink at half,
  // or the nearest tone that reads at `placeholderContrast`:1 on the field. A hint
  // is read before anything is typed, as body text is: 4.5:1, with the margin that
  // keeps the painted pixels there after rounding.
  static constexpr double placeholderContrast = 4.6;
  static QColor placeholderText(const ColorScheme& s, const QColor& field);
};

class OvUiStyle final {
 public:
  // Colour of title-bar and toolbar icons.
  static QColor chromeColor(const ColorScheme& s, std::optional<QColor> legacy = std::nullopt);
  static TextStyle pageTitleStyle(const ColorScheme& s);
};
