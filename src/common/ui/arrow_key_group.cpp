#include "common/ui/arrow_key_group.h"

#include <QKeyEvent>

ArrowKeyGroup::ArrowKeyGroup(QObject* owner, const QList<QWidget*>& members, int columns)
    : QObject(owner), _columns(std::max(1, columns)) {
  setObjectName(QStringLiteral("arrow_key_group"));
  for (QWidget* w : members) {
    _members << w;
    w->installEventFilter(this);
  }
}

bool ArrowKeyGroup::takes(int index) const {
  const QWidget* w = _members.value(index);
  return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// Moves the focus `step` controls on from `index`, past those that cannot take it.
bool ArrowKeyGroup::moveFrom(int index, int step) {
  for (int i = index + step; i >= 0 && i < _members.size(); i += step)
    if (takes(i)) {
      _members[i]->setFocus(Qt::TabFocusReason);
      return true;
    }
  return false;
}

bool ArrowKeyGroup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const int at = int(_members.indexOf(qobject_cast<QWidget*>(watched)));
  if (at < 0) return false;
  const bool rtl = _members[at]->layoutDirection() == Qt::RightToLeft;
  const int lines = _columns > 1 ? _columns : 1;
  switch (key->key()) {
    case Qt::Key_Left: moveFrom(at, rtl ? 1 : -1); return true;
    case Qt::Key_Right: moveFrom(at, rtl ? -1 : 1); return true;
    case Qt::Key_Up: moveFrom(at, -lines); return true;
    case Qt::Key_Down: moveFrom(at, lines); return true;
    case Qt::Key_Home: moveFrom(-1, 1); return true;
    case Qt::Key_End: moveFrom(int(_members.size()), -1); return true;
    default: return false;
  }
}
