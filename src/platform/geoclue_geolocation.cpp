#include "platform/geoclue_geolocation.h"

#include "engine/preferences_store.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kClient = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kLocation = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr uint kCityAccuracy = 4;  // the coarsest level that still names a city

void callAsync(QDBusConnection& bus, const QDBusMessage& message, QObject* context,
               std::function<void(const QDBusMessage&)> done) {
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 5000), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
    watcher->deleteLater();
    done(watcher->reply());
  });
}

QDBusMessage clientPropertySet(const QString& path, const QString& name, const QVariant& value) {
  QDBusMessage m = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("Set"));
  m << kClient << name << QVariant::fromValue(QDBusVariant(value));
  return m;
}

}  // namespace

GeoClueGeolocation::GeoClueGeolocation(QDBusConnection bus, QString desktopId, PreferencesStore* preferences)
    : _bus(std::move(bus)), _desktopId(std::move(desktopId)), _preferences(preferences) {}

void GeoClueGeolocation::isLocationServiceEnabled(std::function<void(bool)> done) {
  if (!_bus.isConnected()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
    return;
  }
  QDBusMessage has = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  has << kService;
  callAsync(_bus, has, this, [this, done](const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool()) {
      done(true);
      return;
    }
    QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    callAsync(_bus, list, this, [done](const QDBusMessage& names) {
      done(names.type() == QDBusMessage::ReplyMessage && names.arguments().value(0).toStringList().contains(kService));
    });
  });
}

void GeoClueGeolocation::remember(Permission permission) {
  if (_preferences)
    _preferences->setString(QString::fromLatin1(permissionKey),
                            permission == Permission::denied ? QStringLiteral("denied") : QStringLiteral("granted"));
}

void GeoClueGeolocation::checkPermission(std::function<void(Permission)> done) {
  const QString stored =
      _preferences ? _preferences->getString(QString::fromLatin1(permissionKey)).value_or(QString()) : QString();
  const Permission p = stored == QLatin1String("granted")  ? Permission::whileInUse
                       : stored == QLatin1String("denied") ? Permission::denied
                                                           : Permission::undetermined;
  QTimer::singleShot(0, this, [done = std::move(done), p] { done(p); });
}

void GeoClueGeolocation::startClient(std::function<void(QString, QString, QString)> started,
                                     std::function<void(const QString&)> beforeStart) {
  QDBusMessage get = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/GeoClue2/Manager"),
                                                    QStringLiteral("org.freedesktop.GeoClue2.Manager"),
                                                    QStringLiteral("GetClient"));
  QPointer<GeoClueGeolocation> self(this);
  callAsync(_bus, get, this, [self, started, beforeStart](const QDBusMessage& reply) {
    if (!self) return;
    if (reply.type() != QDBusMessage::ReplyMessage) {
      started({}, reply.errorName(), reply.errorMessage());
      return;
    }
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    self->_bus.asyncCall(clientPropertySet(path, QStringLiteral("DesktopId"), self->_desktopId));
    self->_bus.asyncCall(clientPropertySet(path, QStringLiteral("RequestedAccuracyLevel"), kCityAccuracy));
    self->_bus.asyncCall(clientPropertySet(path, QStringLiteral("DistanceThreshold"), 0u));
    if (beforeStart) beforeStart(path);
    QDBusMessage start = QDBusMessage::createMethodCall(kService, path, kClient, QStringLiteral("Start"));
    callAsync(self->_bus, start, self, [path, started](const QDBusMessage& answer) {
      if (answer.type() == QDBusMessage::ReplyMessage) started(path, {}, {});
      else started(path, answer.errorName(), answer.errorMessage());
    });
  });
}

void GeoClueGeolocation::stopClient(const QString& clientPath) {
  if (clientPath.isEmpty()) return;
  _bus.asyncCall(QDBusMessage::createMethodCall(kService, clientPath, kClient, QStringLiteral("Stop")));
}

void GeoClueGeolocation::requestPermission(std::function<void(Permission)> done) {
  QPointer<GeoClueGeolocation> self(this);
  startClient([self, done](const QString& path, const QString& errorName, const QString&) {
    if (!self) return;
    self->stopClient(path);
    // Refused by the agent: denied, never "denied forever" (the user may allow it later).
    const bool refused = errorName.endsWith(QLatin1String("AccessDenied"));
    const Permission p = refused ? Permission::denied : errorName.isEmpty() ? Permission::whileInUse : Permission::undetermined;
    if (p != Permission::undetermined) self->remember(p);
    done(p);
  });
}

void GeoClueGeolocation::waitForPosition(int timeoutMs, std::function<bool(const Position&)> accept,
                                         std::function<void(PositionResult)> done) {
  struct Wait {
    QString path;
    bool finished = false;
    bool stopped = false;  // the client's Stop is sent
    QTimer timer;
  };
  auto wait = std::make_shared<Wait>();
  auto finish = std::make_shared<std::function<void(PositionResult)>>();
  QPointer<GeoClueGeolocation> self(this);
  // Stops the client once, whichever comes last: its path or the end of the wait.
  auto stop = [self, wait] {
    if (!self || wait->path.isEmpty() || wait->stopped) return;
    wait->stopped = true;
    self->stopClient(wait->path);
  };
  *finish = [self, wait, stop, done](PositionResult result) {
    if (wait->finished) return;
    wait->finished = true;
    wait->timer.stop();
    if (self) {
      self->_bus.disconnect(kService, wait->path, kClient, QStringLiteral("LocationUpdated"), self,
                            SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
      self->_pendingRead = nullptr;
      stop();
    }
    done(std::move(result));
  };
  wait->timer.setSingleShot(true);
  QObject::connect(&wait->timer, &QTimer::timeout, this, [finish] {
    (*finish)(PositionResult{.error = QStringLiteral("TimeoutException: no position within the time limit")});
  });
  wait->timer.start(timeoutMs);
  isLocationServiceEnabled([self, wait, finish, stop, accept](bool on) {
    if (!self || wait->finished) return;
    if (!on) {
      (*finish)(PositionResult{.serviceDisabled = true, .error = QStringLiteral("Location services are disabled.")});
      return;
    }
    // Reads a fix from a Location object.
    auto read = [self, wait, finish, accept](const QString& locationPath) {
      QDBusMessage all = QDBusMessage::createMethodCall(kService, locationPath, kProperties, QStringLiteral("GetAll"));
      all << kLocation;
      callAsync(self->_bus, all, self, [self, finish, accept](const QDBusMessage& reply) {
        if (!self || reply.type() != QDBusMessage::ReplyMessage) return;
        const QVariantMap props = qdbus_cast<QVariantMap>(reply.arguments().value(0));
        Position p{props.value(QStringLiteral("Latitude")).toDouble(), props.value(QStringLiteral("Longitude")).toDouble(),
                   QDateTime::currentMSecsSinceEpoch()};
        const QVariant stamp = props.value(QStringLiteral("Timestamp"));
        if (stamp.canConvert<QDBusArgument>()) {
          const QDBusArgument arg = stamp.value<QDBusArgument>();
          quint64 seconds = 0;
          quint64 micros = 0;
          arg.beginStructure();
          arg >> seconds >> micros;
          arg.endStructure();
          p.timestampMillis = qint64(seconds) * 1000 + qint64(micros) / 1000;
        }
        self->_last = p;
        if (accept(p)) (*finish)(PositionResult{.position = p});
      });
    };
    // LocationUpdated carries the old and the new Location path; one wait at a
    // time. It is listened to before the Start: the service may send the first
    // fix before this side has read the Start's answer.
    const auto listen = [self, wait, read](const QString& path) {
      wait->path = path;
      if (!self || wait->finished) return;
      self->_bus.connect(kService, path, kClient, QStringLiteral("LocationUpdated"), self,
                         SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
      self->_pendingRead = read;
    };
    self->startClient(
        [self, wait, finish, stop](const QString& path, const QString& errorName, const QString& error) {
          if (!self) return;
          wait->path = path;
          if (!errorName.isEmpty()) {
            if (errorName.endsWith(QLatin1String("AccessDenied"))) self->remember(Permission::denied);
            (*finish)(PositionResult{.serviceDisabled = errorName.endsWith(QLatin1String("ServiceUnknown")),
                                     .error = error.isEmpty() ? errorName : error});
            return;
          }
          self->remember(Permission::whileInUse);
          if (wait->finished) stop();  // ended while the client started
        },
        listen);
  });
}

void GeoClueGeolocation::onLocationUpdated(const QDBusObjectPath&, const QDBusObjectPath& newPath) {
  if (_pendingRead) _pendingRead(newPath.path());
}
