#pragma once

#include "platform/tray_manager.h"

#include <QPointer>

class QMenu;
class QSystemTrayIcon;

// The status item where no StatusNotifierWatcher runs: Qt's own tray icon (the
// XEmbed tray), icon, tool tip and menu; the text beside the icon is not shown.
class SystemTrayIconTray final : public TrayItem {
  Q_OBJECT

 public:
  SystemTrayIconTray();
  ~SystemTrayIconTray() override;

  [[nodiscard]] static bool available();

  void setIcon(const QImage& icon) override;
  void setToolTip(const QString& text) override;
  void setTitle(const QString& text) override;
  void setContextMenu(const TrayMenu& menu) override;
  [[nodiscard]] std::optional<QRect> bounds() const override;
  void destroy() override;
  [[nodiscard]] QString kindName() const override { return QStringLiteral("QSystemTrayIcon"); }
  [[nodiscard]] bool isRegistered() const override;

 private:
  QSystemTrayIcon* _icon;
  QMenu* _menu;
};

// The status item for this desktop: a StatusNotifierItem on the session bus when
// a watcher runs there, else Qt's tray icon when a tray exists, else none.
[[nodiscard]] std::unique_ptr<TrayItem> createDesktopTrayItem();
