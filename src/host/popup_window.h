#pragma once

#include "utils/json.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class Engine;
class MainWindow;
class MethodChannel;
class QWidget;

// The popup almanac window: which further window is the popup, its look, its
// hiding when the user turns elsewhere (unless pinned), and the release of
// its engine a while after it hid. Serves "tavuri/popup_window_control".
class PopupWindowController final : public QObject {
  Q_OBJECT

 public:
  PopupWindowController(MainWindow& mainWindow, qint64 releaseDelayMs);
  ~PopupWindowController() override;

  // Serves "tavuri/popup_window_control" of a further window on `channel`.
  void serve(Engine& engine, QWidget* window, MethodChannel& channel);

  void hidePopup();
  void destroyPopup();
  // Whether the bound popup exists and is visible.
  [[nodiscard]] bool isPopupVisible() const;

  [[nodiscard]] bool popupIsShowing() const { return _popupIsShowing; }
  [[nodiscard]] bool isMonitoring() const { return _monitoring; }
  [[nodiscard]] bool releasePending() const { return _releaseTimer.isActive(); }
  [[nodiscard]] qint64 releaseDelayMs() const { return _releaseTimer.interval(); }
  [[nodiscard]] QWidget* popupWindow() const;
  [[nodiscard]] Engine* popupEngine() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show(Engine& engine, QWidget* window, MethodChannel& channel);
  void style(QWidget* window);
  void windowDidBecomeKey();
  void windowDidResignKey();
  void startMonitoring();
  void stopMonitoring() { _monitoring = false; }
  [[nodiscard]] static double visibleHeight(QWidget* window);
  [[nodiscard]] static Json visibleFrame(QWidget* window);

  MainWindow& _mainWindow;
  QPointer<QWidget> _popupWindow;
  QPointer<Engine> _popupController;
  QPointer<MethodChannel> _popupControlChannel;
  QTimer _releaseTimer;
  bool _popupIsShowing = false;
  // Hides the popup when another window takes the keyboard: the desktop does
  // not tell an app about clicks in other apps.
  bool _monitoring = false;
};
