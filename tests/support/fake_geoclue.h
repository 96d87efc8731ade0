#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>

inline const QString kGeoClueService = QStringLiteral("org.freedesktop.GeoClue2");
inline const QString kGeoClueClientPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1");

// GeoClue2 as the tests need it: Manager.GetClient, Client.Start/Stop with the
// LocationUpdated signal, and Location objects with Latitude, Longitude and Timestamp.
class FakeGeoClue final : public QDBusVirtualObject {
 public:
  explicit FakeGeoClue(QDBusConnection bus) : _bus(std::move(bus)) {
    _bus.registerVirtualObject(QStringLiteral("/org/freedesktop/GeoClue2"), this, QDBusConnection::SubPath);
    _bus.registerService(kGeoClueService);
  }
  ~FakeGeoClue() override {
    _bus.unregisterService(kGeoClueService);
    _bus.unregisterObject(QStringLiteral("/org/freedesktop/GeoClue2"), QDBusConnection::UnregisterTree);
  }
  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    const QString member = m.member();
    if (member == QLatin1String("GetClient")) {
      connection.send(m.createReply(QVariant::fromValue(QDBusObjectPath(kGeoClueClientPath))));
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
      // A service that has a fix at hand sends it before it answers the Start.
      if (sendFix && fixBeforeStartAnswer) emitFix();
      connection.send(m.createReply());
      // Tied to this object: a fix due after the test ended must not fire.
      if (sendFix && !fixBeforeStartAnswer) QTimer::singleShot(20, this, [this] { emitFix(); });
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
    QDBusMessage signal = QDBusMessage::createSignal(kGeoClueClientPath, QStringLiteral("org.freedesktop.GeoClue2.Client"),
                                                     QStringLiteral("LocationUpdated"));
    signal << QVariant::fromValue(QDBusObjectPath(old)) << QVariant::fromValue(QDBusObjectPath(next));
    _bus.send(signal);
  }

  bool denyStart = false;
  bool sendFix = true;
  bool fixBeforeStartAnswer = false;  // the first fix comes before the Start's answer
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

