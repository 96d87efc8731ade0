// Theme selection.
#include "settings/settings_manager.h"

#include "app/theme/app_color_preset.h"
#include "app/theme/app_image_theme_preset.h"

const ColorScheme& SettingsManager::currentLightScheme() const { return colorPresetFor(_colorPresetKey).light; }

const ColorScheme& SettingsManager::currentDarkScheme() const { return colorPresetFor(_colorPresetKey).dark; }

const AppImageThemePreset* SettingsManager::selectedImageTheme() const { return findImageTheme(_imageThemeKey); }

// A theme chosen again still tells the theme, as a choice should.
void SettingsManager::selectImageTheme(const AppImageThemePreset& preset) {
  bool changed = false;
  setTogether([&] {
    changed |= set(&SettingsManager::_imageThemeKey, preset.key);
    changed |= set(&SettingsManager::_colorPresetKey, preset.colorPreset);
    changed |= set(&SettingsManager::_themeMode,
                   preset.brightness == Brightness::dark ? AppThemeMode::dark : AppThemeMode::light);
  });
  if (!changed) notifyThemeChanged();
}

void SettingsManager::setColorPresetKey(const QString& key) {
  bool changed = false;
  setTogether([&] {
    changed |= set(&SettingsManager::_colorPresetKey, key);
    changed |= set(&SettingsManager::_imageThemeKey, QStringLiteral("none"));
  });
  if (!changed) notifyThemeChanged();
}

void SettingsManager::setThemeMode(AppThemeMode mode) {
  bool changed = false;
  setTogether([&] {
    changed |= set(&SettingsManager::_themeMode, mode);
    changed |= set(&SettingsManager::_imageThemeKey, QStringLiteral("none"));
  });
  if (!changed) notifyThemeChanged();
}
