#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>
#include <memory>

class FreedesktopNotificationCenter;

// A session bus of the test's own: dbus-daemon on a socket in a temporary
// directory, so nothing reaches the developer's desktop.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  [[nodiscard]] static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(); }
  static constexpr const char* missing = "dbus-daemon is not installed";
  [[nodiscard]] bool ok() const { return !address.isEmpty(); }
  // A named connection to the bus; closed with the bus.
  QDBusConnection connect(const QString& name);

  QTemporaryDir dir;
  QProcess daemon;
  QString address;
  QStringList connections;
};

// A desktop panel's side of the status items: the StatusNotifierWatcher, which
// notes every item registered with it.
class FakeStatusItemWatcher final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")

 public:
  QStringList registered;

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service) { registered << service; }
};

// The desktop's notification server, written for the tests: records every
// Notify and CloseNotification, and answers as the user would.
class FakeNotificationServer final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Posted {
    uint id = 0;
    uint replaces = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
  };

  // Registers on `bus` under the freedesktop name.
  explicit FakeNotificationServer(QDBusConnection bus);
  ~FakeNotificationServer() override;

  void invokeAction(uint id, const QString& key);
  void closeByUser(uint id, uint reason);
  [[nodiscard]] const Posted* last() const { return posted.isEmpty() ? nullptr : &posted.last(); }
  [[nodiscard]] QList<Posted> open() const;

  QList<Posted> posted;
  QList<uint> closed;

 public Q_SLOTS:
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
  void CloseNotification(uint id);
  QStringList GetCapabilities();
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

 private:
  QDBusConnection _bus;
  uint _next = 1;
};

// The desktop of a test: a private bus with the fake notification server on
// it, and the notification centers of the test's processes (app, host) as
// connections of their own. Tests skip themselves without dbus-daemon:
//   if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
class FakeDesktop {
 public:
  FakeDesktop();
  ~FakeDesktop();
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  [[nodiscard]] bool ok() const { return bus.ok() && server; }
  // A notification center on its own connection `name`, reading the time from `nowMillis`.
  [[nodiscard]] std::shared_ptr<FreedesktopNotificationCenter> center(const QString& name,
                                                                     std::function<qint64()> nowMillis);

  PrivateBus bus;
  std::unique_ptr<FakeNotificationServer> server;
};
