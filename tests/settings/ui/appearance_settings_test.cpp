#include "app/shell_test_support.h"
#include "app/theme/app_color_preset.h"
#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_provider.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ui_test_support.h"
#include "engine/window_messenger.h"
#include "platform/json_file_preferences_store.h"
#include "settings/settings_manager.h"
#include "settings/ui/appearance_settings_widget.h"
#include "settings/ui/settings_page.h"
#include "support/event_loop.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = AppearanceSettingsWidget::ThemeKind;

TEST(AppearanceSettings, NearestStepAndPictureColumns) {
  const auto& day = AppearanceSettingsWidget::dayFontSteps();
  const auto& lunar = AppearanceSettingsWidget::lunarFontSteps();
  EXPECT_EQ(AppearanceSettingsWidget::_nearestIndex(day, 15), 1) << "14 and 16 are equally near: the first wins";
  EXPECT_EQ(AppearanceSettingsWidget::_nearestIndex(lunar, 12.4), 3);
  EXPECT_EQ(AppearanceSettingsWidget::_nearestIndex(day, 40), 4);
  EXPECT_EQ(AppearanceSettingsWidget::_nearestIndex({}, 3), 2);
  EXPECT_EQ(AppearanceSettingsWidget::_nearestIndex(day, std::nan("")), 2);
  const std::pair<double, int> widths[] = {{439, 2}, {440, 3}, {679, 3}, {680, 4}};
  for (auto [w, columns] : widths) EXPECT_EQ(AppearanceSettingsWidget::imageGridColumns(w), columns) << w;
}

TEST(AppearanceSettings, PictureThemeOpensOnItsTabAndASwatchReturnsToColours) {
  ShellFixture f;
  auto& s = f.engine.get<SettingsManager>();
  s.loadFromPrefs();
  s.setThemeMode(AppThemeMode::system);
  const AppImageThemePreset* deep = findImageTheme("deep_ocean_blue");
  ASSERT_NE(deep, nullptr);
  s.selectImageTheme(*deep);
  AppearanceSettingsWidget section(f.engine, false);
  EXPECT_EQ(section.themeKind(), Kind::image);
  EXPECT_EQ(section.markedImageTheme(), "deep_ocean_blue");
  EXPECT_EQ(section.markedColorPreset(), "");
  EXPECT_EQ(section.previewTitle(), "深海蓝");
  EXPECT_EQ(section.previewModeLabel(), "深色模式") << "a dark picture sets the mode to dark";
  ASSERT_NE(section.imageGrid(), nullptr);

  section.chooseThemeKind(Kind::color);
  EXPECT_EQ(s.imageThemeKey(), "deep_ocean_blue") << "a tab alone stores nothing";
  section.chooseColorPreset("rose");
  EXPECT_EQ(s.imageThemeKey(), "none");
  EXPECT_EQ(s.colorPresetKey(), "rose");
  EXPECT_EQ(s.themeMode(), AppThemeMode::dark) << "the brightness the picture set stays";
  EXPECT_EQ(section.markedColorPreset(), "rose");

  // With a picture theme on, the marked mode returns to a plain colour theme.
  section.selectImageTheme("sakura_letter");
  EXPECT_EQ(section.themeKind(), Kind::image);
  EXPECT_EQ(s.themeMode(), AppThemeMode::light);
  section.chooseThemeKind(Kind::color);
  section.chooseThemeMode(AppThemeMode::light);
  EXPECT_EQ(s.imageThemeKey(), "none");
  EXPECT_EQ(section.previewTitle(), "桃夭");
}

// A new choice fades in (a swatch over 220 ms, a picture card over 180 ms) and
// the card marked before fades out, through their border, check and name; a
// marked swatch's dot is 26 wide.
TEST(AppearanceSettings, MarksFadeBetweenChoicesAndTheSwatchDotIs26) {
  struct Row {
    const char* name;
    Kind kind;
    const char* from;
    const char* to;
    const char* prefix;
    int ms;
  };
  const Row rows[] = {{"colour swatches", Kind::color, "default", "rose", "appearance_swatch_", 220},
                      {"picture cards", Kind::image, "cloud_water_jade", "sakura_letter", "appearance_image_", 180}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShellFixture f;
    auto& s = f.engine.get<SettingsManager>();
    s.loadFromPrefs();
    f.engine.get<ThemeProvider>().setAnimationsEnabled(true);
    if (row.kind == Kind::image) s.selectImageTheme(*findImageTheme(QString::fromLatin1(row.from)));
    else s.setColorPresetKey(QString::fromLatin1(row.from));
    AppearanceSettingsWidget section(f.engine, false);
    section.resize(640, 1400);
    section.show();
    drainEvents(20);
    const auto mark = [&](const char* key) {
      QWidget* card = section.findChild<QWidget*>(QString::fromLatin1(row.prefix) + QString::fromLatin1(key));
      return card ? card->property("ovMark").toDouble() : -1.0;
    };
    EXPECT_EQ(mark(row.from), 1.0) << "shown marked at once when the section opens";
    if (row.kind == Kind::image) section.selectImageTheme(QString::fromLatin1(row.to));
    else section.chooseColorPreset(QString::fromLatin1(row.to));
    // Right after the choice both are on their way (no wait here: a loaded
    // machine could run past the whole fade).
    EXPECT_LT(mark(row.to), 1.0) << "on its way in";
    EXPECT_GT(mark(row.from), 0.0) << "on its way out";
    ASSERT_TRUE(waitUntil([&] { return mark(row.to) == 1.0 && mark(row.from) == 0.0; }, row.ms * 4));
  }
  // The dot of a swatch: 26 wide in the preset's primary colour.
  ShellFixture f;
  f.engine.get<SettingsManager>().loadFromPrefs();
  AppearanceSettingsWidget section(f.engine, false);
  section.resize(640, 1400);
  section.show();
  drainEvents(20);
  QWidget* swatch = section.findChild<QWidget*>(QStringLiteral("appearance_swatch_rose"));  // unmarked: no check
  ASSERT_NE(swatch, nullptr);
  const QImage shot = swatch->grab().toImage();
  QColor primary;
  for (const AppColorPreset& p : appColorPresets())
    if (p.key == u"rose") primary = p.light.primary;
  const qreal dpr = shot.devicePixelRatio();
  const int y = int((1.5 + 6 + 13) * dpr);  // the dot's middle row
  int run = 0;
  for (int x = 0; x < shot.width(); ++x) {
    const QColor c = shot.pixelColor(x, y);
    if (std::abs(c.red() - primary.red()) < 8 && std::abs(c.green() - primary.green()) < 8 && std::abs(c.blue() - primary.blue()) < 8) ++run;
  }
  EXPECT_NEAR(run / dpr, 26, 2);
}

// A change of theme tab slides the selection over the selector duration (the
// tabs stay while the rest of the section is built again); with animations off
// it is there at once. The tabs changed at once, rebuilt with the section.
TEST(AppearanceSettings, TheThemeTabsSlideToTheChosenKind) {
  struct Row {
    const char* name;
    Kind from;
    Kind to;
    bool animations;
  };
  const Row rows[] = {{"colour to picture", Kind::color, Kind::image, true},
                      {"picture to colour", Kind::image, Kind::color, true},
                      {"colour to picture, animations off", Kind::color, Kind::image, false}};
  const auto tabName = [](Kind k) {
    return k == Kind::color ? QStringLiteral("appearance_theme_kind_color") : QStringLiteral("appearance_theme_kind_image");
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShellFixture f;
    auto& s = f.engine.get<SettingsManager>();
    s.loadFromPrefs();
    if (row.from == Kind::image) s.selectImageTheme(*findImageTheme(QStringLiteral("cloud_water_jade")));
    f.engine.get<ThemeProvider>().setAnimationsEnabled(row.animations);
    AppearanceSettingsWidget section(f.engine, false);
    section.resize(640, 1400);
    section.show();
    drainEvents(20);
    QPointer<QWidget> tabs = section.findChild<QWidget*>(QStringLiteral("appearance_theme_kind_tabs"));
    ASSERT_TRUE(tabs);
    const auto mark = [&](Kind k) {
      auto* tab = tabs ? tabs->findChild<QAbstractButton*>(tabName(k)) : nullptr;
      return tab ? tab->property("ovMark").toDouble() : -1.0;
    };
    EXPECT_EQ(mark(row.from), 1.0) << "shown chosen at once when the section opens";
    EXPECT_EQ(mark(row.to), 0.0);
    // Chosen by a click, as the user does.
    QTest::mouseClick(tabs->findChild<QAbstractButton*>(tabName(row.to)), Qt::LeftButton);
    EXPECT_EQ(section.themeKind(), row.to);
    drainEvents(0);
    ASSERT_TRUE(tabs) << "the tabs stay while the section is built again";
    EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("appearance_theme_kind_tabs")), tabs.data());
    EXPECT_TRUE(tabs->findChild<QAbstractButton*>(tabName(row.to))->isChecked());
    EXPECT_FALSE(tabs->findChild<QAbstractButton*>(tabName(row.from))->isChecked());
    if (row.animations) {
      EXPECT_LT(mark(row.to), 1.0) << "on its way in";
      EXPECT_GT(mark(row.from), 0.0) << "on its way out";
      ASSERT_TRUE(waitUntil([&] { return mark(row.to) == 1.0 && mark(row.from) == 0.0; }, 180 * 4));
    } else {
      EXPECT_EQ(mark(row.to), 1.0);
      EXPECT_EQ(mark(row.from), 0.0);
    }
  }
}

TEST(AppearanceSettings, TheDisplayModesCarryTheirIcons) {
  ShellFixture f;
  f.engine.get<SettingsManager>().loadFromPrefs();
  AppearanceSettingsWidget section(f.engine, false);
  section.chooseThemeKind(Kind::color);
  section.resize(720, 900);
  section.show();
  drainEvents(30);
  auto* modes = section.findChild<OvSegmentedControl*>(QStringLiteral("appearance_theme_mode"));
  ASSERT_NE(modes, nullptr);
  const std::pair<const char*, const char*> expected[] = {
      {"跟随系统", "brightness_auto_outlined"}, {"浅色", "light_mode_outlined"}, {"深色", "dark_mode_outlined"}};
  ASSERT_EQ(modes->options().size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(modes->options()[i].label, QString::fromUtf8(expected[i].first));
    EXPECT_EQ(modes->options()[i].icon.materialName(), QString::fromUtf8(expected[i].second));
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    EXPECT_TRUE(paintMaterialIcon(p, modes->options()[i].icon.materialName(), QRectF(0, 0, 16, 16), Qt::black))
        << expected[i].second;
  }
  saveScreenshot(modes->grab(), QStringLiteral("settings_appearance_display_modes"));
}

TEST(AppearanceSettings, AFiveStepDragWritesTheFileAndTellsThePopupAtMostOncePerStep) {
  QTemporaryDir dir;
  const QString path = dir.filePath("prefs.json");
  WindowMessenger messenger;
  auto store = std::make_shared<JsonFilePreferencesStore>(path);
  Engine main(Engine::Options{.kind = EngineKind::main, .windowId = "main", .dataDir = dir.path(), .preferences = store,
                              .messenger = &messenger});
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup-1", .dataDir = dir.path(),
                               .preferences = store, .messenger = &messenger});
  int applied = 0;
  popup.setWindowMessageHandler([&](const QString&, const QString& method, const Json&, Reply reply) {
    if (method == u"applySettings") ++applied;
    reply(CallResult::success());
  });
  main.get<SettingsManager>().loadFromPrefs();
  main.get<SettingsManager>().set(Setting::dayFontSize, 12);
  QWidget window;
  window.resize(640, 900);
  auto* section = new AppearanceSettingsWidget(main, false, &window);
  section->resize(window.size());
  window.show();
  QSlider* slider = section->slider("日期字号");
  ASSERT_NE(slider, nullptr);
  ASSERT_EQ(slider->value(), 0);
  const qint64 calendar = main.get<SettingsManager>().calendarRevision;
  // A drag from the first to the last step crosses four more steps: each is passed on.
  for (int v = 1; v <= 4; ++v) slider->setValue(v);
  EXPECT_EQ(section->dayFontSizeIndex(), 4);
  EXPECT_EQ(main.get<SettingsManager>().get(Setting::dayFontSize), 20);
  EXPECT_EQ(main.get<SettingsManager>().calendarRevision, calendar + 4);
  ASSERT_TRUE(waitUntil([&] { return applied == 4; }));
  drainEvents(50);
  EXPECT_LE(applied, 5);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const Json stored = Json::parse(file.readAll().toStdString(), nullptr, false);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.value("dayFontSize", 0.0), 20.0);
}

TEST(AppearanceSettings, Screenshots) {
  for (bool dark : {false, true}) {
    for (bool picture : {false, true}) {
      ShellFixture f;
      auto& s = f.engine.get<SettingsManager>();
      s.loadFromPrefs();
      f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
      if (picture) s.selectImageTheme(*findImageTheme(dark ? "quiet_star_river" : "cloud_water_jade"));
      const ColorScheme& scheme = f.engine.get<ThemeProvider>().theme().scheme;
      SettingsPage page(f.engine, 1);
      page.resize(640, 560);
      page.show();
      auto* section = page.findChild<AppearanceSettingsWidget*>();
      ASSERT_NE(section, nullptr);
      drainEvents(300);  // the pictures decode on a worker
      saveScreenshot(&page, QStringLiteral("settings_appearance_%1%2").arg(picture ? "picture" : "colour", dark ? "_dark" : "_light"),
                     scheme.surface);
      // The sliders at the bottom.
      if (auto* scroll = section->findChild<QScrollArea*>()) scroll->verticalScrollBar()->setValue(100000);
      drainEvents(100);
      // Each slider is as tall as its 16-pixel thumb needs: the thumb was cut flat at the bottom.
      const auto sliders = section->findChildren<QSlider*>();
      EXPECT_FALSE(sliders.isEmpty());
      for (QSlider* slider : sliders) EXPECT_GE(slider->height(), 20) << slider->objectName().toStdString();
      saveScreenshot(&page, QStringLiteral("settings_appearance_%1_sliders%2").arg(picture ? "picture" : "colour", dark ? "_dark" : "_light"),
                     scheme.surface);
    }
  }
}

}  // namespace
