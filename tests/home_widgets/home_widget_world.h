#pragma once

// A main engine for the widget gallery and settings screens: a fresh data
// directory (holiday.db from the built-in list), an in-memory preferences store,
// the clock at a fixed local moment and the theme without animations.

#include "app/theme/theme_provider.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "time/date_time.h"

#include <QImage>
#include <QTemporaryDir>

#include <memory>

struct HomeWidgetWorld {
  explicit HomeWidgetWorld(DateTime at = DateTime::local(2026, 3, 15, 9, 41))
      : store(std::make_shared<MemoryPreferencesStore>(Json::object())),
        clock(std::make_shared<ManualClock>(at.microsecondsSinceEpoch())),
        engine(Engine::Options{.kind = EngineKind::main, .windowId = {}, .dataDir = dir.path(), .preferences = store,
                               .clock = clock, .messenger = nullptr, .launchArgs = Json::object()}) {
    engine.get<SettingsManager>().loadFromPrefs();
    engine.get<ThemeProvider>().setAnimationsEnabled(false);
  }

  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> store;
  std::shared_ptr<ManualClock> clock;
  Engine engine;
};
