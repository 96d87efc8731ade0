#include "settings_fixture.h"

#include "app/theme/app_color_preset.h"
#include "app/theme/app_image_theme_preset.h"
#include "todo/todo_completion_sound.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// ---- Cloud sync ----------------------------------------------------------------------------

TEST(CloudSync, MasterSwitchAndModules) {
  {
    SettingsFixture f(Json{{"enableCloudSync", false}});
    f.settings().loadFromPrefs();
    for (int type : {1, 2, 7, 13, 99}) EXPECT_FALSE(f.settings().cloudSyncAllows(type)) << type;
  }
  {
    SettingsFixture f;
    f.settings().loadFromPrefs();
    for (int type : {1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 3, 99}) EXPECT_TRUE(f.settings().cloudSyncAllows(type));
  }
  {
    SettingsFixture f(Json{{"cloudSyncModulesV1", R"({"notes":false})"}});
    auto& s = f.settings();
    s.loadFromPrefs();
    EXPECT_FALSE(s.cloudSyncAllows(7));
    EXPECT_FALSE(s.cloudSyncAllows(14));
    EXPECT_TRUE(s.cloudSyncAllows(1));
    EXPECT_TRUE(s.hasCloudSyncSelection());
    const auto policy = s.cloudSyncPolicy();
    EXPECT_FALSE(policy(7));
    EXPECT_TRUE(policy(2));
  }
  {
    Json all = Json::object();
    for (auto m : allCloudSyncModules) all[cloudSyncModuleName(m).toStdString()] = false;
    SettingsFixture f(Json{{"cloudSyncModulesV1", json::dump(all).toStdString()}});
    f.settings().loadFromPrefs();
    EXPECT_FALSE(f.settings().hasCloudSyncSelection());
    EXPECT_TRUE(f.settings().cloudSyncAllows(3)) << "a type outside every module";
  }
  {
    SettingsFixture f(Json{{"cloudSyncModulesV1", R"({"events":"no","photos":false})"}});
    f.settings().loadFromPrefs();
    EXPECT_TRUE(f.settings().cloudSyncModules().isEmpty());
  }
}

TEST(CloudSync, ModuleSwitchesBumpTheCounterOnlyOnChange) {
  SettingsFixture f;
  auto& s = f.settings();
  s.setCloudSyncModule(CloudSyncModule::events, true);
  EXPECT_EQ(s.cloudSyncRevision(), 1);
  EXPECT_EQ(s.settingsRevision, 1);
  s.setCloudSyncModule(CloudSyncModule::events, true);
  EXPECT_EQ(s.cloudSyncRevision(), 1);
  f.writesOfOneSave();
  EXPECT_EQ(f.store->values().at("cloudSyncModulesV1"), R"({"events":true})");

  s.migrateCycleSyncChoice(false);
  EXPECT_FALSE(s.cloudSyncModuleSelected(CloudSyncModule::cycle));
  s.migrateCycleSyncChoice(true);
  EXPECT_FALSE(s.cloudSyncModuleSelected(CloudSyncModule::cycle)) << "only the first choice migrates";
  s.migrateCycleSyncChoice(std::nullopt);
  EXPECT_EQ(s.cloudSyncRevision(), 2);

  s.setEnableCloudSync(true);
  EXPECT_EQ(s.cloudSyncRevision(), 2);
  s.setEnableCloudSync(false);
  EXPECT_EQ(s.cloudSyncRevision(), 3);
}

// ---- Theme ---------------------------------------------------------------------------------

const AppImageThemePreset* darkImageTheme() {
  for (const auto& p : appImageThemePresets())
    if (p.brightness == Brightness::dark) return &p;
  return nullptr;
}

TEST(ThemeSelection, ImageThemeSetsColourAndModeOnce) {
  SettingsFixture f;
  auto& s = f.settings();
  const AppImageThemePreset* preset = darkImageTheme();
  ASSERT_NE(preset, nullptr);
  s.selectImageTheme(*preset);
  EXPECT_EQ(s.themeMode(), AppThemeMode::dark);
  EXPECT_EQ(s.colorPresetKey(), preset->colorPreset);
  EXPECT_EQ(s.imageThemeKey(), preset->key);
  EXPECT_EQ(s.themeChangeNotifier.value(), 1);
  ASSERT_NE(s.currentImageTheme(), nullptr);

  s.setThemeMode(AppThemeMode::light);
  EXPECT_EQ(s.imageThemeKey(), "none");
  EXPECT_EQ(s.currentImageTheme(), nullptr);
  EXPECT_EQ(s.themeChangeNotifier.value(), 2);
  s.setColorPresetKey(s.colorPresetKey());
  EXPECT_EQ(s.themeChangeNotifier.value(), 3) << "no comparison with the old value";
}

TEST(ThemeSelection, UnknownPresetKeyFallsBackToTheFirst) {
  SettingsFixture f(Json{{"colorPresetKey", "no-such-preset"}});
  auto& s = f.settings();
  s.loadFromPrefs();
  EXPECT_EQ(s.currentLightScheme(), appColorPresets().front().light);
  EXPECT_EQ(s.currentDarkScheme(), appColorPresets().front().dark);
  s.setColorPresetKey(appColorPresets().back().key);
  EXPECT_EQ(s.currentDarkScheme(), appColorPresets().back().dark);
}

TEST(CompletionSound, PlaysOnlyWhenSwitchedOnOrForced) {
  SettingsFixture f;
  auto& s = f.settings();
  QStringList played;
  f.engine.get<TodoCompletionSound>().setAssetPlayer([&](const QString& asset, std::function<void(const QString&)> done) {
    played << asset;
    done(QString());
  });
  int finished = 0;
  auto count = [&] { ++finished; };
  f.engine.get<TodoCompletionSound>().play(false, count);
  EXPECT_EQ(played, QStringList{"audio/todo/ding.m4a"});

  s.set(Setting::todoCompletionSound, "none");
  f.engine.get<TodoCompletionSound>().play(false, count);
  f.engine.get<TodoCompletionSound>().play(true, count);
  EXPECT_EQ(played.size(), 1) << "\"none\" plays nothing, even forced";

  s.set(Setting::todoCompletionSound, "success");
  s.set(Setting::todoCompletionSoundEnabled, false);
  f.engine.get<TodoCompletionSound>().play(false, count);
  EXPECT_EQ(played.size(), 1);
  f.engine.get<TodoCompletionSound>().play(true, count);
  EXPECT_EQ(played.last(), "audio/todo/success.m4a");
  ASSERT_TRUE(waitUntil([&] { return finished == 5; }));

  EXPECT_EQ(TodoCompletionSound::_mapCompletionSoundToAsset("click"), QString("audio/todo/click.m4a"));
  EXPECT_FALSE(TodoCompletionSound::_mapCompletionSoundToAsset("beep").has_value());
}

}  // namespace

namespace {

TEST(CompletionSound, EverySoundIsAnMpeg4AudioResource) {
  for (const char* id : {"ding", "success", "click", "correct", "notification"}) {
    const auto asset = TodoCompletionSound::_mapCompletionSoundToAsset(id);
    ASSERT_TRUE(asset);
    QFile file(":/" + *asset);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id;
    const QByteArray head = file.read(12);
    EXPECT_EQ(head.mid(4, 8), QByteArray("ftypM4A ")) << id;
    EXPECT_GT(file.size(), 1000) << id;
  }
}

}  // namespace
