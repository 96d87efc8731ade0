#include "engine/window_messenger.h"

#include "engine/engine.h"

#include <QMetaObject>

WindowMessenger::WindowMessenger(QObject* parent) : QObject(parent) {}

void WindowMessenger::registerWindow(Engine& engine) {
  Window& w = _windows[engine.windowId()];
  w.context = &engine;
  w.kindName = engine.kindName();
  Q_EMIT windowsChanged();
}

void WindowMessenger::unregisterWindow(const QString& windowId) {
  if (_windows.remove(windowId)) Q_EMIT windowsChanged();
}

void WindowMessenger::setHandler(const QString& windowId, Handler handler) {
  auto it = _windows.find(windowId);
  if (it != _windows.end()) it->handler = std::move(handler);
}

void WindowMessenger::send(Engine& from, const QString& toWindowId, const QString& method, Json args,
                           CallCallback callback) {
  Reply reply(&from, std::move(callback));
  auto it = _windows.constFind(toWindowId);
  if (it == _windows.constEnd() || !it->context) {
    reply(CallResult::failure(QStringLiteral("window %1 not found").arg(toWindowId)));
    return;
  }
  const QString fromId = from.windowId();
  QPointer<WindowMessenger> self = this;
  QMetaObject::invokeMethod(
      it->context.data(),
      [self, toWindowId, fromId, method, args = std::move(args), reply] {
        if (!self) return;
        auto target = self->_windows.constFind(toWindowId);
        if (target == self->_windows.constEnd() || !target->handler) {
          reply(CallResult::notImplemented(method));
          return;
        }
        target->handler(fromId, method, args, reply);
      },
      Qt::QueuedConnection);
}

QStringList WindowMessenger::windowIds() const { return _windows.keys(); }

QStringList WindowMessenger::windowIdsOfKind(const QString& kindName) const {
  QStringList ids;
  for (auto it = _windows.constBegin(); it != _windows.constEnd(); ++it)
    if (it->kindName == kindName) ids << it.key();
  return ids;
}

bool WindowMessenger::createWindow(const QString& launchArgs, bool hidden) {
  if (!_creator) return false;
  _creator(launchArgs, hidden);
  return true;
}
