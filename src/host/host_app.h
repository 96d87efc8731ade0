#pragma once

#include <QObject>

#include <memory>
#include <vector>

class Engine;
class MethodChannel;
class WindowMessenger;
class PreferencesStore;
class QMainWindow;
class QSocketNotifier;

// The application host: owns the preferences store, the window messenger and the
// engines of the windows; answers the app's channels; exits cleanly on closing
// the main window, SIGTERM or SIGINT, after the settings are saved.
class HostApp final : public QObject {
  Q_OBJECT

 public:
  HostApp();
  ~HostApp() override;

  bool start();
  // Saves what the app still holds, then ends the event loop; later calls wait
  // for the first.
  void requestExit();
  // Flushes what the app still has to write; runs after the event loop ends.
  void shutdown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void installSignalHandlers();
  void openHostChannels(Engine& engine);
  void createWindow(const QString& launchArgs, bool hidden);

  std::shared_ptr<PreferencesStore> _preferences;
  std::unique_ptr<WindowMessenger> _messenger;
  std::unique_ptr<Engine> _mainEngine;
  std::vector<std::unique_ptr<Engine>> _otherEngines;
  std::unique_ptr<QMainWindow> _mainWindow;
  std::vector<std::unique_ptr<MethodChannel>> _hostChannels;
  QSocketNotifier* _signalNotifier = nullptr;
  bool _exiting = false;
  bool _dockNoticeLogged = false;
};
