#include "wiring/remote_config_install.h"

#include "app/root_app_state.h"
#include "calendar/work_state_manager.h"
#include "common/app_foreground.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "remote_config/ui/update_dialog.h"
#include "remote_config/upgrade_manager.h"

#include <QDesktopServices>
#include <QWidget>

namespace {

QWidget* remoteConfigScreen(QObject* context) { return qobject_cast<QWidget*>(context); }

}  // namespace

void installRemoteConfig(Engine& engine) {
  auto& config = engine.get<RemoteConfigManager>();
  if (!engine.isMain()) {
    // A further window reads the main window's cache and seed and writes neither.
    config.writesCache = false;
    config.mayFetch = [&engine] { return RootAppState::storedPoliciesAccepted(engine); };
    return;
  }
  auto& state = engine.get<RootAppState>();
  config.mayFetch = [&state] { return state.policiesAccepted(); };
  state.services.remoteConfigRefresh = [&config](StartupDone done) { config.refreshFromServer([done] { done({}); }); };

  auto& upgrades = engine.get<UpgradeManager>();
  upgrades.mayFetch = [&state] { return state.policiesAccepted(); };
  upgrades.screens.toast = [&engine](QObject* context, const QString& message) {
    if (QWidget* screen = remoteConfigScreen(context)) engine.get<AdaptiveOperationFeedback>().show(screen, message);
  };
  upgrades.screens.showDialog = [&engine](QObject* context, const UpgradeInfo& info, bool forced,
                                          std::function<void()> open) {
    if (QWidget* screen = remoteConfigScreen(context)) showUpdateDialog(engine, screen, info, forced, std::move(open));
  };
  upgrades.screens.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  auto& workStates = engine.get<WorkStateManager>();
  upgrades.workStates.version = [&workStates] {
    workStates.init();  // once; a bad saved table is logged and ignored there
    return workStates.current().version();
  };
  upgrades.workStates.apply = [&workStates](const Json& table, std::function<void(bool)> done) {
    workStates.applyServerSnapshot(table, std::move(done));
  };
  // Back in the foreground: a quiet check for a newer work-state table.
  onAppForeground(&upgrades, [&upgrades, &state] {
    if (state.homeReady()) upgrades.checkWorkStatesOnResume();
  });
}
