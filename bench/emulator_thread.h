#pragma once

#include "support/maker_services/maker_services.h"
#include "support/maker_services/sync.h"

#include <QObject>
#include <QThread>

#include <functional>

// Runs `work` on `thread` and waits for it.
inline void runOnEmulatorThread(QThread& thread, const std::function<void()>& work) {
  QObject context;
  context.moveToThread(&thread);
  QMetaObject::invokeMethod(&context, work, Qt::BlockingQueuedConnection);
}

// The emulator on a thread of its own, as a server is another process: its
// writing and encrypting of a large answer is not the client's stall.
class EmulatorThread final {
 public:
  explicit EmulatorThread(std::function<void(MakerServices&)> routes) {
    _thread.start();
    runOnEmulatorThread(_thread, [&] {
      _emulator = new MakerServices;
      routes(*_emulator);
      _origin = _emulator->origin();
    });
  }
  ~EmulatorThread() {
    runOnEmulatorThread(_thread, [this] { delete _emulator; });
    _thread.quit();
    _thread.wait();
  }
  [[nodiscard]] const QString& origin() const { return _origin; }
  [[nodiscard]] int connectionCount() {
    int count = 0;
    runOnEmulatorThread(_thread, [&] { count = _emulator->connectionCount(); });
    return count;
  }

 private:
  QThread _thread;
  MakerServices* _emulator = nullptr;
  QString _origin;
};

// The emulator's sync service the same way; `use` reaches it (to seed rows)
// on its thread.
class SyncEmulatorThread final {
 public:
  SyncEmulatorThread() {
    _thread.start();
    runOnEmulatorThread(_thread, [this] {
      _server = new SyncServiceEmulator;
      _origin = _server->baseUrl();
    });
  }
  ~SyncEmulatorThread() {
    runOnEmulatorThread(_thread, [this] { delete _server; });
    _thread.quit();
    _thread.wait();
  }
  SyncEmulatorThread(const SyncEmulatorThread&) = delete;
  SyncEmulatorThread& operator=(const SyncEmulatorThread&) = delete;
  [[nodiscard]] const QString& origin() const { return _origin; }
  void use(const std::function<void(SyncServiceEmulator&)>& work) {
    runOnEmulatorThread(_thread, [&] { work(*_server); });
  }

 private:
  QThread _thread;
  SyncServiceEmulator* _server = nullptr;
  QString _origin;
};
