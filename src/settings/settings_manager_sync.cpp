// Cloud-sync switches.
#include "settings/settings_manager.h"

#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "utils/log.h"

#include <QPointer>

bool SettingsManager::cloudSyncModuleSelected(CloudSyncModule module) const {
  return _cloudSyncModules.value(cloudSyncModuleName(module), true);
}

bool SettingsManager::cloudSyncAllows(int dataType) const {
  if (!_enableCloudSync) return false;
  const auto module = cloudSyncModuleOfDataType(dataType);
  return !module || cloudSyncModuleSelected(*module);
}

std::function<bool(int)> SettingsManager::cloudSyncPolicy() const {
  QPointer<const SettingsManager> self(this);
  return [self](int dataType) { return self && self->cloudSyncAllows(dataType); };
}

bool SettingsManager::hasCloudSyncSelection() const {
  for (auto m : allCloudSyncModules)
    if (cloudSyncModuleSelected(m)) return true;
  return false;
}

void SettingsManager::setCloudSyncModule(CloudSyncModule module, bool selected) {
  const QString name = cloudSyncModuleName(module);
  QMap<QString, bool> modules = _cloudSyncModules;
  modules.insert(name, selected);
  set(&SettingsManager::_cloudSyncModules, modules);
}

void SettingsManager::migrateCycleSyncChoice(std::optional<bool> choice) {
  if (!choice || _cloudSyncModules.contains(cloudSyncModuleName(CloudSyncModule::cycle))) return;
  setCloudSyncModule(CloudSyncModule::cycle, *choice);
}

void SettingsManager::setEnableCloudSync(bool value) {
  set(&SettingsManager::_enableCloudSync, value);
}
