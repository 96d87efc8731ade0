#include "home_widgets/widget_appearance_manager.h"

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
  return {};
}

bool widgetThemeIsDarkForSystem(WidgetTheme theme, bool systemDark) {
  switch (theme) {
    case WidgetTheme::system: return systemDark;
    case WidgetTheme::light:
    case WidgetTheme::mint: return false;
    case WidgetTheme::dark:
    case WidgetTheme::frost:
    case WidgetTheme::nightBlue: return true;
  }
  return false;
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
  _theme = widgetThemeFromKey(json::optString(*parsed, "theme"));
  if (auto o = json::optNumber(*parsed, "opacity"))
    setOpacity(*o);
  else
    _opacity = _theme == WidgetTheme::frost ? 0.75 : 1.0;
  if (auto flag = json::optBool(*parsed, "showOtherMonth")) showOtherMonth = *flag;
}
