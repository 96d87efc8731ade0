#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The device's location, as the weather needs it: whether the service is on,
// the permission, the last known position and a position stream. Every answer
// comes on a later turn of the event loop.
class Geolocation : public QObject {
  Q_OBJECT

 public:
  enum class Permission { denied, deniedForever, whileInUse, always, undetermined };
  struct Position {
    double latitude = 0;
    double longitude = 0;
    qint64 timestampMillis = 0;  // epoch milliseconds of the fix
  };
  // A position, or why there is none.
  struct PositionResult {
    std::optional<Position> position;
    bool serviceDisabled = false;  // the location service is off (a distinct error)
    QString error;
  };

  ~Geolocation() override = default;

  virtual void isLocationServiceEnabled(std::function<void(bool)> done) = 0;
  virtual void checkPermission(std::function<void(Permission)> done) = 0;
  virtual void requestPermission(std::function<void(Permission)> done) = 0;
  [[nodiscard]] virtual std::optional<Position> lastKnownPosition() const = 0;
  // Subscribes to positions and answers with the first that `accept` takes,
  // or a time-out after `timeoutMs`, then ends the subscription.
  virtual void waitForPosition(int timeoutMs, std::function<bool(const Position&)> accept,
                               std::function<void(PositionResult)> done) = 0;
  virtual void openLocationSettings() {}

  // Great-circle distance in metres (haversine on a sphere of radius 6,378,137 m).
  [[nodiscard]] static double distanceBetween(double lat1, double lng1, double lat2, double lng2);

 protected:
  explicit Geolocation(QObject* parent = nullptr) : QObject(parent) {}
};

// A machine without a location service: the service is off, and every
// position request fails as such.
class NoGeolocation final : public Geolocation {
 public:
  void isLocationServiceEnabled(std::function<void(bool)> done) override;
  void checkPermission(std::function<void(Permission)> done) override;
  void requestPermission(std::function<void(Permission)> done) override;
  [[nodiscard]] std::optional<Position> lastKnownPosition() const override { return std::nullopt; }
  void waitForPosition(int timeoutMs, std::function<bool(const Position&)> accept,
                       std::function<void(PositionResult)> done) override;
};
