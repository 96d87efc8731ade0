#pragma once

#include "app/app_startup.h"
#include "app/main_window_control.h"
#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "platform/system_hotkeys.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "settings/global_hotkeys.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A main-window engine over an in-memory store and a temporary data directory,
// with hotkeys that touch nothing and a theme that does not animate.
struct ShellFixture {
  explicit ShellFixture(Json stored = Json::object())
      : store(std::make_shared<MemoryPreferencesStore>(std::move(stored))),
        clock(std::make_shared<ManualClock>(qint64(1773144000) * 1000000)),  // 2026-03-10 12:00 UTC
        engine(Engine::Options{.kind = EngineKind::main, .windowId = QStringLiteral("main"), .dataDir = dir.path(),
                               .preferences = store, .clock = clock, .messenger = nullptr,
                               .launchArgs = Json::object()}) {
    engine.get<GlobalHotkeys>().setSystemHotkeys(std::make_unique<NoSystemHotkeys>(QStringLiteral("tests")));
    engine.get<ThemeProvider>().setAnimationsEnabled(false);
    engine.get<AppStartup>().autostartFlag = [this] { return autostart; };
    engine.get<AppStartup>().quitProcess = [this](int code) { exitCodes << code; };
  }

  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> store;
  std::shared_ptr<ManualClock> clock;
  Engine engine;
  bool autostart = false;
  QList<int> exitCodes;
};

// Records what the start-up asks of the window.
struct RecordingWindow final : MainWindowControl {
  QStringList calls;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool staysMinimized = false;  // a restore the window manager does not carry out
  void applyOptions(QSize size, QSize min) override {
    calls << QStringLiteral("options %1x%2 min %3x%4").arg(size.width()).arg(size.height()).arg(min.width()).arg(min.height());
  }
  void setBackgroundColor(const QColor& c) override { calls << QStringLiteral("background ") + c.name(QColor::HexArgb); }
  void show() override {
    visible = true;
    calls << QStringLiteral("show");
  }
  void hide() override {
    visible = false;
    calls << QStringLiteral("hide");
  }
  void focus() override { calls << QStringLiteral("focus"); }
  void restore() override {
    if (!staysMinimized) minimized = false;
  }
  void maximize() override { maximized = true; }
  void unmaximize() override { maximized = false; }
  void toggleFullScreen() override { calls << QStringLiteral("toggleFullScreen"); }
  [[nodiscard]] bool isVisible() const override { return visible; }
  [[nodiscard]] bool isMinimized() const override { return minimized; }
  [[nodiscard]] bool isMaximized() const override { return maximized; }
  [[nodiscard]] bool isFocused() const override { return visible; }
};
