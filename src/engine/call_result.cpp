#include "engine/call_result.h"

#include <QMetaObject>

struct Reply::State {
  QPointer<QObject> context;
  CallCallback callback;
  bool answered = false;

  void deliver(CallResult result) {
    answered = true;
    if (!context || !callback) return;
    QMetaObject::invokeMethod(
        context.data(), [cb = std::move(callback), r = std::move(result)] { cb(r); }, Qt::QueuedConnection);
    callback = nullptr;
  }

  ~State() {
    if (!answered) deliver(CallResult::notImplemented(QStringLiteral("no answer")));
  }
};

Reply::Reply(QObject* callerContext, CallCallback callback) : _state(std::make_shared<State>()) {
  _state->context = callerContext;
  _state->callback = std::move(callback);
}

void Reply::operator()(CallResult result) const {
  if (_state->answered) return;  // one answer per call; later ones are ignored
  _state->deliver(std::move(result));
}

bool Reply::answered() const { return _state->answered; }
