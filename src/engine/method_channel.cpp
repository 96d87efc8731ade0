#include "engine/method_channel.h"

#include <QMetaObject>

MethodChannel::MethodChannel(QString name, QObject* parent) : QObject(parent), _name(std::move(name)) {}

MethodChannel::~MethodChannel() { unlink(); }

void MethodChannel::link(MethodChannel& a, MethodChannel& b) {
  a.unlink();
  b.unlink();
  a._peer = &b;
  b._peer = &a;
}

void MethodChannel::unlink() {
  if (_peer && _peer->_peer == this) _peer->_peer = nullptr;
  _peer = nullptr;
}

void MethodChannel::invokeMethod(const QString& method, Json args, CallCallback callback) {
  Reply reply(this, std::move(callback));
  QPointer<MethodChannel> peer = _peer;
  if (!peer) {
    reply(CallResult::notImplemented(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, _name)));
    return;
  }
  QMetaObject::invokeMethod(
      peer.data(), [peer, method, args = std::move(args), reply]() mutable { peer->receive(method, std::move(args), reply); },
      Qt::QueuedConnection);
}

void MethodChannel::receive(const QString& method, Json args, Reply reply) {
  if (!_handler) {
    reply(CallResult::notImplemented(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, _name)));
    return;
  }
  _handler(method, std::move(args), reply);
}
