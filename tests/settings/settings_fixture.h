#pragma once

#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "settings/global_hotkeys.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "wiring/calendar_accounts_install.h"

#include <QFile>

#include <memory>

// One engine over an in-memory store, with a clock standing at 2026-03-10 12:00 UTC.
struct SettingsFixture {
  explicit SettingsFixture(Json stored = Json::object(), EngineKind kind = EngineKind::main)
      : store(std::make_shared<MemoryPreferencesStore>(std::move(stored))),
        clock(std::make_shared<ManualClock>(qint64(1773144000) * 1000000)),
        engine(Engine::Options{.kind = kind, .windowId = {}, .dataDir = {}, .preferences = store, .clock = clock,
                               .messenger = nullptr, .launchArgs = Json::object()}) {
    installCalendarAccountPorts(engine);
  }

  SettingsManager& settings() { return engine.get<SettingsManager>(); }
  GlobalHotkeys& hotkeys() { return engine.get<GlobalHotkeys>(); }
  // The main window's start-up as the app runs it: the hotkeys of an earlier run go,
  // the settings load (creating the window hotkeys), the stored hotkeys register.
  [[nodiscard]] bool startUp() {
    hotkeys().unregisterAll();
    bool done = false;
    settings().init([&] {
      hotkeys().registerAll();
      done = true;
    });
    return waitUntil([&] { return done; });
  }
  // Exit as the app runs it: a full save, then every hotkey goes.
  [[nodiscard]] bool exitNow() {
    bool done = false;
    settings().uninit([&] {
      hotkeys().unregisterAll();
      done = true;
    });
    return waitUntil([&] { return done; });
  }
  // Saves once and waits for it; gives how many store writes a full save issues.
  int writesOfOneSave() {
    const int before = store->writeCount();
    bool done = false;
    settings().saveToPrefs([&] { done = true; });
    waitUntil([&] { return done; });
    return store->writeCount() - before;
  }

  std::shared_ptr<MemoryPreferencesStore> store;
  std::shared_ptr<ManualClock> clock;
  Engine engine;
};

// A JSON file of the test data, or null when it cannot be read.
inline Json readJsonFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Json();
  return json::parse(QString::fromUtf8(file.readAll())).value_or(Json());
}
