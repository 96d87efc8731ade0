#include "common/ui/focus_hand_over.h"

#include "common/ui/ov_widget.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

bool within(const QWidget* w, const QList<QPointer<QWidget>>& roots) {
  return std::any_of(roots.begin(), roots.end(), [w](const QPointer<QWidget>& r) { return r && (r == w || r->isAncestorOf(w)); });
}

bool sameKind(const QWidget* a, const QWidget* b) {
  return a->metaObject() == b->metaObject() && a->objectName() == b->objectName();
}

}  // namespace

void handFocusToSuccessor(QWidget* root, const QList<QWidget*>& going) {
  QWidget* focused = QApplication::focusWidget();
  if (!root || !focused || !root->isAncestorOf(focused)) return;
  QList<QPointer<QWidget>> gone;
  for (QWidget* w : going) gone << w;
  if (!within(focused, gone)) return;
  // Its place among the controls of its kind that go.
  int place = 0;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (w != focused && sameKind(w, focused) && within(w, gone)) ++place;
    else if (w == focused) break;
  const QMetaObject* kind = focused->metaObject();
  const QString name = focused->objectName();
  // Keys brought it the focus when it draws the keyboard's mark (or asked for none).
  const QVariant tracked = focused->property("ovKeyboardFocus");
  const auto* control = qobject_cast<const OvWidget*>(focused);
  const bool keyboard = control ? control->showFocusRing() : !tracked.isValid() || tracked.toBool();
  QPointer<QWidget> window = focused->window();
  QTimer::singleShot(0, root, [root, gone, place, kind, name, keyboard, window] {
    QWidget* now = QApplication::focusWidget();
    // The user moved on meanwhile: leave the focus where they put it.
    if (now && !within(now, gone) && now->window() == window) return;
    int seen = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (w->metaObject() != kind || w->objectName() != name || within(w, gone)) continue;
      if (seen++ < place) continue;
      if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
        w->setFocus(keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
      return;
    }
  });
}
