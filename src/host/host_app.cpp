#include "host/host_app.h"

#include "wiring/install_subsystems.h"
#include "wiring/note_install.h"
#include "wiring/popup_install.h"

#include "app/ui/my_app.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "engine/window_launch_args.h"
#include "engine/window_messenger.h"
#include "host/app_delegate.h"
#include "host/launcher/quit_signals.h"
#include "host/main_window.h"
#include "host/reminder_runtime.h"
#include "note/ui/note_editor_window_app.h"
#include "reminders/notifications/notification_manager.h"
#include "desktop/ui/almanac_popup_app.h"
#include "home_widgets/widget_manager.h"
#include "menutray/tray_manager.h"
#include "net/coro.h"
#include "engine/memory_preferences_store.h"
#include "platform/freedesktop_notification_center.h"
#include "platform/ui/qt_sound_player.h"
#include "platform/app_activation.h"
#include "platform/data_dir_lock.h"
#include "platform/default_handler_registry.h"
#include "platform/desktop_entry.h"
#include "platform/json_file_preferences_store.h"
#include "platform/login_item.h"
#include "platform/single_instance.h"
#include "platform/widget_data_store.h"
#include "settings/global_hotkeys.h"
#include "settings/settings_manager.h"
#include "utils/atomic_file.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Written by the signal handler, read by the notifier: the self-pipe trick.
int g_signalFds[2] = {-1, -1};  // NOLINT: async-signal plumbing, no app state

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(g_signalFds[0], &byte, 1);
}

// A copy of the stored preferences, for a window that must never write them:
// what it changes stays in its memory.
std::shared_ptr<PreferencesStore> readOnlyCopy(const PreferencesStore& prefs) {
  Json values = Json::object();
  for (const QString& key : prefs.keys()) {
    const std::string k = key.toStdString();
    if (const auto b = prefs.getBool(key)) values[k] = *b;
    else if (const auto i = prefs.getInt(key)) values[k] = *i;
    else if (const auto d = prefs.getDouble(key)) values[k] = *d;
    else if (const auto s = prefs.getString(key)) values[k] = s->toStdString();
    else if (const auto list = prefs.getStringList(key)) {
      Json items = Json::array();
      for (const QString& item : *list) items.push_back(item.toStdString());
      values[k] = std::move(items);
    }
  }
  return std::make_shared<MemoryPreferencesStore>(std::move(values));
}

// The longest the exit waits for the settings save before it ends anyway.
constexpr int kExitSaveTimeoutMs = 3000;
}  // namespace

HostApp::HostApp() = default;

HostApp::~HostApp() {
  _furtherWindows.clear();
  _mainWindow.reset();
  _mainEngine.reset();
}

QWidget* HostApp::createRootWidget(Engine& engine) {
  if (engine.kind() == EngineKind::almanacPopup) return new AlmanacPopupApp(engine);
  if (engine.kind() == EngineKind::noteEditor)
    return createNoteEditorWindowApp(engine, [this, &engine] {
      return releaseWindow(engine) ? QString() : QStringLiteral("the window is not among the host's windows");
    });
  auto* label = new QLabel(QStringLiteral("Oruvelia"));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

HostApp::Start HostApp::start(Options options) {
  _delegate = std::make_unique<AppDelegate>();
  // A later launch hands its files and links to the running one and ends.
  _singleInstance = std::make_unique<SingleInstance>(options.socketPath);
  const QStringList arguments = SingleInstance::resolveArguments(options.arguments, QDir::currentPath());
  switch (_singleInstance->claim(arguments)) {
    case SingleInstance::Outcome::forwarded:
      return Start::forwarded;
    case SingleInstance::Outcome::refused:
      logLine(QStringLiteral("[Host] 正在运行的实例未接收启动参数（参数过多或无响应），本次启动结束"));
      return Start::failed;
    case SingleInstance::Outcome::failed:
      logLine(QStringLiteral("[Host] single instance socket failed: ") + _singleInstance->socketPath());
      break;
    case SingleInstance::Outcome::primary:
      break;
  }
  // Whatever way this launch got here, it never opens files another instance has open.
  QString lockError;
  DataDirLock::Refusal refusal = DataDirLock::Refusal::heldByAnother;
  _dataDirLock = DataDirLock::acquire(Utils::getUserDataDir(), &lockError, &refusal);
  if (!_dataDirLock) {
    logLine(refusal == DataDirLock::Refusal::heldByAnother
                ? QStringLiteral("[Host] 数据目录已被另一个实例使用，本次启动结束: ") + lockError
                : QStringLiteral("[Host] 数据目录无法写入，本次启动结束: ") + lockError);
    return Start::failed;
  }
  installSignalHandlers();
  QApplication::setQuitOnLastWindowClosed(false);  // the app lives on in the menu bar
  _delegate->applicationWillFinishLaunching(options.arguments);

  _preferences = std::make_shared<JsonFilePreferencesStore>(JsonFilePreferencesStore::defaultPath());
  _messenger = std::make_unique<WindowMessenger>();
  _messenger->setWindowCreator([this](const QString& args, bool hidden) { createWindow(args, hidden); });
  _mainEngine = std::make_unique<Engine>(Engine::Options{
      .kind = EngineKind::main,
      .windowId = QStringLiteral("main"),
      .dataDir = Utils::getUserDataDir(),
      .preferences = _preferences,
      .clock = nullptr,
      .messenger = _messenger.get(),
      .launchArgs = Json::object(),
  });
  (void)makePrivateDirectory(_mainEngine->dataDir());

  // The entry point loads the settings before the first frame; the start-up then
  // runs `init`, which loads again and sets up the hotkeys.
  auto& settings = _mainEngine->get<SettingsManager>();
  settings.loadFromPrefs();

  _activation = std::make_unique<DesktopAppActivation>();
  _defaultHandlers = std::make_unique<MimeAppsListRegistry>();
  _loginItem = LoginItem::create();
  _widgetData = std::make_unique<WidgetDataStore>(_mainEngine->dataDir() + QStringLiteral("/widgets"));
  // One notification center for the app's notifications and the host's
  // alarms; the app plays its own sounds, the desktop's are suppressed.
  const Clock& clock = _mainEngine->clock();
  _notifications = std::make_shared<FreedesktopNotificationCenter>(QDBusConnection::sessionBus(),
                                                                   [&clock] { return clock.nowMillis(); });
  _notificationSound = std::make_unique<QtSoundPlayer>();
  _notifications->setSoundHook([this](const QString& file) {
    if (file.isEmpty() || !_notificationSound->play(file, false))
      (void)_notificationSound->play(ReminderRuntime::defaultSoundFile, false);
  });
  _mainEngine->get<NotificationManager>().setCenter(_notifications);
  _reminders = std::make_unique<ReminderRuntime>(ReminderRuntime::Options{
      .defaults = _preferences.get(),
      .center = _notifications.get(),
      .nowMillis = [&clock] { return clock.nowMillis(); },
      .player = std::make_unique<QtSoundPlayer>(),
  });
  MainWindow::Services services{
      .activation = _activation.get(),
      .defaultHandlers = _defaultHandlers.get(),
      .loginItem = _loginItem.get(),
      .widgetData = _widgetData.get(),
      .reminders = _reminders.get(),
      .removeNotifications =
          [this](const QStringList& ids) {
            _notifications->removePending(ids);
            _notifications->removeDelivered(ids);
          },
      .syncPreferences = [this] { _preferences->flush(); },
      .registerDesktopEntry =
          [] {
            QString error;
            if (!desktop_entry::ensureInstalled(desktop_entry::program(), &error) && error.isEmpty())
              error = QStringLiteral("cannot write ") + desktop_entry::userPath();
            return error;
          },
      .releaseWindow = [this](Engine& engine) { releaseWindow(engine); },
      .popupReleaseDelayMs = options.popupReleaseDelayMs,
  };
  installSubsystems(*_mainEngine);
  // The store is in this process: the widgets' long texts go to it in parts.
  _mainEngine->get<WidgetManager>().setTextStore(_widgetData.get());
  _mainWindow = std::make_unique<MainWindow>(*_mainEngine, *_delegate, std::move(services));
  _mainWindow->setWindowTitle(QStringLiteral("Oruvelia"));
  auto* app = new MyApp(*_mainEngine);
  _mainWindow->awakeFromNib(app);
  _mainWindow->resize(1024, 768);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    _mainWindow->move(screen->availableGeometry().center() - _mainWindow->rect().center());
  // After a launch as login item the window stays hidden until the user asks for it.
  if (!_delegate->isLaunchedAsLoginItem()) _mainWindow->makeKeyAndOrderFront();
  // The app's start-up sizes the window and loads the settings (`init` included).
  app->start();

  connect(_singleInstance.get(), &SingleInstance::argumentsReceived, _delegate.get(), &AppDelegate::handleForwardedArguments);
  // Files and links this launch was given are opens like any later one.
  QList<QUrl> opens;
  for (const QString& argument : arguments) {
    if (!argument.startsWith(QLatin1Char('-'))) opens << QUrl(argument);
  }
  if (!opens.isEmpty()) _delegate->handleExternalOpenUrls(opens);
  return Start::running;
}

void HostApp::createWindow(const QString& launchArgs, bool hidden) {
  const WindowLaunchArgs args = WindowLaunchArgs::parse(launchArgs);
  const EngineKind kind = Engine::kindFromName(args.type);
  // The popup reads the preferences and writes none: only the main window stores.
  auto engine = std::make_unique<Engine>(Engine::Options{
      .kind = kind,
      .windowId = {},
      .dataDir = _mainEngine->dataDir(),
      .preferences = kind == EngineKind::almanacPopup ? readOnlyCopy(*_preferences) : _preferences,
      .clock = nullptr,
      .messenger = _messenger.get(),
      .launchArgs = json::parse(launchArgs).value_or(Json::object()),
  });
  // Further windows never write the preferences store.
  engine->get<SettingsManager>().preferencesReadOnly = true;
  if (kind == EngineKind::almanacPopup) {
    // One status item in the process: the popup reaches the main window's.
    engine->get<TrayManager>().shareItemWith(_mainEngine->get<TrayManager>());
    installPopupWindow(*engine);
  }
  if (kind == EngineKind::noteEditor) installNoteEditorWindowSide(*engine);
  logLine(QStringLiteral("[Host] 新窗口 %1 (%2)%3")
              .arg(engine->windowId(), args.type, hidden ? QStringLiteral("，启动时隐藏") : QString()));
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(QStringLiteral("Oruvelia"));
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(createRootWidget(*engine));
  engine->get<OvPlainTooltips>().adopt(window.get());
  if (engine->kind() == EngineKind::almanacPopup) window->resize(360, 640);
  if (args.x && args.y) {
    window->move(int(*args.x), int(*args.y));
  } else if (engine->kind() == EngineKind::almanacPopup) {
    // Made without a place (no status item to hang from): centred on the screen.
    // A window manager might do it; a bare X server leaves the window at (0, 0).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame(QPoint(), window->size());
      frame.moveCenter(screen->availableGeometry().center());
      window->move(frame.topLeft());
    }
  }
  _mainWindow->equipFurtherWindow(*engine, window.get());
  if (!hidden) window->show();
  _furtherWindows.push_back(FurtherWindow{std::move(engine), std::move(window)});
}

bool HostApp::releaseWindow(Engine& engine) {
  auto it = std::find_if(_furtherWindows.begin(), _furtherWindows.end(),
                         [&](const FurtherWindow& w) { return w.engine.get() == &engine; });
  if (it == _furtherWindows.end()) return false;
  FurtherWindow released = std::move(*it);
  _furtherWindows.erase(it);
  released.window->hide();
  logLine(QStringLiteral("[Host] 释放窗口 %1").arg(engine.windowId()));
  // Later: the release may come from inside a call on the engine's channels.
  released.window.release()->deleteLater();
  released.engine.release()->deleteLater();
  return true;
}

QWidget* HostApp::windowOf(const Engine& engine) const {
  for (const FurtherWindow& w : _furtherWindows) {
    if (w.engine.get() == &engine) return w.window.get();
  }
  return &engine == _mainEngine.get() ? _mainWindow.get() : nullptr;
}

Engine* HostApp::furtherEngine(const QString& windowId) const {
  for (const FurtherWindow& w : _furtherWindows) {
    if (w.engine->windowId() == windowId) return w.engine.get();
  }
  return nullptr;
}

void HostApp::requestExit() {
  if (_exiting) return;
  _exiting = true;
  auto finished = std::make_shared<bool>(false);
  auto quit = [finished] {
    if (*finished) return;
    *finished = true;
    QCoreApplication::exit(0);
  };
  QTimer::singleShot(kExitSaveTimeoutMs, this, [quit, finished] {
    if (!*finished) logLine(QStringLiteral("[Host] 保存设置超时，直接退出"));
    quit();
  });
  if (_mainEngine) {
    QPointer<Engine> engine(_mainEngine.get());
    _mainEngine->get<SettingsManager>().uninit([engine, quit] {
      if (engine) engine->get<GlobalHotkeys>().unregisterAll();
      quit();
    });
  } else {
    quit();
  }
}

void HostApp::shutdown() {
  // The loop has ended: what it was still to run never will, and the flows that
  // waited on it end now, before the engines they reach go.
  net::endPendingTurns();
  _furtherWindows.clear();
  _mainWindow.reset();
  _mainEngine.reset();
  if (_widgetData) _widgetData->waitForWrites();
  if (_delegate) {
    _delegate->waitForCopies();
    _delegate->removeCachedCopies();
  }
  // applicationWillTerminate: what is not yet on disk is written now.
  if (_preferences) _preferences->flush();
}

void HostApp::catchQuitSignals() {
  if (g_signalFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0) return;
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // Held back until now by the launcher (or blocked by whoever started the
  // program, when they would never come): one that waits is taken at once.
  const sigset_t quit = quitSignals();
  pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
}

void HostApp::installSignalHandlers() {
  catchQuitSignals();  // a start that main did not make
  if (g_signalFds[1] < 0) return;
  // A signal that came earlier is in the pipe already: read at the loop's first turn.
  _signalNotifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
  connect(_signalNotifier, &QSocketNotifier::activated, this, [this] {
    char byte;
    [[maybe_unused]] auto n = ::read(g_signalFds[1], &byte, 1);
    requestExit();
  });
}
