#pragma once

#include "app/theme/color_scheme.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// A built-in picture theme: a full-window picture behind the app, tinted by a
// scrim; it also fixes a colour preset and the brightness.
struct AppImageThemePreset {
  QString key;          // stored under "imageThemeKey"
  QString name;         // Chinese display name
  QString subtitle;     // short line under the name in the appearance settings
  QString colorPreset;  // key of the colour preset it selects
  Brightness brightness = Brightness::light;
  QString landscapeAsset;
  QString portraitAsset;
  QColor tintColor;
  double desktopScrimOpacity = 0;
  double phoneScrimOpacity = 0;

  // Phone layout means a window narrower than 640 logical pixels.
  [[nodiscard]] static bool isPhoneLayout(const QSize& window) { return window.width() < 640; }
  [[nodiscard]] double scrimOpacityFor(const QSize& window) const;
  [[nodiscard]] Qt::Alignment alignmentFor(const QSize&) const { return Qt::AlignCenter; }
  // The portrait picture in a phone layout taller than wide, else the landscape one.
  [[nodiscard]] QString assetFor(const QSize& window) const;

  bool operator==(const AppImageThemePreset&) const = default;
};

// The thirteen presets in their declared order.
[[nodiscard]] const std::vector<AppImageThemePreset>& appImageThemePresets();
// The keys in the order the appearance settings list them.
[[nodiscard]] const QStringList& appearanceImageThemes();
// The preset with this key; null for "", "none" or a key that matches none.
[[nodiscard]] const AppImageThemePreset* findImageTheme(const QString& key);
