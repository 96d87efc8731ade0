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

// Picking a colour preset rebuilds the appearance page's top without leaving a
// second "显示模式" control behind.
TEST(ThemeFollow, APresetLeavesOneModeControl) {
  ShellFixture f(Json{{"themeMode", 2}});
  f.engine.get<SettingsManager>().loadFromPrefs();
  f.engine.get<ThemeProvider>().setAnimationsEnabled(true);  // every step of the blend rebuilds the top
  QWidget window;
  window.resize(640, 900);
  auto* page = new AppearanceSettingsWidget(f.engine, &window);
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
