#pragma once

#include "app/ui/home_page.h"
#include "app/ui/splash_screen.h"
#include "common/ui/common_dialog.h"

#include <QPointer>
#include <QWidget>

class ContinuousReminderOverlay;
class Engine;
class QLabel;
class QStackedLayout;
class RootAppState;
class WidgetWindowControl;
class QScrollArea;

// The root view of the main window: the splash while the start-up runs, the
// consent dialog over it until the policies are accepted, then the home page
// (a 260 ms cross-fade). It handles the window's close (hide while the status
// item is there, else quit) and the app-wide shortcuts of the menu.
//
// The host makes it the main window's central widget and calls `start()`.
class MyApp final : public QWidget {
  Q_OBJECT

 public:
  explicit MyApp(Engine& engine, QWidget* parent = nullptr);
  ~MyApp() override;

  // Shows the window (unless this is a login launch), then starts the start-up.
  void start();

  [[nodiscard]] RootAppState& state() const;
  [[nodiscard]] AppSplashWrapper* splash() const { return _splash; }
  [[nodiscard]] HomePage* homePage() const { return _home; }
  [[nodiscard]] OvModalDialog* consentDialog() const { return _consent; }
  // Whether closing the window hides it (a status item stays) instead of quitting.
  [[nodiscard]] bool closeHides() const;
  // Whether some tray shows the app's item (set by the tray layer).
  void setTrayAvailable(bool available) { _trayAvailable = available; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showConsentIfNeeded();
  // Builds the home page behind the splash once the start-up is done, and draws
  // it once off screen, so that the hand-over only swaps it in.
  void prepareHomePage();
  void showHomePage();
  void installMenuShortcuts();
  // Tells the user of a data problem the stores raised (a change not saved, a
  // file not readable) in a dialog that stays until the user closes it with
  // "知道了"; one arriving while another shows joins it.
  void showDataAlert(const QString& message);

  Engine& _engine;
  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  QStackedLayout* _stack;
  QPointer<AppSplashWrapper> _splash;
  QPointer<HomePage> _home;
  QPointer<HomePage> _preparedHome;
  QPointer<ContinuousReminderOverlay> _alarm;
  QPointer<OvModalDialog> _consent;
  QPointer<OvModalDialog> _dataAlert;
  QPointer<QLabel> _dataAlertText;
  WidgetWindowControl* _windowControl = nullptr;
  bool _consentScheduled = false;
  bool _trayAvailable = false;
};
