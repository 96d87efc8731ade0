#include "app/theme/theme_provider.h"

#include "app/theme/app_color_preset.h"

#include <QFontDatabase>
#include <QGuiApplication>

QStringList chineseUiFontFamilies() {
  const QString system = QGuiApplication::font().family();
  const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
  if (chinese.contains(system)) return {system};
  for (const char* preferred : {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei"}) {
    const QString name = QString::fromLatin1(preferred);
    if (chinese.contains(name)) return {system, name};
  }
  if (!chinese.isEmpty()) return {system, chinese.front()};
  return {system};
}

ThemeProvider::ThemeProvider(Engine& engine) : _engine(engine), _families(chineseUiFontFamilies()) { rebuild(); }

void ThemeProvider::setChoice(int themeMode, const QString& colorPresetKey) {
  if (themeMode == _themeMode && colorPresetKey == _presetKey) return;
  _themeMode = themeMode;
  _presetKey = colorPresetKey;
  rebuild();
}

void ThemeProvider::setSystemDark(bool dark) {
  if (dark == _systemDark) return;
  _systemDark = dark;
  Q_EMIT themeChanged();
}

bool ThemeProvider::isDark() const {
  if (_themeMode == 1) return false;
  if (_themeMode == 2) return true;
  return _systemDark;
}

void ThemeProvider::rebuild() {
  const AppColorPreset& preset = colorPresetFor(_presetKey);
  _light = buildLightTheme(preset.light);
  _dark = buildDarkTheme(preset.dark);
  Q_EMIT themeChanged();
}

QFont ThemeProvider::font(double pixelSize, int weight) const {
  QFont f;
  f.setFamilies(_families);
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  f.setWeight(static_cast<QFont::Weight>(qBound(100, weight, 900)));
  return f;
}
