#pragma once

#include "app/root_app_state.h"
#include "app/ui/my_app.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "shell_test_support.h"
#include "wiring/install_subsystems.h"

#include <QMainWindow>

// The assembled app in a main window, as the host builds it: the subsystems
// installed, then the root view started.
struct RunningApp : ShellFixture {
  // The preferences stored before the start: by default, the policies accepted.
  explicit RunningApp(Json stored = Json{{"policiesAccepted", true}}) : ShellFixture(std::move(stored)) {}
  void start() {
    installSubsystems(engine);
    window.resize(1280, 800);
    app = new MyApp(engine);
    window.setCentralWidget(app);
    app->start();
  }
  // Started, past the splash, with the home page up.
  [[nodiscard]] bool startHome(int timeoutMs = 20000) {
    start();
    return waitUntil([&] { return engine.get<RootAppState>().homeReady(); }, timeoutMs);
  }
  [[nodiscard]] QString toast() { return engine.get<AdaptiveOperationFeedback>().currentMessage(); }
  QMainWindow window;
  MyApp* app = nullptr;
};
