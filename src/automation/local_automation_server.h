#pragma once

#include "automation/calendar_server_worker.h"

#include <QObject>
#include <QString>

#include <memory>

class Engine;
class QThread;

// The main window's automation server: serves the socket on a worker thread
// while one of the automation switches (`enableCliTools`, `enableMcpTools`) is
// on, and hands each request to the dispatcher on this loop. The engine's
// service; it follows every settings change once it exists.
class LocalAutomationServer final : public QObject {
  Q_OBJECT

 public:
  enum class State { off, starting, running, failed };

  explicit LocalAutomationServer(Engine& engine);
  ~LocalAutomationServer() override;

  // The socket and its limits; an empty path means automationSocketPath().
  // Read at each start (tests shorten the time-out).
  CalendarServerWorker::Options options;

  [[nodiscard]] bool _localAutomationEnabled() const;
  // Starts serving when automation is on and nothing runs or starts.
  void startIpcIsolate();
  // While the app's start-up loads the stores, a start waits: a write served
  // before the load would be replaced by what the load reads. The release
  // starts the server when its switch is on.
  void holdForStartup() { _heldForStartup = true; }
  void releaseStartupHold();
  // Stops serving: open connections close, awaited replies fail.
  void shutdownIpcIsolate();

  // Running only while the socket is bound and served; failed after a start
  // that could not bind (lastError says why) until the next start.
  [[nodiscard]] State state() const { return _state; }
  [[nodiscard]] const QString& lastError() const { return _lastError; }
  [[nodiscard]] QString socketPath() const;

 Q_SIGNALS:
  void stateChanged(LocalAutomationServer::State state);

 private:
  void onSettingsChanged();
  void setState(State state, const QString& error = {});

  Engine& _engine;
  State _state = State::off;
  QString _lastError;
  std::unique_ptr<QThread> _thread;
  CalendarServerWorker* _worker = nullptr;
  bool _heldForStartup = false;
  quint64 _generation = 0;  // of the running worker; replies of older ones are dropped
};
