#include "platform/geoclue_geolocation.h"

#include "platform/memory_preferences_store.h"
#include "support/event_loop.h"
#include "support/notification_server.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kClientPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1");

// GeoClue2 as the tests need it: Manager.GetClient, Client.Start/Stop with the
// LocationUpdated signal, and Location objects with Latitude, Longitude and Timestamp.
class FakeGeoClue final : public QDBusVirtualObject {
 public:
  explicit FakeGeoClue(QDBusConnection bus) : _bus(std::move(bus)) {
    _bus.registerVirtualObject(QStringLiteral("/org/freedesktop/GeoClue2"), this, QDBusConnection::SubPath);
    _bus.registerService(kService);
  }
  ~FakeGeoClue() override {
    _bus.unregisterService(kService);
    _bus.unregisterObject(QStringLiteral("/org/freedesktop/GeoClue2"), QDBusConnection::UnregisterTree);
  }
  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    const QString member = m.member();
    if (member == QLatin1String("GetClient")) {
      connection.send(m.createReply(QVariant::fromValue(QDBusObjectPath(kClientPath))));
    } else if (member == QLatin1String("Set")) {
      const QString name = m.arguments().value(1).toString();
      if (name == QLatin1String("DesktopId")) desktopId = qvariant_cast<QDBusVariant>(m.arguments().value(2)).variant().toString();
      connection.send(m.createReply());
    } else if (member == QLatin1String("Start")) {
      ++starts;
      if (denyStart) {
        connection.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), "refused"));
        return true;
      }
      connection.send(m.createReply());
      if (sendFix) QTimer::singleShot(20, [this] { emitFix(); });
    } else if (member == QLatin1String("Stop")) {
      ++stops;
      connection.send(m.createReply());
    } else if (member == QLatin1String("GetAll")) {
      QDBusArgument stamp;
      stamp.beginStructure();
      stamp << quint64(timestampSeconds) << quint64(0);
      stamp.endStructure();
      QVariantMap props{{"Latitude", lat}, {"Longitude", lng}, {"Accuracy", 5000.0},
                        {"Timestamp", QVariant::fromValue(stamp)}};
      connection.send(m.createReply(QVariant::fromValue(props)));
    } else {
      return false;
    }
    return true;
  }

  void emitFix() {
    const QString old = QStringLiteral("/org/freedesktop/GeoClue2/Location/%1").arg(_fix);
    const QString next = QStringLiteral("/org/freedesktop/GeoClue2/Location/%1").arg(++_fix);
    QDBusMessage signal = QDBusMessage::createSignal(kClientPath, QStringLiteral("org.freedesktop.GeoClue2.Client"),
                                                     QStringLiteral("LocationUpdated"));
    signal << QVariant::fromValue(QDBusObjectPath(old)) << QVariant::fromValue(QDBusObjectPath(next));
    _bus.send(signal);
  }

  bool denyStart = false;
  bool sendFix = true;
  double lat = 31.2304;
  double lng = 121.4737;
  qint64 timestampSeconds = 0;
  int starts = 0;
  int stops = 0;
  QString desktopId;

 private:
  QDBusConnection _bus;
  int _fix = 0;
};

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
  Geolocation::PositionResult position(int timeoutMs = 5000) {
    std::optional<Geolocation::PositionResult> result;
    geo->waitForPosition(timeoutMs, [](const Geolocation::Position&) { return true; },
                         [&result](Geolocation::PositionResult r) { result = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 15000));
    return result.value_or(Geolocation::PositionResult{});
  }
  Geolocation::Permission request() {
    std::optional<Geolocation::Permission> p;
    geo->requestPermission([&p](Geolocation::Permission v) { p = v; });
    EXPECT_TRUE(waitUntil([&] { return p.has_value(); }, 10000));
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
  ASSERT_TRUE(waitUntil([&] { return w.service->stops == 1; }));
}
