#pragma once

#include "app/theme/color_scheme.h"

#include <QColor>

// A text style; a size or weight of 0 and a line height of 0 mean "the default".
struct TextStyle {
  QColor color;
  double size = 14;
  int weight = 400;  // CSS-like weight, 100 … 900
  double lineHeight = 0;
  bool operator==(const TextStyle&) const = default;
};

// The tooltip part of the app theme (shared by both brightnesses).
struct OvTooltipTheme {
  TextStyle text;
  QColor background;
  QColor border;
  double borderWidth = 1;
  double radius = 10;
  QColor shadow;
  double shadowOffsetY = 4;
  double shadowBlur = 12;
  double maxWidth = 320;
  double paddingH = 12;
  double paddingV = 8;
  double windowMargin = 8;
  double verticalOffset = 16;
  bool preferBelow = false;
  int waitMs = 500;
  int showAfterTapMs = 4000;
  int exitMs = 100;
  bool operator==(const OvTooltipTheme&) const = default;
};

// The complete look of the app for one brightness, derived from a colour scheme.
struct AppTheme {
  ColorScheme scheme;
  QColor pageBackground;
  QColor canvasColor;      // behind everything that has no colour of its own
  QColor cardColor;        // cards
  QColor menuBackground;   // pop-up menus, menu bars and drop-downs
  QColor sheetBackground;  // bottom sheets
  QColor splashColor;      // the ink ripple of a tap

  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;

  OvTooltipTheme tooltip;

  // App bar
  QColor appBarBackground, appBarForeground, appBarIcon;
  double appBarIconSize = 20;
  TextStyle appBarTitle;

  // Divider
  QColor divider;
  double dividerThickness = 0.5;

  // Dialogs
  QColor dialogBackground;
  double dialogRadius = 12;
  TextStyle dialogTitle, dialogContent;

  // Icon buttons
  QColor iconButtonForeground, iconButtonDisabledForeground, iconButtonOverlay;

  // Elevated, outlined and text buttons
  QColor elevatedBackground, elevatedForeground;
  double buttonRadius = 12;
  QColor outlinedBorder, outlinedForeground;
  QColor textButtonForeground;
  // Disabled: every kind's label, and the fill of a filled one
  QColor buttonDisabledForeground, filledButtonDisabledBackground;

  // Switch (the toolkit's switch; our own OvBoolControl has its own rules)
  QColor switchThumbSelected, switchTrackSelected, switchThumbUnselected, switchTrackUnselected;

  // Check box border (unselected)
  QColor checkboxBorder, checkboxDisabledBorder;
  double checkboxBorderWidth = 1;

  // Input fields
  QColor inputLabel, inputFloatingLabel, inputHint, inputBorder, inputFocusedBorder, inputErrorBorder,
      inputFocusedErrorBorder;

  [[nodiscard]] bool isDark() const { return scheme.isDark(); }
  bool operator==(const AppTheme&) const = default;
};

[[nodiscard]] AppTheme buildLightTheme(const ColorScheme& scheme);
[[nodiscard]] AppTheme buildDarkTheme(const ColorScheme& scheme);
// The look part-way from a (t = 0) to b (t = 1): colours and sizes move in a straight
// line, choices that cannot be blended (brightness, weights, wait times) switch at the
// half-way point. The theme change animation walks t from 0 to 1.
[[nodiscard]] ColorScheme lerpColorScheme(const ColorScheme& a, const ColorScheme& b, double t);
[[nodiscard]] AppTheme lerpAppTheme(const AppTheme& a, const AppTheme& b, double t);
// The tooltip look every theme shares.
[[nodiscard]] OvTooltipTheme buildOvTooltipTheme(const ColorScheme& scheme);
