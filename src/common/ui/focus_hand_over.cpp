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

// Built and taken away again in the same turn (a page built twice over): not a successor.
constexpr const char* kGoing = "ovFocusSuccessorGoing";

bool isGoing(const QWidget* w, const QWidget* root) {
  for (; w && w != root; w = w->parentWidget())
    if (w->property(kGoing).toBool()) return true;
  return false;
}

bool sameKind(const QWidget* a, const QWidget* b) {
  return a->metaObject() == b->metaObject() && a->objectName() == b->objectName();
}

struct Successor {
  QList<QPointer<QWidget>> gone;
  int place = 0;
  const QMetaObject* kind = nullptr;
  QString name;
  bool keyboard = false;
  QPointer<QWidget> window;
};

// On a later turn: a page shows what it built on the turns after it built it, so
// the new control is waited for a few turns.
void passFocus(QWidget* root, Successor s, int turn) {
  QTimer::singleShot(0, root, [root, s, turn] {
    QWidget* now = QApplication::focusWidget();
    // The user moved on meanwhile: leave the focus where they put it.
    if (now && !within(now, s.gone) && now->window() == s.window) return;
    int seen = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (w->metaObject() != s.kind || w->objectName() != s.name || within(w, s.gone) || isGoing(w, root)) continue;
      if (seen++ < s.place) continue;
      if (!w->isVisible() && turn < 5) return passFocus(root, s, turn + 1);
      if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
        w->setFocus(s.keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
      return;
    }
  });
}

void focusFirstStop(QPointer<QWidget> view, Qt::FocusReason reason, int turn) {
  QTimer::singleShot(0, view, [view, reason, turn] {
    if (!view) return;
    if (!view->isVisible()) {
      if (turn < 5) focusFirstStop(view, reason, turn + 1);
      return;
    }
    // Already in the view (the user or the view itself put it there).
    if (QWidget* now = QApplication::focusWidget(); now && view->isAncestorOf(now)) return;
    for (QWidget* w = view->nextInFocusChain(); w != view; w = w->nextInFocusChain())
      if (view->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(reason);
        return;
      }
    if (turn < 5) focusFirstStop(view, reason, turn + 1);
  });
}

}  // namespace

void giveFocusInto(QWidget* view, Qt::FocusReason reason) { focusFirstStop(view, reason, 0); }

void handFocusToSuccessor(QWidget* root, const QList<QWidget*>& going) {
  for (QWidget* w : going) w->setProperty(kGoing, true);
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
  passFocus(root, {gone, place, kind, name, keyboard, window}, 0);
}
