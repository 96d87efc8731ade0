#pragma once

#include <QColor>

enum class Brightness { light = 0, dark = 1 };

// The colour roles of one brightness (the Material 3 role set). Every role is
// filled: a role a scheme does not set takes the value the toolkit derives for it
// (surface containers fall back to surface, containers to their base role, …).
struct ColorScheme {
  Brightness brightness = Brightness::light;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor background, onBackground;
  QColor surface, onSurface, surfaceDim, surfaceBright;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
  QColor surfaceVariant, onSurfaceVariant;
  QColor outline, outlineVariant;
  QColor shadow, scrim, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;

  [[nodiscard]] bool isDark() const { return brightness == Brightness::dark; }
  bool operator==(const ColorScheme&) const = default;
};
