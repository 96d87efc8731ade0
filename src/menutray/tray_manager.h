#pragma once

#include "platform/tray_manager.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class TrayManager;

// Told of the status item's clicks and menu choices.
class TrayListener {
 public:
  virtual ~TrayListener() = default;
  virtual void onTrayIconMouseDown() {}
  virtual void onTrayIconMouseUp() {}
  virtual void onTrayIconRightMouseDown() {}
  virtual void onTrayIconRightMouseUp() {}
  virtual void onTrayMenuItemClick(const TrayMenuItem& item) { Q_UNUSED(item); }
};

// The one status item of the process, shared by the window engines' managers:
// the engine that put it up drives it.
struct TrayItemSlot {
  std::function<std::unique_ptr<TrayItem>()> factory;  // none: the desktop has no tray
  std::unique_ptr<TrayItem> item;
  QPointer<TrayManager> owner;
};

// A window engine's way to the status item: its icon (the logo or today's
// day), its clock text with font and style, tool tip and menu, its bounds, and
// its clicks, which go to the registered listeners. Each engine has one; they
// share one item (`shareItemWith`). The first icon call puts the item up and
// makes this engine its owner; while another engine owns it, this engine's
// calls change nothing and are logged.
class TrayManager final : public QObject {
  Q_OBJECT

 public:
  explicit TrayManager(Engine& engine);
  ~TrayManager() override;

  // Makes the desktop's item when one is put up.
  void setItemFactory(std::function<std::unique_ptr<TrayItem>()> factory);
  // Uses `other`'s item from now on (the popup engine uses the main engine's).
  void shareItemWith(TrayManager& other);

  // Each answers false when nothing was changed (no item, or another engine's).
  bool setTitle(const QString& title);
  bool setTitleFont(const QString& weight, double size);
  bool setTitleStyle(const QString& alignment, std::optional<quint32> argb, double lineSpacing);
  // The logo; puts the item up when it is not.
  bool setIcon();
  // Today's day (clamped to 1..31) on a calendar leaf; puts the item up when it is not.
  bool setDateIcon(int day);
  bool setToolTip();
  // Keeps the menu for resolving clicked ids, then shows it.
  bool setContextMenu(const TrayMenu& menu);
  // Desktop trays open the menu themselves on a right click.
  bool popUpContextMenu() { return ownsItem(); }
  [[nodiscard]] std::optional<QRectF> getBounds() const;
  // Takes the item away (only the owner's).
  void destroy();

  void addListener(TrayListener* listener);
  void removeListener(TrayListener* listener);

  [[nodiscard]] bool ownsItem() const { return _slot->item && _slot->owner == this; }
  [[nodiscard]] TrayItem* item() const { return ownsItem() ? _slot->item.get() : nullptr; }
  [[nodiscard]] const std::optional<TrayMenu>& menu() const { return _menu; }
  // The date icon as drawn for `day`.
  [[nodiscard]] static QImage dateIcon(int day);
  [[nodiscard]] static QImage logoIcon();

 private:
  // The owned item, put up first when `putUp` and nothing is up.
  TrayItem* target(const char* operation, bool putUp);
  void connectItem(TrayItem& item);
  template <class F>
  void notify(F f);

  Engine& _engine;
  std::shared_ptr<TrayItemSlot> _slot;
  QList<TrayListener*> _listeners;
  std::optional<TrayMenu> _menu;
  bool _loggedForeign = false;
};
