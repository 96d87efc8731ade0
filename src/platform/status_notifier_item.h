#pragma once

#include "platform/tray_manager.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPoint>
#include <QVariantMap>

class QDBusServiceWatcher;

// The wire types of the StatusNotifierItem and dbusmenu interfaces.
struct SniIconPixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;  // ARGB32, network byte order
};
using SniIconPixmapList = QList<SniIconPixmap>;
struct SniToolTip {
  QString iconName;
  SniIconPixmapList iconPixmap;
  QString title;
  QString description;
};
struct DBusMenuLayoutItem {
  int id = 0;
  QVariantMap properties;
  QList<DBusMenuLayoutItem> children;
};
struct DBusMenuItemProperties {
  int id = 0;
  QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

QDBusArgument& operator<<(QDBusArgument& arg, const SniIconPixmap& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniIconPixmap& v);
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayoutItem& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayoutItem& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemProperties& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemProperties& v);

Q_DECLARE_METATYPE(SniIconPixmap)
Q_DECLARE_METATYPE(SniToolTip)
Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuItemProperties)

// The status item as a freedesktop StatusNotifierItem on a D-Bus connection, with
// its menu as com.canonical.dbusmenu. It registers with the desktop's
// StatusNotifierWatcher and again whenever the watcher's owner changes (a
// restarted panel). The text beside the icon travels as the Ayatana label, which
// GNOME's AppIndicator extension and MATE show; other hosts show the icon and the
// tool tip only.
class StatusNotifierItem final : public TrayItem {
  Q_OBJECT

 public:
  static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
  static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
  static inline const QString menuPath = QStringLiteral("/MenuBar");

  // `instance` tells the items of one process apart in the service name.
  StatusNotifierItem(QDBusConnection connection, QString id, int instance = 1);
  ~StatusNotifierItem() override;

  // Whether a watcher is there to show an item on `connection`.
  [[nodiscard]] static bool watcherAvailable(const QDBusConnection& connection);
  static void registerTypes();

  void setIcon(const QImage& icon) override;
  void setToolTip(const QString& text) override;
  void setTitle(const QString& text) override;
  void setContextMenu(const TrayMenu& menu) override;
  [[nodiscard]] std::optional<QRect> bounds() const override;
  void destroy() override;
  [[nodiscard]] QString kindName() const override { return QStringLiteral("StatusNotifierItem"); }

  [[nodiscard]] const QString& serviceName() const { return _serviceName; }
  [[nodiscard]] int registrations() const { return _registrations; }
  [[nodiscard]] bool isRegisteredWithWatcher() const { return _registeredWithWatcher; }
  // Offered to a running watcher counts as taken until the watcher answers otherwise:
  // its answer comes a turn of the event loop later than the first questions asked.
  [[nodiscard]] bool isRegistered() const override { return _registeredWithWatcher || _registrationPending; }

  // Read by the adaptors.
  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] const QString& toolTip() const { return _toolTip; }
  [[nodiscard]] const QString& title() const { return _title; }
  [[nodiscard]] const SniIconPixmapList& iconPixmap() const { return _icon; }
  [[nodiscard]] const TrayMenu& menu() const { return _menu; }
  [[nodiscard]] uint menuRevision() const { return _menuRevision; }
  // From the host.
  void activate(int x, int y);
  void secondaryActivate(int x, int y);
  void menuEvent(int id, const QString& eventId);

 Q_SIGNALS:
  // Emitted towards the bus by the adaptors.
  void newIcon();
  void newToolTip();
  void newLabel(const QString& label, const QString& guide);
  void layoutUpdated(uint revision, int parent);

 private:
  void registerWithWatcher();

  QDBusConnection _connection;
  QString _id;
  QString _serviceName;
  QString _toolTip;
  QString _title;
  SniIconPixmapList _icon;
  TrayMenu _menu;
  uint _menuRevision = 1;
  std::optional<QPoint> _lastActivation;
  QDBusServiceWatcher* _watcher = nullptr;
  int _registrations = 0;
  bool _registeredWithWatcher = false;
  bool _registrationPending = false;
  bool _destroyed = false;
};
