#include "app/theme/ui/theme_palette.h"
#include "app/ui/home_page.h"
#include "common/ui/common_dialog.h"
#include "settings/ui/appearance_settings_widget.h"
#include "shell_test_support.h"
#include "wiring/install_subsystems.h"

#include "support/screenshots.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

bool darkPixel(const QImage& image, QPoint at) { return QColor(image.pixel(at)).lightnessF() < 0.35; }

// The user picks 深色 (or the desktop turns dark) while the app runs: every screen
// follows the theme's one change signal at once, with no view switched — the rail,
// the month grid, plain controls and the dialogs over the window.
TEST(ThemeFollow, DarkModeReachesEveryScreenAtOnce) {
  ShellFixture f(Json{{"themeMode", 1}});
  f.engine.get<SettingsManager>().loadFromPrefs();
  installSubsystems(f.engine);
  QWidget window;
  window.resize(1280, 800);
  auto* home = new HomePage(f.engine, &window);
  home->setGeometry(window.rect());
  auto* plain = new QLineEdit(&window);  // a plain control, as forms hold them
  plain->setGeometry(600, 700, 200, 30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  home->selectTab(HomeTabs::calendar);
  drainEvents(80);
  const QImage light = window.grab().toImage();
  saveScreenshot(light, QStringLiteral("theme_follow_before_light"));

  f.engine.get<SettingsManager>().setThemeMode(AppThemeMode::dark);
  drainEvents(120);
  const QImage dark = window.grab().toImage();
  saveScreenshot(dark, QStringLiteral("theme_follow_after_dark"));
  const struct {
    const char* what;
    QPoint at;
  } places[] = {
      {"the rail", QPoint(32, 400)},
      {"the month grid", QPoint(900, 450)},
      {"a plain text field", QPoint(700, 715)},
  };
  for (const auto& place : places) {
    EXPECT_FALSE(darkPixel(light, place.at)) << place.what << " is light before";
    EXPECT_TRUE(darkPixel(dark, place.at)) << place.what << " is dark after";
  }
  EXPECT_TRUE(window.palette().color(QPalette::Base).lightnessF() < 0.35) << "the window's palette follows";

  // A dialog opened over the window takes the window's palette.
  auto* body = new QLineEdit;
  auto* dialog = CommonDialog::show(f.engine, home, body, {});
  drainEvents(30);
  EXPECT_TRUE(body->palette().color(QPalette::Base).lightnessF() < 0.35);
  dialog->closeWith(std::nullopt);
  drainEvents(30);

  // And back, at once.
  f.engine.get<SettingsManager>().setThemeMode(AppThemeMode::light);
  drainEvents(120);
  const QImage again = window.grab().toImage();
  for (const auto& place : places) EXPECT_FALSE(darkPixel(again, place.at)) << place.what << " is light again";
}

// The host makes its screens before the window that holds them, as the app's root
// is made before the main window takes it in. Such a screen once had a palette of its
// own as a window; it must follow the palette of the window it is in from then on.
// The rail shows its own ground there, not the ground of the column inside it.
TEST(ThemeFollow, AScreenMadeBeforeItsWindowFollowsTheWindow) {
  ShellFixture f(Json{{"themeMode", 1}});
  f.engine.get<SettingsManager>().loadFromPrefs();
  installSubsystems(f.engine);
  auto* home = new HomePage(f.engine);
  auto* plain = new QLineEdit(home);
  plain->setGeometry(600, 700, 200, 30);
  QWidget window;
  window.resize(1280, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(home);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  home->selectTab(HomeTabs::calendar);
  drainEvents(80);
  const QColor railLight = window.grab().toImage().pixelColor(32, 400);

  f.engine.get<SettingsManager>().setThemeMode(AppThemeMode::dark);
  drainEvents(120);
  const QImage dark = window.grab().toImage();
  saveScreenshot(dark, QStringLiteral("theme_follow_made_before_window_dark"));
  EXPECT_TRUE(plain->palette().color(QPalette::Base).lightnessF() < 0.35) << "a plain control inside the screen";
  EXPECT_TRUE(darkPixel(dark, QPoint(700, 715)));
  // The rail's ground is its container colour, in dark as in light: no ground of the
  // theme's plain surface (or of a light palette) over it.
  const ColorScheme& s = f.engine.get<ThemeProvider>().scheme();
  const QColor rail = dark.pixelColor(32, 400);
  EXPECT_TRUE(darkPixel(dark, QPoint(32, 400))) << rail.name().toStdString();
  const auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  EXPECT_LT(distance(rail, s.primaryContainer), distance(rail, s.surface))
      << rail.name().toStdString() << " container " << s.primaryContainer.name().toStdString() << " surface "
      << s.surface.name().toStdString() << " light " << railLight.name().toStdString();
}

// Picking a colour preset rebuilds the appearance page's top without leaving a
// second "显示模式" control behind.
TEST(ThemeFollow, APresetLeavesOneModeControl) {
  ShellFixture f(Json{{"themeMode", 2}});
  f.engine.get<SettingsManager>().loadFromPrefs();
  f.engine.get<ThemeProvider>().setAnimationsEnabled(true);  // every step of the blend rebuilds the top
  QWidget window;
  window.resize(640, 900);
  auto* page = new AppearanceSettingsWidget(f.engine, false, &window);
  page->resize(window.size());
  window.show();
  drainEvents(50);
  page->chooseColorPreset(QStringLiteral("vermilion"));
  drainEvents(400);
  int modes = 0;
  for (auto* w : page->findChildren<QWidget*>(QStringLiteral("appearance_theme_mode"))) modes += w->isVisibleTo(page);
  EXPECT_EQ(modes, 1);
  saveScreenshot(page->grab(), QStringLiteral("appearance_after_vermilion_dark"));
}

}  // namespace
