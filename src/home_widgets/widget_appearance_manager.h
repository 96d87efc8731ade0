#pragma once

#include <QString>

#include <optional>

class Engine;

// The look of all desktop widgets; index order is the stored order.
enum class WidgetTheme { system, light, dark, frost, nightBlue, mint };

[[nodiscard]] QString widgetThemeKey(WidgetTheme theme);
// The theme whose key equals the text exactly; `system` for anything else.
[[nodiscard]] WidgetTheme widgetThemeFromKey(const std::optional<QString>& key);
// "跟随系统", "纯白", "深色", "磨砂透明", "星夜蓝", "薄荷绿".
[[nodiscard]] QString widgetThemeLabel(WidgetTheme theme);
// Whether the theme draws dark: `system` follows the system's appearance, light
// and mint never do, dark, nightBlue and frost always.
[[nodiscard]] bool widgetThemeIsDarkForSystem(WidgetTheme theme, bool systemDark);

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

 private:
  WidgetTheme _theme = WidgetTheme::system;
  double _opacity = 1.0;
};
