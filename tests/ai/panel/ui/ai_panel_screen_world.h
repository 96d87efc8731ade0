#pragma once

#include "ai/entry/ai_floating_button.h"
#include "ai/panel/ai_panel_session.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "wiring/assistant_install.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

// An engine with the assistant installed for the panel's screens: a temporary
// data and runtime folder, the clock at 2025-09-20 09:00 and no AI origin
// (`offerService` gives one).
struct AiPanelScreenWorld {
  AiPanelScreenWorld() {
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    clock = std::make_shared<ManualClock>(DateTime::local(2025, 9, 20, 9, 0).microsecondsSinceEpoch());
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .clock = clock});
    installAssistant(*engine);
    // The panels of these tests stand where the home page's assistant entry would.
    engine->get<AiFloatingButton>().anchorShown = [] { return true; };
    session().serviceConfig.baseUrl.clear();
  }
  AiPanelSession& session() { return engine->get<AiPanelSession>(); }
  // An origin for panels that take input: a loopback port nothing listens on,
  // so whatever is sent fails at once as a network error.
  void offerService() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    session().serviceConfig.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort());
  }

  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
};
