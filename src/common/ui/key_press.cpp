#include "common/ui/key_press.h"

#include "common/ui/accessible_role.h"

#include <QKeyEvent>
#include <QWidget>

namespace {

class KeyPress final : public QObject {
 public:
  KeyPress(QWidget* control, std::function<void()> press) : QObject(control), _press(std::move(press)) {
    setObjectName(QStringLiteral("ov_key_press"));
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (!static_cast<QWidget*>(watched)->isEnabled()) return false;
    _press();
    return true;
  }

 private:
  std::function<void()> _press;
};

}  // namespace

void pressWithKeys(QWidget* control, std::function<void()> press, QAccessible::Role role) {
  control->setFocusPolicy(Qt::StrongFocus);
  setAccessibleRole(control, role, press);
  new KeyPress(control, std::move(press));
}
