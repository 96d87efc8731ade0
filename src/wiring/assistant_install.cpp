#include "wiring/assistant_install.h"

#include "ai/ai_floating_button.h"
#include "ai/context/ai_chat_manager.h"
#include "ai/panel/ai_panel_session.h"
#include "app/app_startup.h"
#include "engine/engine.h"

void installAssistant(Engine& engine) {
  engine.get<AppStartup>().clearAiSessionFiles = [&engine](StartupDone done) {
    engine.get<AIChatManager>().clearAllSessionFiles();  // nothing in it waits
    done({});
  };
  // The panel's entry points feed the one conversation of the engine.
  auto& button = engine.get<AiFloatingButton>();
  auto& session = engine.get<AiPanelSession>();
  QObject::connect(&button, &AiFloatingButton::payloadHandedIn, &session,
                   [&session](const QList<Json>& images, const QString& text) {
                     session.applyInitialPayload(images, text);
                   });
  QObject::connect(&button, &AiFloatingButton::voiceInputStarted, &session, [&session] { session.handleVoiceInput(); });
}
