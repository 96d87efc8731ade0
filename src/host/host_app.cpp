#include "host/host_app.h"

#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "platform/json_file_preferences_store.h"
#include "utils/utils_app.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QSocketNotifier>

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
}  // namespace

HostApp::HostApp() = default;
HostApp::~HostApp() = default;

bool HostApp::start() {
  installSignalHandlers();
  _preferences = std::make_shared<JsonFilePreferencesStore>(JsonFilePreferencesStore::defaultPath());
  _messenger = std::make_unique<WindowMessenger>();
  _mainEngine = std::make_unique<Engine>(Engine::Options{
      .kind = EngineKind::main,
      .windowId = QStringLiteral("main"),
      .dataDir = Utils::getUserDataDir(),
      .preferences = _preferences,
      .clock = nullptr,
      .messenger = _messenger.get(),
      .launchArgs = Json::object(),
  });

  _mainWindow = std::make_unique<QMainWindow>();
  _mainWindow->setWindowTitle(QStringLiteral("Oruvelia"));
  _mainWindow->setCentralWidget(new QLabel(QStringLiteral("Oruvelia")));
  _mainWindow->resize(1100, 760);
  _mainWindow->show();
  return true;
}

void HostApp::shutdown() {
  _mainWindow.reset();
  _mainEngine.reset();
  if (_preferences) _preferences->flush();
}

void HostApp::installSignalHandlers() {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0) return;
  _signalNotifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
  connect(_signalNotifier, &QSocketNotifier::activated, this, [this] {
    char byte;
    [[maybe_unused]] auto n = ::read(g_signalFds[1], &byte, 1);
    QApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}
