#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class AppDelegate;
class DataDirLock;
class DesktopAppActivation;
class Engine;
class LoginItem;
class MainWindow;
class MimeAppsListRegistry;
class NotificationCenter;
class ReminderRuntime;
class SoundPlayer;
class PreferencesStore;
class QSocketNotifier;
class QWidget;
class SingleInstance;
class WidgetDataStore;
class WindowMessenger;

// The application host: one running instance, the preferences store, the
// window messenger, the main window and the further windows with their
// engines; exits cleanly on SIGTERM or SIGINT after the settings are saved.
class HostApp final : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QStringList arguments;               // without the program name
    QString socketPath;                  // empty: the user's runtime directory
    qint64 popupReleaseDelayMs = 120'000;
  };
  enum class Start { running, forwarded, failed };

  HostApp();
  ~HostApp() override;

  // Takes SIGTERM and SIGINT from now on (main calls it before the toolkit
  // starts): one that comes while the app is still starting, or that was held
  // back by whoever started the program, waits for the event loop and then
  // ends the app as a later one does.
  static void catchQuitSignals();

  [[nodiscard]] Start start(Options options);
  // Saves what the app still holds, then ends the event loop; later calls wait
  // for the first.
  void requestExit();
  // Flushes what the app still has to write; runs after the event loop ends.
  void shutdown();

  [[nodiscard]] MainWindow* mainWindow() const { return _mainWindow.get(); }
  [[nodiscard]] AppDelegate& delegate() const { return *_delegate; }
  [[nodiscard]] Engine* mainEngine() const { return _mainEngine.get(); }
  [[nodiscard]] WindowMessenger* messenger() const { return _messenger.get(); }
  [[nodiscard]] QWidget* windowOf(const Engine& engine) const;
  // The engine of a window opened after the main one; null when none has the id.
  [[nodiscard]] Engine* furtherEngine(const QString& windowId) const;

 private:
  void installSignalHandlers();
  // The app's root in a window: the one place that makes it.
  QWidget* createRootWidget(Engine& engine);
  void createWindow(const QString& launchArgs, bool hidden);
  // False when the engine's window is not one of this host's.
  bool releaseWindow(Engine& engine);

  // The window is declared last so that it goes first: its screens use their
  // engine's services until they are destroyed.
  struct FurtherWindow {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<QWidget> window;
  };

  std::unique_ptr<AppDelegate> _delegate;
  std::unique_ptr<SingleInstance> _singleInstance;
  std::unique_ptr<DataDirLock> _dataDirLock;
  std::shared_ptr<PreferencesStore> _preferences;
  std::unique_ptr<WindowMessenger> _messenger;
  std::unique_ptr<DesktopAppActivation> _activation;
  std::unique_ptr<MimeAppsListRegistry> _defaultHandlers;
  std::unique_ptr<LoginItem> _loginItem;
  std::unique_ptr<WidgetDataStore> _widgetData;
  std::shared_ptr<NotificationCenter> _notifications;
  std::unique_ptr<SoundPlayer> _notificationSound;
  std::unique_ptr<ReminderRuntime> _reminders;
  std::unique_ptr<Engine> _mainEngine;
  std::unique_ptr<MainWindow> _mainWindow;
  std::vector<FurtherWindow> _furtherWindows;
  QSocketNotifier* _signalNotifier = nullptr;
  bool _exiting = false;
};
