// Cloud-sync switches and the device identity.
#include "settings/settings_manager.h"

#include "engine/engine.h"
#include "platform/preferences_store.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTimer>
#include <QUuid>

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
  if (auto it = _cloudSyncModules.find(name); it != _cloudSyncModules.end() && it.value() == selected) return;
  _cloudSyncModules.insert(name, selected);
  cloudSyncChanges.increment();
  notifyChanged();
}

void SettingsManager::migrateCycleSyncChoice(std::optional<bool> choice) {
  if (!choice || _cloudSyncModules.contains(cloudSyncModuleName(CloudSyncModule::cycle))) return;
  setCloudSyncModule(CloudSyncModule::cycle, *choice);
}

void SettingsManager::setEnableCloudSync(bool value) {
  if (value == _enableCloudSync) return;
  _enableCloudSync = value;
  cloudSyncChanges.increment();
  notifyChanged();
}

namespace {
// The device's stable id on Linux. The machine id itself must not leave the
// machine, so the app sends an id derived from it for this app alone.
std::optional<QString> readMachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray id = file.readAll().trimmed();
    if (id.isEmpty()) continue;
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(id + QByteArrayLiteral("/cn.morvane.tavurion")), QCryptographicHash::Sha256);
    return QUuid::fromRfc4122(digest.left(16)).toString(QUuid::WithoutBraces);
  }
  return std::nullopt;
}
}  // namespace

void SettingsManager::getDeviceUniqueId(std::function<void(const QString&)> done) {
  QPointer<SettingsManager> self(this);
  auto answer = [self, done = std::move(done)](const QString& id) {
    if (self && done) QTimer::singleShot(0, self.data(), [done, id] { done(id); });
  };
  if (_deviceUniqueId && !_deviceUniqueId->isEmpty()) {
    logLine(QStringLiteral("[DeviceId] 返回缓存: ") + *_deviceUniqueId);
    answer(*_deviceUniqueId);
    return;
  }
  if (auto stored = _engine.preferences().getString(QStringLiteral("deviceUniqueId")); stored && !stored->isEmpty()) {
    logLine(QStringLiteral("[DeviceId] 从偏好设置读取: ") + *stored);
    _deviceUniqueId = *stored;
    answer(*stored);
    return;
  }
  // Overlapping first calls share one lookup, so every caller gets the same id.
  _deviceIdWaiters.push_back(std::move(answer));
  if (_deviceIdWaiters.size() > 1) return;
  auto lookup = platformDeviceId ? platformDeviceId : [](std::function<void(std::optional<QString>, QString)> cb) {
    const auto id = readMachineId();
    cb(id, id ? QString() : QStringLiteral("machine-id unavailable"));
  };
  lookup([self](std::optional<QString> id, QString error) {
    if (!self) return;
    if (!error.isEmpty() && !id) logLine(QStringLiteral("[DeviceId] 获取平台ID异常: ") + error);
    QString value = id.value_or(QString()).trimmed();
    if (value.isEmpty() || value.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0) {
      value = QUuid::createUuid().toString(QUuid::WithoutBraces);
      logLine(QStringLiteral("[DeviceId] 生成新的UUID: ") + value);
    }
    // Written in every engine that asks, read-only ones included.
    self->_engine.preferences().setString(QStringLiteral("deviceUniqueId"), value, [self, value](bool) {
      if (!self) return;
      self->_deviceUniqueId = value;
      logLine(QStringLiteral("[DeviceId] 已写入偏好设置: ") + value);
      auto waiters = std::move(self->_deviceIdWaiters);
      self->_deviceIdWaiters.clear();
      for (auto& w : waiters) w(value);
    });
  });
}

void SettingsManager::getJPushRegistrationId(std::function<void(const QString&)> done) {
  if (!_jpushRegistrationId)
    _jpushRegistrationId = _engine.preferences().getString(QStringLiteral("jpushRegistrationId")).value_or(QString());
  const QString id = *_jpushRegistrationId;
  if (done) QTimer::singleShot(0, this, [done = std::move(done), id] { done(id); });
}
