#pragma once

#include "platform/geolocation.h"

#include <QDBusConnection>
#include <QString>

class PreferencesStore;

// The location service of Linux desktops, GeoClue2 on the system bus. There is
// no permission to read ahead of time: a Start that the agent refuses
// (AccessDenied) counts as denied, one that succeeded as granted, and the answer
// is remembered in the preferences; anything else is undetermined. Without the
// service on the bus the location service is off.
class QDBusObjectPath;

class GeoClueGeolocation final : public Geolocation {
  Q_OBJECT

 public:
  GeoClueGeolocation(QDBusConnection bus, QString desktopId, PreferencesStore* preferences);

  void isLocationServiceEnabled(std::function<void(bool)> done) override;
  void checkPermission(std::function<void(Permission)> done) override;
  void requestPermission(std::function<void(Permission)> done) override;
  [[nodiscard]] std::optional<Position> lastKnownPosition() const override { return _last; }
  void waitForPosition(int timeoutMs, std::function<bool(const Position&)> accept,
                       std::function<void(PositionResult)> done) override;

  static constexpr const char* permissionKey = "geoclue_permission";

 private Q_SLOTS:
  void onLocationUpdated(const QDBusObjectPath& oldPath, const QDBusObjectPath& newPath);

 private:
  // GetClient, DesktopId and accuracy set, Start: `started` with the client path, or the error name.
  // `beforeStart` gets the client's path before its Start is sent: a listener of
  // the client's signals must be there first, as the service may send the first
  // fix the moment it has started.
  void startClient(std::function<void(QString clientPath, QString errorName, QString error)> started,
                   std::function<void(const QString& clientPath)> beforeStart = {});
  void stopClient(const QString& clientPath);
  void remember(Permission permission);

  QDBusConnection _bus;
  QString _desktopId;
  PreferencesStore* _preferences;
  std::optional<Position> _last;
  std::function<void(const QString&)> _pendingRead;
};
