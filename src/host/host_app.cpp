#include "host/host_app.h"

#include "app/window_launch_args.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/window_messenger.h"
#include "platform/json_file_preferences_store.h"
#include "settings/settings_manager.h"
#include "utils/atomic_file.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Written by the signal handler, read by the notifier: the self-pipe trick.
int g_signalFds[2] = {-1, -1};  // NOLINT: async-signal plumbing, no app state

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(g_signalFds[0], &byte, 1);
}

// The longest the exit waits for the settings save before it ends anyway.
constexpr int kExitSaveTimeoutMs = 3000;
}  // namespace

HostApp::HostApp() = default;
HostApp::~HostApp() = default;

bool HostApp::start() {
  installSignalHandlers();
  QApplication::setQuitOnLastWindowClosed(false);  // closing goes through requestExit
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
  openHostChannels(*_mainEngine);

  // The entry point loads the settings before the first frame; the start-up then
  // runs `init`, which loads again and sets up the hotkeys.
  auto& settings = _mainEngine->get<SettingsManager>();
  settings.loadFromPrefs();

  _mainWindow = std::make_unique<QMainWindow>();
  _mainWindow->setWindowTitle(QStringLiteral("Oruvelia"));
  _mainWindow->setCentralWidget(new QLabel(QStringLiteral("Oruvelia")));
  _mainWindow->resize(1024, 768);
  _mainWindow->setMinimumSize(900, 620);
  _mainWindow->installEventFilter(this);
  _mainWindow->show();

  settings.init();
  return true;
}

void HostApp::openHostChannels(Engine& engine) {
  // "tavuri/window_control": on Linux there is no Dock, so the switch only stays
  // in the settings and the call succeeds.
  auto windowControl = std::make_unique<MethodChannel>(QStringLiteral("tavuri/window_control"));
  windowControl->setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
    if (method != QLatin1String("setDockIconVisible")) return;  // not implemented
    if (!_dockNoticeLogged) {
      _dockNoticeLogged = true;
      logLine(QStringLiteral("[Host] Linux 没有 Dock 图标，setDockIconVisible 不做任何事"));
    }
    reply(CallResult::success());
  });
  MethodChannel::link(engine.channel(windowControl->name()), *windowControl);
  _hostChannels.push_back(std::move(windowControl));

  // "window_manager": the main window's show and focus.
  auto windowManager = std::make_unique<MethodChannel>(QStringLiteral("window_manager"));
  windowManager->setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
    if (!_mainWindow) {
      reply(CallResult::failure(QStringLiteral("no main window")));
      return;
    }
    if (method == QLatin1String("show")) {
      if (_mainWindow->isMinimized()) _mainWindow->showNormal();
      _mainWindow->show();
    } else if (method == QLatin1String("focus")) {
      _mainWindow->raise();
      _mainWindow->activateWindow();
    } else {
      return;  // not implemented
    }
    reply(CallResult::success());
  });
  MethodChannel::link(engine.channel(windowManager->name()), *windowManager);
  _hostChannels.push_back(std::move(windowManager));
}

void HostApp::createWindow(const QString& launchArgs, bool hidden) {
  const WindowLaunchArgs args = WindowLaunchArgs::parse(launchArgs);
  auto engine = std::make_unique<Engine>(Engine::Options{
      .kind = Engine::kindFromName(args.type),
      .windowId = {},
      .dataDir = _mainEngine->dataDir(),
      .preferences = _preferences,
      .clock = nullptr,
      .messenger = _messenger.get(),
      .launchArgs = json::parse(launchArgs).value_or(Json::object()),
  });
  // Further windows never write the preferences store.
  engine->get<SettingsManager>().preferencesReadOnly = true;
  logLine(QStringLiteral("[Host] 新窗口 %1 (%2)%3")
              .arg(engine->windowId(), args.type, hidden ? QStringLiteral("，启动时隐藏") : QString()));
  _otherEngines.push_back(std::move(engine));
}

bool HostApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _mainWindow.get() && event->type() == QEvent::Close && !_exiting) {
    event->ignore();  // the window goes with the app, after the save
    requestExit();
    return true;
  }
  return QObject::eventFilter(watched, event);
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
  if (_mainEngine)
    _mainEngine->get<SettingsManager>().uninit(quit);
  else
    quit();
}

void HostApp::shutdown() {
  _mainWindow.reset();
  _otherEngines.clear();
  _mainEngine.reset();
  _hostChannels.clear();
  if (_preferences) _preferences->flush();
}

void HostApp::installSignalHandlers() {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0) return;
  _signalNotifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
  connect(_signalNotifier, &QSocketNotifier::activated, this, [this] {
    char byte;
    [[maybe_unused]] auto n = ::read(g_signalFds[1], &byte, 1);
    requestExit();
  });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}
