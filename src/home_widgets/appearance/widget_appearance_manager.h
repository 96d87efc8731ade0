#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

class Engine;

// The look of all desktop widgets; index order is the stored order.
enum class WidgetTheme { system, light, dark, frost, nightBlue, mint };

[[nodiscard]] QString widgetThemeKey(WidgetTheme theme);
// The theme whose key equals the text exactly; `system` for anything else.
[[nodiscard]] WidgetTheme widgetThemeFromKey(const std::optional<QString>& key);
[[nodiscard]] QString widgetThemeLabel(WidgetTheme theme);
// Whether a preview draws the theme dark; `system` follows the system's flag.
[[nodiscard]] bool widgetThemeIsDarkForSystem(WidgetTheme theme, bool systemIsDark);

// A theme's opaque RGB colours (0xRRGGBB) for the light and the dark appearance.
struct WidgetThemeColors {
  quint32 lightBg, darkBg, lightPrimary, darkPrimary, lightSecondary, darkSecondary;
};
[[nodiscard]] WidgetThemeColors widgetThemeColors(WidgetTheme theme);
// The background as 32-bit ARGB: the opacity as alpha (rounded, 0-255) over the theme's RGB.
[[nodiscard]] qint64 widgetThemeResolvedLightBgInt(WidgetTheme theme, double opacity);
[[nodiscard]] qint64 widgetThemeResolvedDarkBgInt(WidgetTheme theme, double opacity);

// The desktop widgets' appearance of one engine: theme, background opacity and
// whether month widgets show the neighbouring months' dates. The settings store
// keeps it as one JSON text ("widgetAppearanceConfigs").
class WidgetAppearanceManager final {
 public:
  explicit WidgetAppearanceManager(Engine&) {}

  [[nodiscard]] WidgetTheme theme() const { return _theme; }
  // Frost looks right only see-through: an untouched opacity becomes 0.75.
  void setTheme(WidgetTheme theme);
  [[nodiscard]] double opacity() const { return _opacity; }
  void setOpacity(double value);
  bool showOtherMonth = false;

  // {"theme", "opacity", "showOtherMonth"}, in that order.
  [[nodiscard]] QString toJsonString() const;
  // Resets to system / 1.0 / `otherMonthDefault`, then takes what the text holds;
  // text that is not such JSON leaves the reset values.
  void fromJsonString(const std::optional<QString>& text, bool otherMonthDefault);
  // The desktop widgets' "widgetTheme": the three values and the resolved colours.
  [[nodiscard]] Json exportForNative() const;

 private:
  WidgetTheme _theme = WidgetTheme::system;
  double _opacity = 1.0;
};
