#include "support/notification_server.h"

#include "platform/freedesktop_notification_center.h"

#include <QDBusConnectionInterface>

PrivateBus::PrivateBus() {
  const QString config = dir.path() + "/bus.conf";
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                            "<busconfig><type>session</type><listen>unix:path=%1/bus</listen>"
                            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                 .arg(dir.path())
                 .toUtf8());
  file.close();
  daemon.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address=1"});
  if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) return;
  address = QString::fromUtf8(daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
  for (const QString& name : std::as_const(connections)) QDBusConnection::disconnectFromBus(name);
  daemon.terminate();
  daemon.waitForFinished(3000);
}

QDBusConnection PrivateBus::connect(const QString& name) {
  connections << name;
  return QDBusConnection::connectToBus(address, name);
}

FakeNotificationServer::FakeNotificationServer(QDBusConnection bus) : _bus(std::move(bus)) {
  _bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots);
  _bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationServer::~FakeNotificationServer() {
  _bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  _bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

uint FakeNotificationServer::Notify(const QString&, uint replacesId, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap& hints,
                                    int expireTimeout) {
  const uint id = replacesId ? replacesId : _next++;
  posted << Posted{id, replacesId, summary, body, actions, hints, expireTimeout};
  return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
  closed << id;
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                   QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("NotificationClosed"));
  signal << id << uint(3);
  _bus.send(signal);
}

QStringList FakeNotificationServer::GetCapabilities() {
  return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("persistence")};
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
  vendor = QStringLiteral("tests");
  version = QStringLiteral("1");
  specVersion = QStringLiteral("1.2");
  return QStringLiteral("fake-notifications");
}

void FakeNotificationServer::invokeAction(uint id, const QString& key) {
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                   QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("ActionInvoked"));
  signal << id << key;
  _bus.send(signal);
}

void FakeNotificationServer::closeByUser(uint id, uint reason) {
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                   QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("NotificationClosed"));
  signal << id << reason;
  _bus.send(signal);
}

QList<FakeNotificationServer::Posted> FakeNotificationServer::open() const {
  QList<Posted> out;
  for (const Posted& p : posted) {
    if (closed.contains(p.id)) continue;
    out.removeIf([&](const Posted& q) { return q.id == p.id; });
    out << p;
  }
  return out;
}

FakeDesktop::FakeDesktop() {
  if (bus.ok()) server = std::make_unique<FakeNotificationServer>(bus.connect(QStringLiteral("desktop")));
}

FakeDesktop::~FakeDesktop() { server.reset(); }

std::shared_ptr<FreedesktopNotificationCenter> FakeDesktop::center(const QString& name,
                                                                  std::function<qint64()> nowMillis) {
  return std::make_shared<FreedesktopNotificationCenter>(bus.connect(name), std::move(nowMillis));
}
