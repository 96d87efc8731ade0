#include "common/ui/accessible_role.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

#include <mutex>

namespace {

constexpr const char* kRole = "ovAccessibleRole";

// Holds a control's press action, a child of the control.
class PressAction final : public QObject {
 public:
  PressAction(QObject* parent, std::function<void()> press) : QObject(parent), press(std::move(press)) {
    setObjectName(QStringLiteral("ov_accessible_press"));
  }
  std::function<void()> press;
};

class RoleAccessible final : public QAccessibleWidget {
 public:
  RoleAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
  QStringList actionNames() const override {
    QStringList out = QAccessibleWidget::actionNames();
    if (action()) out.prepend(pressAction());
    return out;
  }
  void doAction(const QString& name) override {
    if (name == pressAction() && action() && widget()->isEnabled()) return action()->press();
    QAccessibleWidget::doAction(name);
  }
  // A label read as another role (a live region) is still named by its text.
  QString text(QAccessible::Text t) const override {
    QString out = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && out.isEmpty())
      if (const auto* label = qobject_cast<const QLabel*>(widget())) out = label->text();
    return out;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.focusable = widget()->focusPolicy() != Qt::NoFocus;
    return s;
  }

 private:
  PressAction* action() const {
    auto* a = widget()->findChild<PressAction*>(QStringLiteral("ov_accessible_press"), Qt::FindDirectChildrenOnly);
    return a && a->press ? a : nullptr;
  }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const QVariant role = object->property(kRole);
  if (!role.isValid()) return nullptr;
  return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

}  // namespace

void forgetAccessibleInterface(QObject* object) {
  // Asking makes one when none was made yet; it goes at once too.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setAccessibleRole(QWidget* w, QAccessible::Role role, std::function<void()> press) {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&roleFactory); });
  w->setProperty(kRole, int(role));
  if (press) new PressAction(w, std::move(press));
  forgetAccessibleInterface(w);
}

void markLiveRegion(QWidget* w) { setAccessibleRole(w, QAccessible::AlertMessage); }

void announceLiveRegion(QWidget* w) {
  QAccessibleEvent alert(w, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}
