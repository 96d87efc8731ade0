#include "wiring/assistant_install.h"

#include "ai/context/ai_chat_manager.h"
#include "app/app_startup.h"
#include "engine/engine.h"

void installAssistant(Engine& engine) {
  engine.get<AppStartup>().clearAiSessionFiles = [&engine](StartupDone done) {
    engine.get<AIChatManager>().clearAllSessionFiles();  // nothing in it waits
    done({});
  };
}
