#include "todo/ui/todo_drag_controller.h"

#include <QLabel>
#include <QWidget>

TodoDragController::~TodoDragController() { delete _preview.data(); }

void TodoDragController::start(QWidget* source, TodoDragPayload payload, const QPixmap& preview, QPoint grab,
                               QPoint globalPos) {
  cancel();
  _window = source->window();
  _payload = std::move(payload);
  _grab = grab;
  auto* label = new QLabel(_window);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setPixmap(preview);
  label->resize(preview.deviceIndependentSize().toSize());
  label->show();
  label->raise();
  _preview = label;
  move(globalPos);
}

QWidget* TodoDragController::preview() const { return _preview; }

QWidget* TodoDragController::targetAt(QPoint globalPos) const {
  if (!_window || !_payload) return nullptr;
  QWidget* w = _window->childAt(_window->mapFromGlobal(globalPos));
  for (; w; w = w->parentWidget()) {
    if (w == _preview) continue;
    auto* target = dynamic_cast<TodoDropTarget*>(w);
    if (target && target->acceptsDrag(*_payload, w->mapFromGlobal(globalPos))) return w;
  }
  return nullptr;
}

void TodoDragController::move(QPoint globalPos) {
  if (!_payload) return;
  if (_preview && _window) _preview->move(_window->mapFromGlobal(globalPos) - _grab);
  QWidget* target = targetAt(globalPos);
  setHover(target);
  if (target) dynamic_cast<TodoDropTarget*>(target)->dragMove(*_payload, target->mapFromGlobal(globalPos));
}

bool TodoDragController::finish(QPoint globalPos) {
  if (!_payload) return false;
  QWidget* target = targetAt(globalPos);
  const TodoDragPayload payload = *_payload;
  setHover(nullptr);
  cancel();
  if (target) dynamic_cast<TodoDropTarget*>(target)->dropped(payload, target->mapFromGlobal(globalPos));
  return target != nullptr;
}

void TodoDragController::cancel() {
  setHover(nullptr);
  delete _preview.data();
  const bool was = _payload.has_value();
  _payload.reset();
  if (was) Q_EMIT ended();
}

void TodoDragController::setHover(QWidget* target) {
  if (_hover == target) return;
  if (_hover) dynamic_cast<TodoDropTarget*>(_hover.data())->dragLeave();
  _hover = target;
}
