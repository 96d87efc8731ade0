#pragma once

#include "app/theme/app_image_theme_preset.h"
#include "app/theme/app_theme.h"

#include <QFont>
#include <QObject>
#include <QStringList>
#include <QVariantAnimation>

class Engine;

// The window engine's current theme: the light and dark themes of the chosen colour
// preset and the mode that picks one of them. It follows the settings' theme notices
// (mode, colour preset, image theme) and the system's brightness; screens read
// `theme()` when they paint and repaint on `themeChanged`. A change of the shown theme
// (mode, preset, system brightness) blends from the old look to the new one over 200 ms,
// announcing every step; with animations off it switches at once.
class ThemeProvider final : public QObject {
  Q_OBJECT

 public:
  explicit ThemeProvider(Engine& engine);
  ~ThemeProvider() override;

  // Stored theme mode: 1 light, 2 dark, anything else follows the system.
  void setChoice(int themeMode, const QString& colorPresetKey);
  void setSystemDark(bool dark);
  // The desktop's own appearance, whatever mode the app itself is in.
  [[nodiscard]] bool systemDark() const { return _systemDark; }
  // The picture theme selected in the settings, or null.
  [[nodiscard]] const AppImageThemePreset* imageTheme() const { return findImageTheme(_imageThemeKey); }

  // The look on screen now: part-way between two themes while a change is animating.
  [[nodiscard]] const AppTheme& theme() const { return _shown; }
  [[nodiscard]] const ColorScheme& scheme() const { return theme().scheme; }
  [[nodiscard]] const AppTheme& lightTheme() const { return _light; }
  [[nodiscard]] const AppTheme& darkTheme() const { return _dark; }
  // Whether the chosen theme (the target of a running change) is the dark one.
  [[nodiscard]] bool isDark() const;
  [[nodiscard]] bool isChangingTheme() const;
  [[nodiscard]] int themeMode() const { return _themeMode; }
  [[nodiscard]] const QString& colorPresetKey() const { return _presetKey; }

  // Selection animations run only while this is on (tests and reduced motion turn it off).
  [[nodiscard]] bool animationsEnabled() const { return _animationsEnabled; }
  void setAnimationsEnabled(bool on) { _animationsEnabled = on; }

  // The UI font at a size (logical pixels) and weight (100 … 900), with a CJK family
  // behind the system's when the system's own font has no Chinese glyphs.
  [[nodiscard]] QFont font(double pixelSize, int weight = 400) const;
  [[nodiscard]] QFont font(const TextStyle& style) const { return font(style.size, style.weight); }
  [[nodiscard]] const QStringList& fontFamilies() const { return _families; }

 Q_SIGNALS:
  void themeChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildThemes();
  void rebuild();
  // Moves the shown theme to the one the mode selects, animated when allowed.
  void showSelectedTheme();
  [[nodiscard]] const AppTheme& selectedTheme() const { return isDark() ? _dark : _light; }
  // Takes mode, colour preset and image theme from the user's choice (after a change).
  void applySettings();

  Engine& _engine;
  int _themeMode = 0;
  QString _presetKey = QStringLiteral("default");
  QString _imageThemeKey = QStringLiteral("none");
  bool _systemDark = false;
  bool _animationsEnabled = true;
  AppTheme _light;
  AppTheme _dark;
  AppTheme _shown;
  AppTheme _changeFrom;  // the look when the running change started
  QVariantAnimation _change;  // 0 → 1 from `_changeFrom` to the selected theme
  QStringList _families;
};

// Font families for Chinese text: the system UI font when it covers Chinese, else a
// Noto CJK face (installed with the app's packages), else any Chinese-capable family.
[[nodiscard]] QStringList chineseUiFontFamilies();
