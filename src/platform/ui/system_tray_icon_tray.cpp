#include "platform/ui/system_tray_icon_tray.h"

#include "platform/status_notifier_item.h"

#include <QDBusConnection>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

SystemTrayIconTray::SystemTrayIconTray() : _icon(new QSystemTrayIcon(this)), _menu(new QMenu) {
  _icon->setContextMenu(_menu);
  connect(_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) {
      Q_EMIT mouseDown();
      Q_EMIT mouseUp();
    }
  });
  _icon->show();
}

SystemTrayIconTray::~SystemTrayIconTray() { delete _menu; }

bool SystemTrayIconTray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void SystemTrayIconTray::setIcon(const QImage& icon) { _icon->setIcon(QIcon(QPixmap::fromImage(icon))); }
void SystemTrayIconTray::setToolTip(const QString& text) { _icon->setToolTip(text); }
void SystemTrayIconTray::setTitle(const QString&) {}

void SystemTrayIconTray::setContextMenu(const TrayMenu& menu) {
  _menu->clear();
  for (const TrayMenuItem& item : menu.items) {
    if (item.type == QLatin1String("separator")) {
      _menu->addSeparator();
      continue;
    }
    QAction* action = _menu->addAction(item.label);
    action->setEnabled(!item.disabled);
    const int id = item.id;
    connect(action, &QAction::triggered, this, [this, id] { Q_EMIT menuItemClicked(id); });
  }
}

std::optional<QRect> SystemTrayIconTray::bounds() const {
  const QRect r = _icon->geometry();
  if (r.isEmpty()) return std::nullopt;
  return r;
}

void SystemTrayIconTray::destroy() { _icon->hide(); }

bool SystemTrayIconTray::isRegistered() const { return QSystemTrayIcon::isSystemTrayAvailable() && _icon->isVisible(); }

std::unique_ptr<TrayItem> createDesktopTrayItem() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (StatusNotifierItem::watcherAvailable(bus))
    return std::make_unique<StatusNotifierItem>(bus, QStringLiteral("oruvelia"));
  if (SystemTrayIconTray::available()) return std::make_unique<SystemTrayIconTray>();
  return nullptr;
}
