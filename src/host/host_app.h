#pragma once

#include <QObject>

#include <memory>

class Engine;
class WindowMessenger;
class PreferencesStore;
class QMainWindow;
class QSocketNotifier;

// The application host: owns the preferences store, the window messenger and the
// main window's engine; quits cleanly on SIGTERM/SIGINT.
class HostApp final : public QObject {
  Q_OBJECT

 public:
  HostApp();
  ~HostApp() override;

  bool start();
  // Flushes what the app still has to write; runs after the event loop ends.
  void shutdown();

 private:
  void installSignalHandlers();

  std::shared_ptr<PreferencesStore> _preferences;
  std::unique_ptr<WindowMessenger> _messenger;
  std::unique_ptr<Engine> _mainEngine;
  std::unique_ptr<QMainWindow> _mainWindow;
  QSocketNotifier* _signalNotifier = nullptr;
};
