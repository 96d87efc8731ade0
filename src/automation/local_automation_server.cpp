#include "automation/local_automation_server.h"

#include "automation/automation_socket_path.h"
#include "automation/calendar_server_dispatcher.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QPointer>
#include <QThread>

LocalAutomationServer::LocalAutomationServer(Engine& engine) : _engine(engine) {
  connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, &LocalAutomationServer::onSettingsChanged);
}

LocalAutomationServer::~LocalAutomationServer() {
  blockSignals(true);  // nobody hears of a state change while this goes
  if (_thread) shutdownIpcIsolate();
}

bool LocalAutomationServer::_localAutomationEnabled() const {
  const auto& settings = _engine.get<SettingsManager>();
  return settings.get(Setting::enableCliTools) || settings.get(Setting::enableMcpTools);
}

QString LocalAutomationServer::socketPath() const {
  return options.socketPath.isEmpty() ? automationSocketPath() : options.socketPath;
}

void LocalAutomationServer::onSettingsChanged() {
  logLine(QStringLiteral("Settings changed, checking MCP Isolate status..."));
  if (_localAutomationEnabled())
    startIpcIsolate();
  else
    shutdownIpcIsolate();
}

void LocalAutomationServer::releaseStartupHold() {
  _heldForStartup = false;
  // From here on the server follows its switches: one that is on starts it
  // now, and with both off the start says why it skips.
  startIpcIsolate();
}

void LocalAutomationServer::startIpcIsolate() {
  if (_heldForStartup) return;  // the release starts it
  if (!_localAutomationEnabled()) {
    logLine(QStringLiteral("MCP/CLI 工具未启用，跳过启动 IPC Isolate"));
    return;
  }
  if (_thread) {
    logLine(QStringLiteral("IPC Isolate 已在运行，跳过"));
    return;
  }
  logLine(QStringLiteral("启动 IPC Isolate..."));
  const quint64 generation = ++_generation;
  CalendarServerWorker::Options workerOptions = options;
  workerOptions.socketPath = socketPath();
  QPointer<LocalAutomationServer> self(this);

  // Both callbacks run on the worker thread: they only post to this loop.
  // The worker thread is joined before this object goes, so `this` outlives the posts.
  auto forward = [this, self, generation](quint64 connection, Json method, Json params) {
    QMetaObject::invokeMethod(
        this,
        [self, generation, connection, method = std::move(method), params = std::move(params)] {
          if (!self || self->_generation != generation || !self->_worker) return;
          self->_engine.get<CalendarServerDispatcher>().dispatch(
              method, params, [self, generation, connection](Json reply) {
                // A reply for a worker that has gone meanwhile is dropped.
                if (self && self->_generation == generation && self->_worker)
                  self->_worker->postReply(connection, std::move(reply));
              });
        },
        Qt::QueuedConnection);
  };
  auto started = [this, self, generation](const QString& error) {
    QMetaObject::invokeMethod(
        this,
        [self, generation, error] {
          if (!self || self->_generation != generation || !self->_thread) return;
          if (error.isEmpty()) {
            self->setState(State::running);
            return;
          }
          // Nothing serves: say so, and let the next start try again.
          logLine(QStringLiteral("[CalendarServer] 启动失败: ") + error);
          self->shutdownIpcIsolate();
          self->setState(State::failed, error);
        },
        Qt::QueuedConnection);
  };

  _thread = std::make_unique<QThread>();
  _thread->setObjectName(QStringLiteral("CalendarServer"));
  _worker = new CalendarServerWorker(workerOptions, forward, started);
  _worker->moveToThread(_thread.get());
  _thread->start();
  setState(State::starting);
  CalendarServerWorker* worker = _worker;
  QMetaObject::invokeMethod(worker, [worker] { worker->start(); }, Qt::QueuedConnection);
}

void LocalAutomationServer::shutdownIpcIsolate() {
  logLine(QStringLiteral("关闭 IPC Isolate..."));
  if (_thread) {
    CalendarServerWorker* worker = _worker;
    // A short wait: the worker never blocks, so it answers at once.
    QMetaObject::invokeMethod(worker, [worker] { worker->stop(); }, Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
    delete _worker;
    _worker = nullptr;
    _thread.reset();
  }
  ++_generation;
  if (_state != State::off) setState(State::off);
}

void LocalAutomationServer::setState(State state, const QString& error) {
  _lastError = error;
  if (_state == state && error.isEmpty()) return;
  _state = state;
  Q_EMIT stateChanged(state);
}
