#include "platform/geoclue_geolocation.h"

#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"
#include "support/fake_geoclue.h"
#include "support/notification_server.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

struct GeoWorld {
  PrivateBus bus;
  std::unique_ptr<FakeGeoClue> service;
  MemoryPreferencesStore prefs;
  std::unique_ptr<GeoClueGeolocation> geo;
  explicit GeoWorld(bool withService = true) {
    if (!bus.ok()) return;
    if (withService) service = std::make_unique<FakeGeoClue>(bus.connect("geoclue"));
    if (service) service->timestampSeconds = QDateTime::currentSecsSinceEpoch();
    geo = std::make_unique<GeoClueGeolocation>(bus.connect("app"), "cn.morvane.tavurion", &prefs);
  }
  // The position within the time limit given; by default one that a loaded
  // machine meets too, so only a test of the limit itself sees it run out.
  Geolocation::PositionResult position(int timeoutMs = 60000) {
    std::optional<Geolocation::PositionResult> result;
    geo->waitForPosition(timeoutMs, [](const Geolocation::Position&) { return true; },
                         [&result](Geolocation::PositionResult r) { result = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, timeoutMs + 30000));
    return result.value_or(Geolocation::PositionResult{});
  }
  Geolocation::Permission request() {
    std::optional<Geolocation::Permission> p;
    geo->requestPermission([&p](Geolocation::Permission v) { p = v; });
    EXPECT_TRUE(waitUntil([&] { return p.has_value(); }, 30000));
    return p.value_or(Geolocation::Permission::undetermined);
  }
};

}  // namespace

TEST(GeoClueGeolocation, AGrantedStartGivesThePosition) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  GeoWorld w;
  ASSERT_TRUE(w.bus.ok());
  std::optional<bool> on;
  w.geo->isLocationServiceEnabled([&on](bool v) { on = v; });
  ASSERT_TRUE(waitUntil([&] { return on.has_value(); }));
  EXPECT_TRUE(*on);
  EXPECT_EQ(w.request(), Geolocation::Permission::whileInUse);
  EXPECT_EQ(w.service->desktopId, "cn.morvane.tavurion");
  const auto r = w.position();
  ASSERT_TRUE(r.position) << r.error.toStdString();
  EXPECT_DOUBLE_EQ(r.position->latitude, 31.2304);
  EXPECT_DOUBLE_EQ(r.position->longitude, 121.4737);
  EXPECT_EQ(r.position->timestampMillis / 1000, w.service->timestampSeconds);
  EXPECT_TRUE(w.geo->lastKnownPosition());
  ASSERT_TRUE(waitUntil([&] { return w.service->stops == w.service->starts; }));
  std::optional<Geolocation::Permission> p;
  w.geo->checkPermission([&p](Geolocation::Permission v) { p = v; });
  ASSERT_TRUE(waitUntil([&] { return p.has_value(); }));
  EXPECT_EQ(*p, Geolocation::Permission::whileInUse);
}

TEST(GeoClueGeolocation, AccessDeniedIsDeniedNeverForever) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  GeoWorld w;
  ASSERT_TRUE(w.bus.ok());
  w.service->denyStart = true;
  EXPECT_EQ(w.request(), Geolocation::Permission::denied);
  EXPECT_EQ(w.prefs.getString(GeoClueGeolocation::permissionKey), "denied");
  EXPECT_FALSE(w.position().position);
}

TEST(GeoClueGeolocation, NoServiceMeansTheLocationServiceIsOff) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  GeoWorld w(/*withService=*/false);
  ASSERT_TRUE(w.bus.ok());
  std::optional<bool> on;
  w.geo->isLocationServiceEnabled([&on](bool v) { on = v; });
  ASSERT_TRUE(waitUntil([&] { return on.has_value(); }));
  EXPECT_FALSE(*on);
  EXPECT_TRUE(w.position().serviceDisabled);
}

TEST(GeoClueGeolocation, NoFixInTimeIsATimeOut) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  GeoWorld w;
  ASSERT_TRUE(w.bus.ok());
  w.service->sendFix = false;
  const auto r = w.position(400);
  EXPECT_FALSE(r.position);
  EXPECT_FALSE(r.serviceDisabled);
  EXPECT_TRUE(r.error.contains("Timeout")) << r.error.toStdString();
  // The limit may end the wait before or while its client starts. A permission
  // request after it goes through the same bus, so once it is answered every
  // call of the ended wait is made: each client started was stopped.
  EXPECT_EQ(w.request(), Geolocation::Permission::whileInUse);
  ASSERT_TRUE(waitUntil([&] { return w.service->stops == w.service->starts; }, 30000));
  EXPECT_GE(w.service->starts, 1);
}

// The service sends its first fix the moment the client starts, before this
// side can have read the Start's answer: the fix is heard all the same.
TEST(GeoClueGeolocation, AFixSentWithTheStartIsHeard) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  GeoWorld w;
  ASSERT_TRUE(w.bus.ok());
  w.service->fixBeforeStartAnswer = true;
  const auto r = w.position();
  ASSERT_TRUE(r.position) << r.error.toStdString();
  EXPECT_DOUBLE_EQ(r.position->latitude, 31.2304);
  ASSERT_TRUE(waitUntil([&] { return w.service->stops == w.service->starts; }, 30000));
  EXPECT_EQ(w.service->starts, 1);
}
