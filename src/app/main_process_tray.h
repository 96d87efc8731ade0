#pragma once

#include "platform/tray_manager.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// The main process's status item: the menu-bar clock as its text, a click that
// shows or hides the popup almanac window (created on first use), and the menu
// (show, new event, new to-do, settings, clock settings, quit). Set up again
// always removes the previous item first, so there is never more than one.
class MainProcessTray final : public QObject {
  Q_OBJECT

 public:
  explicit MainProcessTray(Engine& engine);
  ~MainProcessTray() override;

  // Makes the desktop's status item (none when the desktop has no tray).
  std::function<std::unique_ptr<TrayItem>()> itemFactory;

  void setup();
  // The reduced item of a login launch: show and quit only, no click handling.
  void setupForLoginLaunch();
  void teardown();
  [[nodiscard]] TrayItem* item() const { return _item.get(); }
  [[nodiscard]] bool isUp() const { return _item != nullptr; }
  [[nodiscard]] const TrayMenu& menu() const { return _menu; }

  // The anchor for the popup window: the item's horizontal centre and bottom edge.
  [[nodiscard]] std::optional<QPointF> trayPosition() const;
  // The status item's click: toggles the popup window, creating it when missing.
  void onTrayIconMouseDown();
  void onTrayMenuItemClick(int id);
  // The clock text shown beside the icon at `millis`.
  [[nodiscard]] QString clockTitle(qint64 millis) const;
  // The icon of the date mode: the day of the month on a calendar leaf.
  [[nodiscard]] static QImage dateIcon(int day);

  // Brings the main window forward (de-minimised, shown, focused), hides the popup.
  void showMainWindow();

 Q_SIGNALS:
  void availabilityChanged(bool available);

 private:
  void putUp(bool full);
  void tick();
  // Sends the icon when the day or the wanted mode changed (`force`: always).
  void updateIcon(bool force);
  void after(int ms, const std::function<void()>& run);

  Engine& _engine;
  std::unique_ptr<TrayItem> _item;
  TrayMenu _menu;
  TrayMenuIds _ids;
  QTimer _clockTimer;
  bool _clickBusy = false;
};
