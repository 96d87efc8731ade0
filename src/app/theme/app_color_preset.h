#pragma once

#include "app/theme/color_scheme.h"

#include <QString>

#include <vector>

// One of the app's colour presets: a light and a dark scheme built from a few seeds.
struct AppColorPreset {
  QString key;   // stored under "colorPresetKey"
  QString name;  // Chinese display name
  ColorScheme light;
  ColorScheme dark;

  bool operator==(const AppColorPreset&) const = default;
};

// The twelve presets in their fixed order; the first ("default") is the fallback.
[[nodiscard]] const std::vector<AppColorPreset>& appColorPresets();

// The preset whose key equals `key`, else the first ("default") one.
[[nodiscard]] const AppColorPreset& colorPresetFor(const QString& key);

namespace theme_detail {
// Exposed for tests: the foreground that reads on `c` (dark grey or white).
[[nodiscard]] QColor onColor(const QColor& c);
// Every channel moved from c toward opaque white by t.
[[nodiscard]] QColor lighten(const QColor& c, double t);
}  // namespace theme_detail
