// Theme selection.
#include "settings/settings_manager.h"

#include "app/theme/app_color_preset.h"
#include "app/theme/app_image_theme_preset.h"

const ColorScheme& SettingsManager::currentLightScheme() const { return colorPresetFor(_colorPresetKey).light; }

const ColorScheme& SettingsManager::currentDarkScheme() const { return colorPresetFor(_colorPresetKey).dark; }

const AppImageThemePreset* SettingsManager::selectedImageTheme() const { return findImageTheme(_imageThemeKey); }

void SettingsManager::selectImageTheme(const AppImageThemePreset& preset) {
  _imageThemeKey = preset.key;
  _colorPresetKey = preset.colorPreset;
  _themeMode = preset.brightness == Brightness::dark ? AppThemeMode::dark : AppThemeMode::light;
  notifyThemeChanged();
}

void SettingsManager::setColorPresetKey(const QString& key) {
  _colorPresetKey = key;
  _imageThemeKey = QStringLiteral("none");
  notifyThemeChanged();
}

void SettingsManager::setThemeMode(AppThemeMode mode) {
  _themeMode = mode;
  _imageThemeKey = QStringLiteral("none");
  notifyThemeChanged();
}
