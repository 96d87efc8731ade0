#include "platform/device_identity.h"

#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUuid>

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

DeviceIdentity::DeviceIdentity(Engine& engine)
    : _engine(engine), _platformLookup([](std::function<void(std::optional<QString>, QString)> answer) {
        const auto id = readMachineId();
        answer(id, id ? QString() : QStringLiteral("machine-id unavailable"));
      }) {}

QString DeviceIdentity::knownDeviceUniqueId() const {
  if (_deviceUniqueId && !_deviceUniqueId->isEmpty()) return *_deviceUniqueId;
  return _engine.preferences().getString(QStringLiteral("deviceUniqueId")).value_or(QString());
}

void DeviceIdentity::getDeviceUniqueId(std::function<void(const QString&)> done) {
  QPointer<DeviceIdentity> self(this);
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
  _deviceIdWaiters.push_back(std::move(answer));
  if (_deviceIdWaiters.size() > 1) return;
  _platformLookup([self](std::optional<QString> id, QString error) {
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

void DeviceIdentity::getJPushRegistrationId(std::function<void(const QString&)> done) {
  if (!_jpushRegistrationId)
    _jpushRegistrationId = _engine.preferences().getString(QStringLiteral("jpushRegistrationId")).value_or(QString());
  const QString id = *_jpushRegistrationId;
  if (done) QTimer::singleShot(0, this, [done = std::move(done), id] { done(id); });
}
