#include "common/ui/checkable_accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <mutex>

namespace {

class CheckableAccessible final : public QAccessibleWidget {
 public:
  CheckableAccessible(QWidget* control, QAccessible::Role role, std::function<CheckableState()> state,
                      std::function<void()> press)
      : QAccessibleWidget(control, role), _state(std::move(state)), _press(std::move(press)) {}
  // The desktop's screen readers hear of a control's checked state but not that it
  // can be checked: a button that can is a check box to them, as Qt's own checkable
  // buttons are, so that a switch that is off is told from a plain button.
  QAccessible::Role role() const override {
    const QAccessible::Role r = QAccessibleWidget::role();
    return r == QAccessible::Button && _state().checkable ? QAccessible::CheckBox : r;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const CheckableState c = _state();
    s.checkable = c.checkable;
    s.checked = c.checkable && c.checked;
    s.checkStateMixed = c.checkable && c.mixed;
    s.selectable = c.selectable;
    s.selected = c.selectable && c.selected;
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

namespace {

class SegmentedAccessible;

// One segment: an interface without an object of its own, registered with
// the accessibility cache by its control's interface, which removes it.
class SegmentAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  SegmentAccessible(SegmentedAccessible* parent, int index) : _parent(parent), _index(index) {}

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override;
  void doAction(const QString& name) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  [[nodiscard]] std::optional<AccessibleSegment> segment() const;

  SegmentedAccessible* _parent;
  int _index;
};

class SegmentedAccessible final : public QAccessibleWidget {
 public:
  SegmentedAccessible(QWidget* control, std::function<QList<AccessibleSegment>()> segments,
                      std::function<void(int)> press)
      : QAccessibleWidget(control, QAccessible::Grouping), _segments(std::move(segments)), _press(std::move(press)) {}
  ~SegmentedAccessible() override {
    for (const QAccessible::Id id : _children) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return int(_segments().size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    while (_children.size() <= index) {
      auto* segment = new SegmentAccessible(const_cast<SegmentedAccessible*>(this), int(_children.size()));
      _children << QAccessible::registerAccessibleInterface(segment);
    }
    return QAccessible::accessibleInterface(_children[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < _children.size(); ++i)
      if (QAccessible::accessibleInterface(_children[i]) == child) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    const QList<AccessibleSegment> all = _segments();
    for (int i = 0; i < all.size(); ++i)
      if (all[i].rect.contains(local)) return child(i);
    return nullptr;
  }

  [[nodiscard]] QList<AccessibleSegment> segments() const { return _segments(); }
  void press(int index) { _press(index); }
  [[nodiscard]] QWidget* control() const { return widget(); }

 private:
  std::function<QList<AccessibleSegment>()> _segments;
  std::function<void(int)> _press;
  mutable QList<QAccessible::Id> _children;
};

bool SegmentAccessible::isValid() const { return _parent->isValid() && segment().has_value(); }
QWindow* SegmentAccessible::window() const { return _parent->window(); }
QAccessibleInterface* SegmentAccessible::parent() const { return _parent; }

std::optional<AccessibleSegment> SegmentAccessible::segment() const {
  const QList<AccessibleSegment> all = _parent->segments();
  if (_index >= all.size()) return std::nullopt;
  return all[_index];
}

QString SegmentAccessible::text(QAccessible::Text t) const {
  const auto s = segment();
  if (!s) return {};
  if (t == QAccessible::Name) return s->name;
  if (t == QAccessible::Description || t == QAccessible::Help) return s->description;
  return {};
}

QRect SegmentAccessible::rect() const {
  const auto s = segment();
  if (!s) return {};
  return QRect(_parent->control()->mapToGlobal(s->rect.topLeft()), s->rect.size());
}

QAccessible::State SegmentAccessible::state() const {
  QAccessible::State state;
  const auto s = segment();
  if (!s) return state;
  state.selectable = true;
  state.selected = s->selected;
  state.disabled = !s->enabled;
  if (s->expanded) {
    state.expandable = true;
    state.expanded = *s->expanded;
    state.collapsed = !*s->expanded;
  }
  state.invisible = !_parent->control()->isVisible();
  return state;
}

QStringList SegmentAccessible::actionNames() const {
  const auto s = segment();
  return s && s->enabled ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList{};
}

void SegmentAccessible::doAction(const QString& name) {
  const auto s = segment();
  if (s && s->enabled && name == QAccessibleActionInterface::pressAction()) _parent->press(_index);
}

}  // namespace

QAccessibleInterface* createSegmentedAccessible(QWidget* control, std::function<QList<AccessibleSegment>()> segments,
                                                std::function<void(int index)> press) {
  return new SegmentedAccessible(control, std::move(segments), std::move(press));
}

namespace {

// The name this filter gave, so that it follows the tool tip or placeholder it came from.
constexpr const char* kFallbackName = "ovFallbackAccessibleName";

// The text of the label made the widget's buddy, or empty.
QString buddyTextOf(const QWidget* w) {
  if (!w->parentWidget()) return {};
  for (auto* label : w->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (label->buddy() == w) return label->text();
  return {};
}

QString fallbackNameOf(const QWidget* w) {
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    if (!button->text().trimmed().isEmpty()) return {};
    return !button->toolTip().isEmpty() ? button->toolTip() : button->accessibleDescription();
  }
  QString placeholder;
  if (auto* line = qobject_cast<const QLineEdit*>(w)) placeholder = line->placeholderText();
  else if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) placeholder = plain->placeholderText();
  else if (auto* rich = qobject_cast<const QTextEdit*>(w)) placeholder = rich->placeholderText();
  // A painted control (a switch) beside its label.
  return placeholder.isEmpty() ? buddyTextOf(w) : placeholder;
}

class AccessibleNameFallbacks final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t != QEvent::Polish && t != QEvent::Show && t != QEvent::ToolTipChange) return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    const bool ours = w->accessibleName() == w->property(kFallbackName).toString();
    if (!w->accessibleName().isEmpty() && !ours) return false;
    const QString name = fallbackNameOf(w);
    if (name == w->accessibleName()) return false;
    w->setAccessibleName(name);
    w->setProperty(kFallbackName, name);
    return false;
  }
};

}  // namespace

void installAccessibleNameFallbacks() {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { qApp->installEventFilter(new AccessibleNameFallbacks(qApp)); });
}
