#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "host_process_helpers.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// What one full save of a fresh engine writes: the keys the first start must store.
Json freshSave() {
  auto store = std::make_shared<MemoryPreferencesStore>();
  Engine engine(Engine::Options{.kind = EngineKind::main, .preferences = store});
  engine.get<SettingsManager>().loadFromPrefs();
  bool done = false;
  engine.get<SettingsManager>().saveToPrefs([&] { done = true; });
  waitUntil([&] { return done; });
  return store->values();
}

std::optional<Json> readPreferences(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  auto parsed = json::parse(file.readAll());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

struct Host {
  HostProcess process;
  QString prefsPath = process.home.path() + "/config/cn.morvane.tavurion/preferences.json";

  void start() { process.start(); }
  void terminateAndExpectCleanExit() { process.terminateAndExpectCleanExit(); }
};

bool holdsEveryDefault(const Json& stored, const Json& expected) {
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    const std::string key = it.key();
    if (!stored.contains(key)) return false;
    if (key.find("Hotkey") != std::string::npos && key.find("Enabled") == std::string::npos) continue;  // fresh ids
    if (stored.at(key) != it.value()) return false;
  }
  return stored.contains("showMainWindowHotkey") && stored.contains("openPopupCalendarHotkey");
}

TEST(HostStart, FirstStartStoresEveryDefaultAndSigtermExitsCleanly) {
  const Json expected = freshSave();
  ASSERT_GT(expected.size(), 110u);
  Host host;
  host.start();
  std::optional<Json> stored;
  EXPECT_TRUE(waitUntil(
      [&] {
        stored = readPreferences(host.prefsPath);
        return stored && holdsEveryDefault(*stored, expected);
      },
      // A second or two on a quiet machine; room for a loaded one.
      15000))
      << (stored ? stored->dump() : std::string("no file"));
  host.terminateAndExpectCleanExit();
}

TEST(HostStart, EarlySigtermStillSavesBeforeExiting) {
  Host host;
  host.start();
  // The first write (the hotkeys stored at start-up) shows the handlers are in
  // place; the load's debounced save is then still pending.
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(host.prefsPath); }, 15000));
  host.terminateAndExpectCleanExit();
  const auto stored = readPreferences(host.prefsPath);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(holdsEveryDefault(*stored, freshSave()));
}

}  // namespace
