#pragma once

#include "support/maker_services/maker_services.h"

#include <QObject>
#include <QThread>

#include <functional>

// The emulator on a thread of its own, as a server is another process: its
// writing and encrypting of a large answer is not the client's stall.
class EmulatorThread final {
 public:
  explicit EmulatorThread(std::function<void(MakerServices&)> routes) {
    _thread.start();
    QObject context;
    context.moveToThread(&_thread);
    QMetaObject::invokeMethod(&context, [&] {
      _emulator = new MakerServices;
      routes(*_emulator);
      _origin = _emulator->origin();
    }, Qt::BlockingQueuedConnection);
  }
  ~EmulatorThread() {
    QObject context;
    context.moveToThread(&_thread);
    QMetaObject::invokeMethod(&context, [this] { delete _emulator; }, Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
  }
  [[nodiscard]] const QString& origin() const { return _origin; }
  [[nodiscard]] int connectionCount() {
    int count = 0;
    QObject context;
    context.moveToThread(&_thread);
    QMetaObject::invokeMethod(&context, [&] { count = _emulator->connectionCount(); }, Qt::BlockingQueuedConnection);
    return count;
  }

 private:
  QThread _thread;
  MakerServices* _emulator = nullptr;
  QString _origin;
};

