#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Engine;

// The device's stable identifier, stored in the preferences ("deviceUniqueId") on
// first use, and the push registration id. A service of each engine.
class DeviceIdentity final : public QObject {
  Q_OBJECT

 public:
  // Answers the platform's id, or nothing with an error text.
  using PlatformLookup = std::function<void(std::function<void(std::optional<QString> id, QString error)>)>;

  explicit DeviceIdentity(Engine& engine);

  // Asynchronous: the first call may look the id up and store it; overlapping first
  // calls share one lookup, so every caller gets the same id.
  void getDeviceUniqueId(std::function<void(const QString&)> done);
  // The id once looked up or stored, else empty; never looks it up.
  [[nodiscard]] QString knownDeviceUniqueId() const;
  void getJPushRegistrationId(std::function<void(const QString&)> done);

  // Where the platform's id comes from: an id derived from the machine id unless
  // replaced (tests).
  void setPlatformLookup(PlatformLookup lookup) { _platformLookup = std::move(lookup); }

 private:
  Engine& _engine;
  PlatformLookup _platformLookup;
  std::optional<QString> _deviceUniqueId;
  std::optional<QString> _jpushRegistrationId;
  std::vector<std::function<void(const QString&)>> _deviceIdWaiters;
};
