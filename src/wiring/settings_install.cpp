#include "wiring/settings_install.h"

#include "app/shell_screens.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "cycle/cycle_manager.h"
#include "engine/engine.h"
#include "settings/cloud_sync_status_port.h"
#include "settings/ui/settings_page.h"
#include "settings/ui/settings_phone_menu.h"
#include "user/user_manager.h"

void installSettings(Engine& engine) {
  engine.get<ShellScreens>().settingsPage = [&engine](int initialIndex) -> QWidget* {
    auto* page = new SettingsPage(engine, initialIndex);
    // Read when the settings open: the account screens may be installed after this.
    const auto& screens = engine.get<ShellScreens>();
    SettingsAccountHooks hooks{screens.signIn, screens.accountPage, {}};
    if (const ShellScreens::Tool* linked = screens.tool(QStringLiteral("linked_accounts")); linked && linked->page)
      hooks.linkedAccountsPage = [page = linked->page] { return page(std::nullopt, std::nullopt); };
    page->setAccountHooks(hooks);
    return page;
  };
  // The settings rows that need a signed-in user ask through the shell's sign-in
  // panel, looked up when asked: the account screens may install after this.
  auto& users = engine.get<UserManager>();
  users.signInPanel = [&engine] { return engine.get<ShellScreens>().signIn; };
  users.showSignInMessage = [&engine](QWidget* context, const QString& message) {
    engine.get<AdaptiveOperationFeedback>().show(context, message);
  };
  // The cloud-sync settings read the cycle store through their port; the sync
  // engine's half waits for cloud sync.
  auto& sync = engine.get<CloudSyncStatusPort>();
  sync.startCycleStore = [&engine, &sync, connected = false]() mutable {
    auto& cycle = engine.get<CycleManager>();
    if (!connected) {
      QObject::connect(&cycle, &CycleManager::changed, &sync.changed, [&sync] { sync.changed.increment(); });
      connected = true;
    }
    cycle.init();
  };
  sync.cycleSyncAvailable = [&engine] { return engine.get<CycleManager>().syncAvailable(); };
  sync.cycleSyncProblem = [&engine] { return engine.get<CycleManager>().syncError(); };
}
