#include "app/theme/app_color_preset.h"
#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_provider.h"
#include "common/ui/ov_bool_control.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Pixels of `image` within `tolerance` of `color` on every channel.
int pixelsNear(const QImage& image, const QColor& color, int tolerance = 6) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (qAbs(c.red() - color.red()) <= tolerance && qAbs(c.green() - color.green()) <= tolerance &&
          qAbs(c.blue() - color.blue()) <= tolerance)
        ++n;
    }
  return n;
}

// Counts the paint events a widget receives.
struct ControlPaintCounter final : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

TEST(ThemeFollowsSettings, StartsFromTheStoredChoice) {
  Engine engine(Engine::Options{});
  auto& settings = engine.get<SettingsManager>();
  settings.setThemeMode(AppThemeMode::dark);
  settings.setColorPresetKey(QStringLiteral("sage"));
  // A provider made after the choice starts from it.
  auto& themes = engine.get<ThemeProvider>();
  EXPECT_TRUE(themes.isDark());
  EXPECT_EQ(themes.scheme().primary, colorPresetFor("sage").dark.primary);
  EXPECT_EQ(themes.imageTheme(), nullptr);
}

TEST(ThemeFollowsSettings, ModePresetAndImageThemeNoticesRebuild) {
  Engine engine(Engine::Options{});
  auto& settings = engine.get<SettingsManager>();
  auto& themes = engine.get<ThemeProvider>();
  themes.setAnimationsEnabled(false);
  QSignalSpy spy(&themes, &ThemeProvider::themeChanged);

  settings.setThemeMode(AppThemeMode::light);
  EXPECT_FALSE(themes.isDark());
  settings.setColorPresetKey(QStringLiteral("indigo"));
  EXPECT_EQ(themes.scheme().primary, colorPresetFor("indigo").light.primary);
  EXPECT_EQ(spy.count(), 2);

  // A picture theme brings its colour preset and brightness with it.
  settings.selectImageTheme(*findImageTheme(QStringLiteral("deep_ocean_blue")));
  EXPECT_TRUE(themes.isDark());
  EXPECT_EQ(themes.colorPresetKey(), QStringLiteral("teal"));
  ASSERT_NE(themes.imageTheme(), nullptr);
  EXPECT_EQ(themes.imageTheme()->key, QStringLiteral("deep_ocean_blue"));
  EXPECT_EQ(spy.count(), 3);

  // Only the picture changes (same preset and brightness): still a new theme.
  settings.selectImageTheme(*findImageTheme(QStringLiteral("ink_bamboo_mist")));
  EXPECT_EQ(spy.count(), 4);
  EXPECT_EQ(themes.imageTheme()->key, QStringLiteral("ink_bamboo_mist"));

  // Choosing a colour preset ends the picture theme.
  settings.setColorPresetKey(QStringLiteral("rose"));
  EXPECT_EQ(themes.imageTheme(), nullptr);
  EXPECT_EQ(themes.scheme().primary, colorPresetFor("rose").dark.primary);

  // A notice that changes nothing does not rebuild.
  const int before = spy.count();
  settings.notifyThemeChanged();
  EXPECT_EQ(spy.count(), before);
}

TEST(ThemeFollowsSettings, ControlRepaintsInTheNewColours) {
  Engine engine(Engine::Options{});
  auto& settings = engine.get<SettingsManager>();
  engine.get<ThemeProvider>().setAnimationsEnabled(false);
  settings.setThemeMode(AppThemeMode::light);

  OvBoolControl control(engine, true, [](bool) {});
  control.resize(control.sizeHint());
  control.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
  ControlPaintCounter paints;
  control.installEventFilter(&paints);
  drainEvents();
  const QColor defaultPrimary = colorPresetFor("default").light.primary;
  const QColor amberPrimary = colorPresetFor("amber").light.primary;
  EXPECT_GT(pixelsNear(control.grab().toImage(), defaultPrimary), 10);

  const int paintsBefore = paints.count;
  settings.setColorPresetKey(QStringLiteral("amber"));
  ASSERT_TRUE(waitUntil([&] { return paints.count > paintsBefore; }, 2000));
  const QImage amber = control.grab().toImage();
  EXPECT_GT(pixelsNear(amber, amberPrimary), 10);
  EXPECT_EQ(pixelsNear(amber, defaultPrimary), 0);

  settings.setThemeMode(AppThemeMode::dark);
  const int paintsDark = paints.count;
  ASSERT_TRUE(waitUntil([&] { return paints.count > paintsDark; }, 2000));
  EXPECT_GT(pixelsNear(control.grab().toImage(), colorPresetFor("amber").dark.primary), 10);
}

TEST(ThemeFollowsSettings, ChangesBlendFromTheOldLookToTheNew) {
  Engine engine(Engine::Options{});
  auto& settings = engine.get<SettingsManager>();
  auto& themes = engine.get<ThemeProvider>();
  themes.setAnimationsEnabled(false);
  settings.setThemeMode(AppThemeMode::light);
  themes.setAnimationsEnabled(true);

  const QColor from = colorPresetFor("default").light.primary;
  const QColor to = colorPresetFor("amber").light.primary;
  QList<QColor> steps;
  QObject::connect(&themes, &ThemeProvider::themeChanged, [&] { steps.append(themes.scheme().primary); });
  QElapsedTimer clock;
  clock.start();
  settings.setColorPresetKey(QStringLiteral("amber"));
  // The choice is taken at once; the look follows.
  EXPECT_EQ(themes.colorPresetKey(), QStringLiteral("amber"));
  EXPECT_EQ(themes.lightTheme().scheme.primary, to);
  EXPECT_TRUE(themes.isChangingTheme());
  EXPECT_NE(themes.scheme().primary, to);
  ASSERT_TRUE(waitUntil([&] { return !themes.isChangingTheme(); }, 3000));
  EXPECT_GE(clock.elapsed(), 190);
  EXPECT_EQ(themes.theme(), themes.lightTheme());

  // Every step lies on the way, each no nearer the start than the one before.
  ASSERT_GE(steps.size(), 3);
  EXPECT_EQ(steps.back(), to);
  int between = 0;
  for (qsizetype i = 0; i < steps.size(); ++i) {
    const int red = steps[i].red();
    EXPECT_GE(red, qMin(from.red(), to.red()));
    EXPECT_LE(red, qMax(from.red(), to.red()));
    if (i > 0) {
      EXPECT_GE(red, steps[i - 1].red());  // amber is the redder one
    }
    if (steps[i] != from && steps[i] != to) ++between;
  }
  EXPECT_GT(between, 0);

  // A change in the middle of a change starts from the blend on screen.
  settings.setThemeMode(AppThemeMode::dark);
  ASSERT_TRUE(waitUntil([&] { return themes.scheme().primary != to; }, 3000));
  const AppTheme midway = themes.theme();
  steps.clear();
  settings.setColorPresetKey(QStringLiteral("rose"));
  ASSERT_TRUE(waitUntil([&] { return !steps.isEmpty(); }, 3000));
  const QColor first = steps.front();
  EXPECT_LE(qAbs(first.red() - midway.scheme.primary.red()) + qAbs(first.blue() - midway.scheme.primary.blue()), 60);
  ASSERT_TRUE(waitUntil([&] { return !themes.isChangingTheme(); }, 3000));
  EXPECT_EQ(themes.theme(), themes.darkTheme());
  EXPECT_EQ(themes.scheme().primary, colorPresetFor("rose").dark.primary);
}

TEST(ThemeFollowsSettings, SystemModeFollowsThePaletteBrightness) {
  Engine engine(Engine::Options{});
  auto& themes = engine.get<ThemeProvider>();
  engine.get<SettingsManager>().setThemeMode(AppThemeMode::system);
  const QPalette original = QGuiApplication::palette();
  QPalette dark = original;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
  QApplication::setPalette(dark);
  drainEvents();
  EXPECT_TRUE(themes.isDark());
  QApplication::setPalette(original);
  drainEvents();
  EXPECT_FALSE(themes.isDark());
}

}  // namespace
