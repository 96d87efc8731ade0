#include "settings_fixture.h"

#include "platform/json_file_preferences_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// `stored_preferences.json` was written by the app before its settings were declared in
// one table, with a value other than the default in nearly every key (hotkeys and all).
// Loading it and saving again must give back every value as it was, and the popup must
// receive what it received then.
TEST(StoredSettingsFile, AnOlderFileLoadsEveryValueAndSavesItBackUnchanged) {
  const QString fixture = QStringLiteral(TEST_DATA_DIR "/settings/stored_preferences.json");
  const Json before = readJsonFile(fixture);
  ASSERT_TRUE(before.is_object() && before.size() > 120);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.json"));
  ASSERT_TRUE(QFile::copy(fixture, path));

  auto store = std::make_shared<JsonFilePreferencesStore>(path);
  auto clock = std::make_shared<ManualClock>(qint64(1773144000) * 1000000);
  Engine engine(Engine::Options{.kind = EngineKind::main, .windowId = {}, .dataDir = {}, .preferences = store,
                                .clock = clock, .messenger = nullptr, .launchArgs = Json::object()});
  auto& s = engine.get<SettingsManager>();
  s.loadFromPrefs();

  EXPECT_EQ(s.get(Setting::weekStart), 7);
  EXPECT_EQ(s.themeMode(), AppThemeMode::dark);
  EXPECT_EQ(s.weekendRestShowTypes(), (QList<int>{1, 2, 3}));
  EXPECT_EQ(s.get(Setting::lastTodoTagIds), (QStringList{"a", "b"}));
  EXPECT_EQ(s.screenCaptureHotkey().modifiers, (QList<HotKeyModifier>{HotKeyModifier::control, HotKeyModifier::shift}));
  EXPECT_FALSE(s.cloudSyncModuleSelected(CloudSyncModule::cycle));

  const Json snapshot = readJsonFile(QStringLiteral(TEST_DATA_DIR "/settings/stored_popup_snapshot.json"));
  ASSERT_TRUE(snapshot.is_object());
  EXPECT_EQ(s.exportPopupSnapshot(), snapshot);

  // Every value goes back as it was: a key the load dropped would come back as its default.
  bool done = false;
  s.saveToPrefs([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  store->flush();
  const Json after = readJsonFile(path);
  for (auto it = before.begin(); it != before.end(); ++it)
    EXPECT_EQ(after.value(it.key(), Json()), it.value()) << it.key();
  EXPECT_EQ(after.size(), before.size());
}

}  // namespace
