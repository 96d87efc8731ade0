#pragma once

#include "utils/json.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppActivation;
class AppDelegate;
class DefaultHandlerRegistry;
class Engine;
class IcsFileDropView;
class LoginItem;
class MethodChannel;
class PopupWindowController;
class ReminderRuntime;
class WidgetDataStore;

// The main window: the host's view of the main engine, the channels the main
// engine reaches the host by, and the state the host's parts share (whether
// the window is open, whether the app wants a task-bar entry, the popup).
class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // What the window needs of the desktop; tests hand in fakes.
  struct Services {
    AppActivation* activation = nullptr;
    DefaultHandlerRegistry* defaultHandlers = nullptr;
    LoginItem* loginItem = nullptr;
    WidgetDataStore* widgetData = nullptr;
    // The continuous-reminder runtime; serves "tavuri/reminder".
    ReminderRuntime* reminders = nullptr;
    // Removes pending, then delivered notifications with these ids.
    std::function<void(const QStringList& ids)> removeNotifications;
    // Writes the preferences store to disk now.
    std::function<void()> syncPreferences;
    // Registers the app's desktop entry before it becomes a default handler;
    // answers an error text, empty on success.
    std::function<QString()> registerDesktopEntry;
    // Shuts a further window's engine down and closes its window.
    std::function<void(Engine& engine)> releaseWindow;
    qint64 popupReleaseDelayMs = 120'000;
  };

  MainWindow(Engine& mainEngine, AppDelegate& delegate, Services services);
  ~MainWindow() override;

  // Builds the window around `content` (the main engine's root) and opens the
  // main engine's channels; once.
  void awakeFromNib(QWidget* content);
  // Gives a window opened after the main one its "home_widget" and popup channels.
  void equipFurtherWindow(Engine& engine, QWidget* window);

  // Ordering. `orderFront` is a plain request to come forward, which the
  // window ignores while the popup shows; `makeKeyAndOrderFront` is explicit.
  void orderFront();
  void makeKeyAndOrderFront();
  void orderOut();
  // The app's reopen and the external opens bring the window back.
  void reopen();
  void showForExternalOpen();

  // Links of the app's scheme: sent to the app once it listens, queued before.
  void queueOrDispatchWidgetOpenUrl(const QString& link);
  void flushPendingWidgetOpenUrls();

  // Drops and opens of .ics files reach the app delegate through here.
  bool acceptIcsFileDrop(const QList<QUrl>& urls);

  [[nodiscard]] Engine& mainEngine() { return _mainEngine; }
  [[nodiscard]] PopupWindowController& popup() { return *_popup; }
  [[nodiscard]] const Services& services() const { return _services; }

  // Set by the reminder runtime: whether a continuous reminder rings, and
  // bringing its alarm forward; hiding and closing are refused meanwhile.
  std::function<bool()> reminderIsRinging;
  std::function<void()> presentDesktopReminder;

  // Shared state of the host.
  bool showDockIcon = true;
  bool mainWindowIsOpen = false;
  bool hasPresentedMainWindow = false;
  bool widgetOpenChannelReady = false;
  QPointer<MethodChannel> widgetOpenChannel;
  QPointer<MethodChannel> icsFileImportChannel;
  std::optional<QString> homeWidgetGroupId;
  std::vector<QPointer<MethodChannel>> homeWidgetChannels;
  std::vector<QPointer<MethodChannel>> popupHomeWidgetChannels;
  // Detaches the "home_widget" channel of one further window's engine.
  void detachHomeWidgetChannel(Engine& engine);

 Q_SIGNALS:
  void mainWindowIsOpenChanged(bool open);
  // "updateWidget": a kind to reload, empty for all.
  void widgetReloadRequested(const QString& kind);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  MethodChannel& openChannel(Engine& engine, const QString& name);
  void openMainChannels();
  void registerHomeWidgetChannel(Engine& engine);
  void setOpen(bool open);
  bool deferOrderOutUntilLeavingFullScreenIfNeeded();
  void decideDockIconAtStart();
  void setDockIconVisible(bool visible);
  [[nodiscard]] bool isCurrentAppDefaultIcsHandler() const;
  [[nodiscard]] bool setCurrentAppAsDefaultIcsHandler();

  Engine& _mainEngine;
  AppDelegate& _delegate;
  Services _services;
  std::unique_ptr<PopupWindowController> _popup;
  IcsFileDropView* _dropView = nullptr;
  std::vector<std::unique_ptr<MethodChannel>> _channels;  // host ends, for the life of the process
  bool _isInExplicitShow = false;
  bool _pendingOrderOutAfterFullScreenExit = false;
  bool _isFinishingDeferredOrderOut = false;
  bool _awake = false;
};
