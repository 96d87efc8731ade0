#include "platform/geolocation.h"

#include <QTimer>

#include <cmath>
#include <numbers>

double Geolocation::distanceBetween(double lat1, double lng1, double lat2, double lng2) {
  constexpr double radius = 6378137.0;
  const auto rad = [](double deg) { return deg * std::numbers::pi / 180.0; };
  const double p1 = rad(lat1);
  const double p2 = rad(lat2);
  const double dp = rad(lat2 - lat1);
  const double dl = rad(lng2 - lng1);
  const double a = std::sin(dp / 2) * std::sin(dp / 2) + std::sin(dl / 2) * std::sin(dl / 2) * std::cos(p1) * std::cos(p2);
  return 2 * radius * std::asin(std::sqrt(std::min(1.0, a)));
}

void NoGeolocation::isLocationServiceEnabled(std::function<void(bool)> done) {
  QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
}

void NoGeolocation::checkPermission(std::function<void(Permission)> done) {
  QTimer::singleShot(0, this, [done = std::move(done)] { done(Permission::undetermined); });
}

void NoGeolocation::requestPermission(std::function<void(Permission)> done) {
  // Nothing to ask: the answer stays open and the position fails as "service off".
  QTimer::singleShot(0, this, [done = std::move(done)] { done(Permission::whileInUse); });
}

void NoGeolocation::waitForPosition(int, std::function<bool(const Position&)>,
                                    std::function<void(PositionResult)> done) {
  QTimer::singleShot(0, this, [done = std::move(done)] {
    done(PositionResult{.serviceDisabled = true, .error = QStringLiteral("Location services are disabled.")});
  });
}
