#include "platform/status_notifier_item.h"

#include "utils/log.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QtEndian>

// ---- Wire types -----------------------------------------------------------------------------

QDBusArgument& operator<<(QDBusArgument& arg, const SniIconPixmap& v) {
  arg.beginStructure();
  arg << v.width << v.height << v.argb;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, SniIconPixmap& v) {
  arg.beginStructure();
  arg >> v.width >> v.height >> v.argb;
  arg.endStructure();
  return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& v) {
  arg.beginStructure();
  arg << v.iconName << v.iconPixmap << v.title << v.description;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& v) {
  arg.beginStructure();
  arg >> v.iconName >> v.iconPixmap >> v.title >> v.description;
  arg.endStructure();
  return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayoutItem& v) {
  arg.beginStructure();
  arg << v.id << v.properties;
  arg.beginArray(qMetaTypeId<QDBusVariant>());
  for (const DBusMenuLayoutItem& child : v.children) arg << QDBusVariant(QVariant::fromValue(child));
  arg.endArray();
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayoutItem& v) {
  arg.beginStructure();
  arg >> v.id >> v.properties;
  arg.beginArray();
  v.children.clear();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    DBusMenuLayoutItem item;
    qvariant_cast<QDBusArgument>(child.variant()) >> item;
    v.children << item;
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemProperties& v) {
  arg.beginStructure();
  arg << v.id << v.properties;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemProperties& v) {
  arg.beginStructure();
  arg >> v.id >> v.properties;
  arg.endStructure();
  return arg;
}

namespace {

QVariantMap menuItemProperties(const TrayMenuItem& item) {
  QVariantMap p;
  if (item.type == QLatin1String("separator")) {
    p.insert(QStringLiteral("type"), QStringLiteral("separator"));
  } else {
    p.insert(QStringLiteral("label"), item.label);
  }
  p.insert(QStringLiteral("enabled"), !item.disabled && item.type != QLatin1String("separator"));
  p.insert(QStringLiteral("visible"), true);
  return p;
}

// org.kde.StatusNotifierItem on /StatusNotifierItem.
class ItemAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ windowId)
  Q_PROPERTY(QString IconName READ iconName)
  Q_PROPERTY(SniIconPixmapList IconPixmap READ iconPixmap)
  Q_PROPERTY(QString OverlayIconName READ empty)
  Q_PROPERTY(QString AttentionIconName READ empty)
  Q_PROPERTY(SniToolTip ToolTip READ toolTip)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)
  Q_PROPERTY(QString XAyatanaLabel READ label)
  Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

 public:
  explicit ItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), _item(item) {
    setAutoRelaySignals(false);
    connect(item, &StatusNotifierItem::newIcon, this, &ItemAdaptor::NewIcon);
    connect(item, &StatusNotifierItem::newToolTip, this, &ItemAdaptor::NewToolTip);
    connect(item, &StatusNotifierItem::newLabel, this, &ItemAdaptor::XAyatanaNewLabel);
  }
  [[nodiscard]] QString category() const { return QStringLiteral("ApplicationStatus"); }
  [[nodiscard]] QString id() const { return _item->id(); }
  [[nodiscard]] QString title() const { return QStringLiteral("Oruvelia"); }
  [[nodiscard]] QString status() const { return QStringLiteral("Active"); }
  [[nodiscard]] int windowId() const { return 0; }
  [[nodiscard]] QString iconName() const { return {}; }
  [[nodiscard]] QString empty() const { return {}; }
  [[nodiscard]] SniIconPixmapList iconPixmap() const { return _item->iconPixmap(); }
  [[nodiscard]] SniToolTip toolTip() const { return SniToolTip{{}, {}, _item->toolTip(), {}}; }
  [[nodiscard]] bool itemIsMenu() const { return false; }
  [[nodiscard]] QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifierItem::menuPath); }
  [[nodiscard]] QString label() const { return _item->title(); }
  [[nodiscard]] QString labelGuide() const { return _item->title(); }

 public Q_SLOTS:
  void Activate(int x, int y) { _item->activate(x, y); }
  void SecondaryActivate(int x, int y) { _item->secondaryActivate(x, y); }
  void ContextMenu(int, int) {}
  void Scroll(int, const QString&) {}

 Q_SIGNALS:
  void NewTitle();
  void NewIcon();
  void NewToolTip();
  void NewStatus(const QString& status);
  void XAyatanaNewLabel(const QString& label, const QString& guide);

 private:
  StatusNotifierItem* _item;
};

// com.canonical.dbusmenu on /MenuBar: one flat level under the root (id 0).
class MenuAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ version)
  Q_PROPERTY(QString TextDirection READ textDirection)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

 public:
  MenuAdaptor(QObject* holder, StatusNotifierItem* item) : QDBusAbstractAdaptor(holder), _item(item) {
    setAutoRelaySignals(false);
    connect(item, &StatusNotifierItem::layoutUpdated, this, &MenuAdaptor::LayoutUpdated);
  }
  [[nodiscard]] uint version() const { return 3; }
  [[nodiscard]] QString textDirection() const { return QStringLiteral("ltr"); }
  [[nodiscard]] QString status() const { return QStringLiteral("normal"); }
  [[nodiscard]] QStringList iconThemePath() const { return {}; }

 public Q_SLOTS:
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayoutItem& layout) {
    Q_UNUSED(propertyNames);
    layout = DBusMenuLayoutItem{};
    layout.id = parentId;
    if (parentId == 0) {
      layout.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
      if (recursionDepth != 0)
        for (const TrayMenuItem& item : _item->menu().items)
          layout.children << DBusMenuLayoutItem{item.id, menuItemProperties(item), {}};
    } else if (const TrayMenuItem* item = _item->menu().byId(parentId)) {
      layout.properties = menuItemProperties(*item);
    }
    return _item->menuRevision();
  }
  DBusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
    Q_UNUSED(propertyNames);
    DBusMenuItemPropertiesList out;
    for (int id : ids)
      if (const TrayMenuItem* item = _item->menu().byId(id)) out << DBusMenuItemProperties{id, menuItemProperties(*item)};
    return out;
  }
  QDBusVariant GetProperty(int id, const QString& name) {
    const TrayMenuItem* item = _item->menu().byId(id);
    return QDBusVariant(item ? menuItemProperties(*item).value(name) : QVariant());
  }
  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp) {
    Q_UNUSED(data);
    Q_UNUSED(timestamp);
    _item->menuEvent(id, eventId);
  }
  bool AboutToShow(int) { return false; }

 Q_SIGNALS:
  void LayoutUpdated(uint revision, int parent);
  void ItemsPropertiesUpdated(DBusMenuItemPropertiesList updated, QList<DBusMenuItemProperties> removed);

 private:
  StatusNotifierItem* _item;
};

SniIconPixmap toPixmap(const QImage& image, int size) {
  const QImage img = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32);
  SniIconPixmap out{img.width(), img.height(), {}};
  out.argb.resize(qsizetype(img.width()) * img.height() * 4);
  auto* dst = reinterpret_cast<quint32*>(out.argb.data());
  for (int y = 0; y < img.height(); ++y) {
    const auto* src = reinterpret_cast<const quint32*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) *dst++ = qToBigEndian(src[x]);
  }
  return out;
}

}  // namespace

// ---- The item ------------------------------------------------------------------------------

void StatusNotifierItem::registerTypes() {
  qDBusRegisterMetaType<SniIconPixmap>();
  qDBusRegisterMetaType<SniIconPixmapList>();
  qDBusRegisterMetaType<SniToolTip>();
  qDBusRegisterMetaType<DBusMenuLayoutItem>();
  qDBusRegisterMetaType<QList<DBusMenuLayoutItem>>();
  qDBusRegisterMetaType<DBusMenuItemProperties>();
  qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
}

bool StatusNotifierItem::watcherAvailable(const QDBusConnection& connection) {
  return connection.isConnected() && connection.interface() &&
         connection.interface()->isServiceRegistered(watcherService).value();
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection connection, QString id, int instance)
    : _connection(std::move(connection)), _id(std::move(id)) {
  registerTypes();
  _serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(instance);
  new ItemAdaptor(this);
  // The menu lives on its own path; its adaptor hangs off a holder object.
  auto* menuHolder = new QObject(this);
  new MenuAdaptor(menuHolder, this);
  _connection.registerObject(itemPath, this, QDBusConnection::ExportAdaptors);
  _connection.registerObject(menuPath, menuHolder, QDBusConnection::ExportAdaptors);
  _connection.registerService(_serviceName);
  _watcher = new QDBusServiceWatcher(watcherService, _connection, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            _registeredWithWatcher = false;
            if (!newOwner.isEmpty()) registerWithWatcher();
          });
  registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem() { destroy(); }

void StatusNotifierItem::registerWithWatcher() {
  if (_destroyed) return;
  QDBusMessage call = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                     watcherService, QStringLiteral("RegisterStatusNotifierItem"));
  call << _serviceName;
  _registrationPending = true;
  auto* pending = new QDBusPendingCallWatcher(_connection.asyncCall(call, 2000), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    _registrationPending = false;
    if (w->isError()) {
      logLine(QStringLiteral("[Tray] 注册状态栏图标失败: ") + w->error().message());
      return;
    }
    ++_registrations;
    _registeredWithWatcher = true;
  });
}

void StatusNotifierItem::setIcon(const QImage& icon) {
  _icon = {toPixmap(icon, 22), toPixmap(icon, 32), toPixmap(icon, 48)};
  Q_EMIT newIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
  if (_toolTip == text) return;
  _toolTip = text;
  Q_EMIT newToolTip();
}

void StatusNotifierItem::setTitle(const QString& text) {
  if (_title == text) return;
  _title = text;
  Q_EMIT newLabel(_title, _title);
}

void StatusNotifierItem::setContextMenu(const TrayMenu& menu) {
  _menu = menu;
  ++_menuRevision;
  Q_EMIT layoutUpdated(_menuRevision, 0);
}

std::optional<QRect> StatusNotifierItem::bounds() const {
  // Wayland never tells where the item is; X11 hosts pass the click point.
  if (!_lastActivation || QGuiApplication::platformName() == QLatin1String("wayland")) return std::nullopt;
  return QRect(_lastActivation->x() - 11, _lastActivation->y() - 11, 22, 22);
}

void StatusNotifierItem::activate(int x, int y) {
  if (x != 0 || y != 0) _lastActivation = QPoint(x, y);
  Q_EMIT mouseDown();
  Q_EMIT mouseUp();
}

void StatusNotifierItem::secondaryActivate(int, int) {
  Q_EMIT rightMouseDown();
  Q_EMIT rightMouseUp();
}

void StatusNotifierItem::menuEvent(int id, const QString& eventId) {
  if (eventId != QLatin1String("clicked")) return;
  const TrayMenuItem* item = _menu.byId(id);
  if (!item || item->disabled || item->type == QLatin1String("separator")) return;
  Q_EMIT menuItemClicked(id);
}

void StatusNotifierItem::destroy() {
  if (_destroyed) return;
  _destroyed = true;
  _connection.unregisterObject(menuPath);
  _connection.unregisterObject(itemPath);
  _connection.unregisterService(_serviceName);
}

#include "status_notifier_item.moc"
