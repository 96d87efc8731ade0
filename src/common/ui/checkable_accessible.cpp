#include "common/ui/checkable_accessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

class CheckableAccessible final : public QAccessibleWidget {
 public:
  CheckableAccessible(QWidget* control, QAccessible::Role role, std::function<CheckableState()> state,
                      std::function<void()> press)
      : QAccessibleWidget(control, role), _state(std::move(state)), _press(std::move(press)) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const CheckableState c = _state();
    s.checkable = true;
    s.checked = c.checked;
    s.checkStateMixed = c.mixed;
    s.disabled = !c.enabled;
    return s;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (_state().enabled) names.prepend(QAccessibleActionInterface::pressAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction() || name == QAccessibleActionInterface::toggleAction()) {
      if (_state().enabled) _press();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  std::function<CheckableState()> _state;
  std::function<void()> _press;
};

}  // namespace

QAccessibleInterface* createCheckableAccessible(QWidget* control, QAccessible::Role role,
                                                std::function<CheckableState()> state, std::function<void()> press) {
  return new CheckableAccessible(control, role, std::move(state), std::move(press));
}

void notifyCheckedChanged(QWidget* control) {
  if (!QAccessible::isActive()) return;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(control, changed);
  QAccessible::updateAccessibility(&event);
}
