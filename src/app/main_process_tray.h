#pragma once

#include "menutray/tray_manager.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// The main process's status item: the menu-bar clock as its text, a click that
// shows or hides the popup almanac window (created on first use), and the menu
// (show, new event, new to-do, settings, clock settings, quit). Set up again
// always removes the previous item first, so there is never more than one.
class MainProcessTray final : public QObject, public TrayListener {
  Q_OBJECT

 public:
  explicit MainProcessTray(Engine& engine);
  ~MainProcessTray() override;

  void setup();
  // The reduced item of a login launch: show and quit only, no click handling.
  void setupForLoginLaunch();
  void teardown();
  [[nodiscard]] TrayItem* item() const;
  [[nodiscard]] bool isUp() const { return item() != nullptr; }
  // The item is up and the desktop shows it.
  [[nodiscard]] bool isRegistered() const { return isUp() && item()->isRegistered(); }
  [[nodiscard]] const TrayMenu& menu() const { return _menu; }

  // The anchor for the popup window: the item's horizontal centre and bottom edge.
  [[nodiscard]] std::optional<QPointF> trayPosition() const;
  // The status item's click: toggles the popup window, creating it when missing.
  void onTrayIconMouseDown() override;
  void onTrayMenuItemClick(const TrayMenuItem& item) override;
  // Opens the popup almanac window when hidden, hides it when shown (the
  // status item's click and the popup-calendar hotkey). A failure is logged
  // after `failurePrefix`.
  void togglePopup(const QString& failurePrefix = QStringLiteral("ensurePopupProcess error: "));

  // Brings the main window forward (de-minimised, shown, focused), hides the popup.
  // With `propagateFailure`, a window still hidden or minimised afterwards is
  // answered as an error (and the popup stays); else the answer is empty.
  QString showMainWindow(bool propagateFailure = false);

 Q_SIGNALS:
  void availabilityChanged(bool available);

 private:
  void putUp(bool full);
  void after(int ms, const std::function<void()>& run);

  Engine& _engine;
  TrayMenu _menu;
  TrayMenuIds _ids;
  bool _clickBusy = false;
  bool _full = false;
};
