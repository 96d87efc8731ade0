#include "app/theme/theme_provider.h"

#include "app/theme/app_color_preset.h"
#include "app/theme/image_theme_style.h"
#include "app/theme/theme_choice.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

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

namespace {

// The toolkit's theme change: a straight blend over 200 ms.
constexpr int kThemeChangeMs = 200;

// Without a colour-scheme query in the platform layer, the system's brightness is
// read from the window colour of the application palette the desktop theme sets.
bool paletteIsDark() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;  // no screens: light
  return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

}  // namespace

ThemeProvider::ThemeProvider(Engine& engine)
    : _engine(engine), _systemDark(paletteIsDark()), _families(chineseUiFontFamilies()) {
  _change.setStartValue(0.0);
  _change.setEndValue(1.0);
  _change.setDuration(kThemeChangeMs);
  connect(&_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double t = value.toDouble();
    _shown = t >= 1 ? selectedTheme() : lerpAppTheme(_changeFrom, selectedTheme(), t);
    Q_EMIT themeChanged();
  });
  auto& choices = engine.get<ThemeChoiceSource>();
  const ThemeChoice choice = choices.current();
  _themeMode = choice.themeMode;
  _presetKey = choice.colorPresetKey;
  _imageThemeKey = choice.imageThemeKey;
  buildThemes();
  _shown = selectedTheme();
  connect(&choices, &ThemeChoiceSource::changed, this, &ThemeProvider::applySettings);
  if (qApp) qApp->installEventFilter(this);
}

ThemeProvider::~ThemeProvider() {
  if (qApp) qApp->removeEventFilter(this);
}

void ThemeProvider::applySettings() {
  const ThemeChoice choice = _engine.get<ThemeChoiceSource>().current();
  if (choice.themeMode == _themeMode && choice.colorPresetKey == _presetKey && choice.imageThemeKey == _imageThemeKey) return;
  _themeMode = choice.themeMode;
  _presetKey = choice.colorPresetKey;
  _imageThemeKey = choice.imageThemeKey;
  rebuild();
}

bool ThemeProvider::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) setSystemDark(paletteIsDark());
  return QObject::eventFilter(watched, event);
}

void ThemeProvider::setChoice(int themeMode, const QString& colorPresetKey) {
  if (themeMode == _themeMode && colorPresetKey == _presetKey) return;
  _themeMode = themeMode;
  _presetKey = colorPresetKey;
  rebuild();
}

void ThemeProvider::setSystemDark(bool dark) {
  if (dark == _systemDark) return;
  _systemDark = dark;
  showSelectedTheme();
}

bool ThemeProvider::isDark() const {
  if (_themeMode == 1) return false;
  if (_themeMode == 2) return true;
  return _systemDark;
}

void ThemeProvider::buildThemes() {
  const AppColorPreset& preset = colorPresetFor(_presetKey);
  _light = buildLightTheme(preset.light);
  _dark = buildDarkTheme(preset.dark);
  // Over a picture the inks of text and outlined buttons lie on the picture itself:
  // each reads at 3:1 against its middle tone (under the desktop's scrim, the fainter).
  if (const AppImageThemePreset* picture = imageTheme()) {
    const QColor tone = imageThemeGroundTone(QImage(QStringLiteral(":/") + picture->landscapeAsset), picture->tintColor,
                                             imageThemeScrimAlpha(*picture, QSize(1280, 800)));
    for (AppTheme* t : {&_light, &_dark}) {
      t->textButtonForeground = colorops::readableOn(t->textButtonForeground, tone);
      t->outlinedForeground = colorops::readableOn(t->outlinedForeground, tone);
    }
  }
}

void ThemeProvider::rebuild() {
  buildThemes();
  showSelectedTheme();
}

bool ThemeProvider::isChangingTheme() const { return _change.state() == QAbstractAnimation::Running; }

void ThemeProvider::showSelectedTheme() {
  _change.stop();
  if (!_animationsEnabled || _shown == selectedTheme()) {
    _shown = selectedTheme();
    Q_EMIT themeChanged();  // also when only the image theme changed
    return;
  }
  // A change during a change starts from the blend on screen, so nothing jumps.
  _changeFrom = _shown;
  _change.start();
}

QFont ThemeProvider::font(double pixelSize, int weight) const {
  QFont f;
  f.setFamilies(_families);
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  f.setWeight(static_cast<QFont::Weight>(qBound(100, weight, 900)));
  return f;
}
