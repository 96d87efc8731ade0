#include "home_widgets/appearance/widget_appearance_manager.h"

#include "utils/json.h"

#include <algorithm>
#include <cmath>

QString widgetThemeKey(WidgetTheme theme) {
  switch (theme) {
    case WidgetTheme::system: return QStringLiteral("system");
    case WidgetTheme::light: return QStringLiteral("light");
    case WidgetTheme::dark: return QStringLiteral("dark");
    case WidgetTheme::frost: return QStringLiteral("frost");
    case WidgetTheme::nightBlue: return QStringLiteral("nightBlue");
    case WidgetTheme::mint: return QStringLiteral("mint");
  }
  return QStringLiteral("system");
}

WidgetTheme widgetThemeFromKey(const std::optional<QString>& key) {
  if (!key) return WidgetTheme::system;
  for (auto t : {WidgetTheme::system, WidgetTheme::light, WidgetTheme::dark, WidgetTheme::frost, WidgetTheme::nightBlue,
                 WidgetTheme::mint})
    if (widgetThemeKey(t) == *key) return t;
  return WidgetTheme::system;
}

QString widgetThemeLabel(WidgetTheme theme) {
  switch (theme) {
    case WidgetTheme::system: return QStringLiteral("跟随系统");
    case WidgetTheme::light: return QStringLiteral("纯白");
    case WidgetTheme::dark: return QStringLiteral("深色");
    case WidgetTheme::frost: return QStringLiteral("磨砂透明");
    case WidgetTheme::nightBlue: return QStringLiteral("星夜蓝");
    case WidgetTheme::mint: return QStringLiteral("薄荷绿");
  }
  return QStringLiteral("跟随系统");
}

bool widgetThemeIsDarkForSystem(WidgetTheme theme, bool systemIsDark) {
  switch (theme) {
    case WidgetTheme::system: return systemIsDark;
    case WidgetTheme::light:
    case WidgetTheme::mint: return false;
    case WidgetTheme::dark:
    case WidgetTheme::frost:
    case WidgetTheme::nightBlue: return true;
  }
  return systemIsDark;
}

WidgetThemeColors widgetThemeColors(WidgetTheme theme) {
  switch (theme) {
    case WidgetTheme::light: return {0xFAFAFA, 0xFAFAFA, 0x1A1A1A, 0x1A1A1A, 0x888888, 0x888888};
    case WidgetTheme::dark: return {0x212837, 0x212837, 0xEEEEEE, 0xEEEEEE, 0xAAAAAA, 0xAAAAAA};
    case WidgetTheme::nightBlue: return {0x212837, 0x0D1540, 0xEEEEEE, 0xD4DCFA, 0xAAAAAA, 0x7E8CC0};
    case WidgetTheme::mint: return {0xDFF5E6, 0x122D1C, 0x0F2A1B, 0xD0EEDB, 0x5A8A6C, 0x82B896};
    case WidgetTheme::system:
    case WidgetTheme::frost: break;
  }
  return {0xFAFAFA, 0x212837, 0x1A1A1A, 0xEEEEEE, 0x888888, 0xAAAAAA};
}

namespace {

qint64 argbOf(quint32 rgb, double opacity) {
  const long alpha = std::clamp(std::lround(opacity * 255.0), 0L, 255L);
  return (qint64(alpha) << 24) | qint64(rgb & 0xFFFFFFu);
}

qint64 opaque(quint32 rgb) { return argbOf(rgb, 1.0); }

}  // namespace

qint64 widgetThemeResolvedLightBgInt(WidgetTheme theme, double opacity) {
  return argbOf(widgetThemeColors(theme).lightBg, opacity);
}

qint64 widgetThemeResolvedDarkBgInt(WidgetTheme theme, double opacity) {
  return argbOf(widgetThemeColors(theme).darkBg, opacity);
}

Json WidgetAppearanceManager::exportForNative() const {
  const WidgetThemeColors c = widgetThemeColors(_theme);
  return Json{{"theme", widgetThemeKey(_theme)},
              {"opacity", _opacity},
              {"showOtherMonth", showOtherMonth},
              {"lightBg", widgetThemeResolvedLightBgInt(_theme, _opacity)},
              {"darkBg", widgetThemeResolvedDarkBgInt(_theme, _opacity)},
              {"lightPrimary", opaque(c.lightPrimary)},
              {"darkPrimary", opaque(c.darkPrimary)},
              {"lightSecondary", opaque(c.lightSecondary)},
              {"darkSecondary", opaque(c.darkSecondary)}};
}

void WidgetAppearanceManager::setTheme(WidgetTheme theme) {
  if (_opacity == 1.0 && theme == WidgetTheme::frost) _opacity = 0.75;
  _theme = theme;
}

void WidgetAppearanceManager::setOpacity(double value) {
  if (std::isnan(value)) return;
  _opacity = std::clamp(value, 0.0, 1.0);
}

QString WidgetAppearanceManager::toJsonString() const {
  return json::dump(Json{{"theme", widgetThemeKey(_theme)}, {"opacity", _opacity}, {"showOtherMonth", showOtherMonth}});
}

void WidgetAppearanceManager::fromJsonString(const std::optional<QString>& text, bool otherMonthDefault) {
  _theme = WidgetTheme::system;
  _opacity = 1.0;
  showOtherMonth = otherMonthDefault;
  if (!text || text->isEmpty()) return;
  const auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_object()) return;
  auto member = [&](const char* key) -> const Json* {
    const auto it = parsed->find(key);
    return it == parsed->end() ? nullptr : &*it;
  };
  // The members in their order; one of the wrong type stops the reading, and
  // what follows it keeps the reset values.
  const Json* theme = member("theme");
  if (theme && !theme->is_null() && !theme->is_string()) return;
  _theme = widgetThemeFromKey(theme && theme->is_string() ? std::optional(json::toQ(theme->get<std::string>())) : std::nullopt);
  const Json* opacity = member("opacity");
  if (opacity && !opacity->is_null() && !opacity->is_number()) return;
  // A stored opacity outside 0 to 1 means nothing: it is kept within them.
  if (opacity && opacity->is_number()) setOpacity(opacity->get<double>());
  else _opacity = _theme == WidgetTheme::frost ? 0.75 : 1.0;
  // Present, the flag is set exactly when the value is true.
  if (const Json* flag = member("showOtherMonth")) showOtherMonth = flag->is_boolean() && flag->get<bool>();
}
