#include "common/ui/checkable_accessible.h"

#include "common/ui/accessible_role.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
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

  // The focused control is heard by its chosen segment.
  QAccessibleInterface* focusChild() const override {
    if (!widget()->hasFocus()) return nullptr;
    const QList<AccessibleSegment> all = _segments();
    for (int i = 0; i < all.size(); ++i)
      if (all[i].selected) return child(i);
    return nullptr;
  }
  // Unnamed, it is named by its chosen segment.
  QString text(QAccessible::Text t) const override {
    QString own = QAccessibleWidget::text(t);
    if (t != QAccessible::Name || !own.isEmpty()) return own;
    for (const AccessibleSegment& s : _segments())
      if (s.selected) return s.name;
    return own;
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

// Where `w` stands in `layout` (or a layout inside it): the layout holding it and its index there.
bool placeIn(QLayout* layout, const QWidget* w, QList<std::pair<QLayout*, int>>& path) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    path.append({layout, i});
    if (item->widget() == w) return true;
    if (QLayout* inner = item->layout(); inner && placeIn(inner, w, path)) return true;
    path.removeLast();
  }
  return false;
}

// The text of the label laid out right before `w` (above it, or before it on its
// row): a slider or drop-down under the label that says what it sets.
QString precedingLabelText(const QWidget* w) {
  QWidget* parent = w->parentWidget();
  QList<std::pair<QLayout*, int>> path;
  if (!parent || !parent->layout() || !placeIn(parent->layout(), w, path)) return {};
  for (int level = int(path.size()) - 1; level >= 0; --level) {
    auto [layout, index] = path[level];
    for (int i = index - 1; i >= 0; --i) {
      QLayoutItem* item = layout->itemAt(i);
      if (item->spacerItem()) continue;
      auto* label = qobject_cast<QLabel*>(item->widget());
      if (label && !label->isHidden() && !label->text().trimmed().isEmpty()) return label->text().trimmed();
      if (item->widget() || item->layout()) return {};
    }
  }
  return {};
}

QString fallbackNameOf(const QWidget* w) {
  // The clear button a text field shows while it holds text.
  if (w->inherits("QLineEditIconButton")) return QStringLiteral("清除");
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    if (!button->text().trimmed().isEmpty()) return {};
    return !button->toolTip().isEmpty() ? button->toolTip() : button->accessibleDescription();
  }
  QString placeholder;
  if (auto* line = qobject_cast<const QLineEdit*>(w)) placeholder = line->placeholderText();
  else if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) placeholder = plain->placeholderText();
  else if (auto* rich = qobject_cast<const QTextEdit*>(w)) placeholder = rich->placeholderText();
  if (!placeholder.isEmpty()) return placeholder;
  // A painted control (a switch) beside its label.
  if (QString buddy = buddyTextOf(w); !buddy.isEmpty()) return buddy;
  // A control under or after its label (a slider, a drop-down, a switch).
  if (w->focusPolicy() & Qt::TabFocus) return precedingLabelText(w);
  return {};
}

// The controls Tab reaches inside a scroll area's content, in Tab order.
QList<QWidget*> tabStopsIn(QScrollArea* area) {
  QList<QWidget*> out;
  QWidget* content = area->widget();
  if (!content) return out;
  for (QWidget* w = content->nextInFocusChain(); w != content && out.size() < 500; w = w->nextInFocusChain())
    if (content->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) out << w;
  return out;
}

// A scroll area of controls is no stop of its own for Tab, where it would say
// nothing: Tab goes from control to control and the area follows the focus. One
// that Tab reaches anyway (its controls came after it showed) hands the focus on.
void leaveTabToTheControls(QWidget* w, QEvent* event) {
  auto* area = qobject_cast<QScrollArea*>(w);
  if (!area || !area->widget() || !(area->focusPolicy() & Qt::TabFocus)) return;
  const auto children = area->widget()->findChildren<QWidget*>();
  if (!std::any_of(children.begin(), children.end(), [](QWidget* c) { return c->focusPolicy() & Qt::TabFocus; })) {
    // A scroll area of text alone stays a stop, to scroll it with the keys: it
    // reads as a document, named by what it holds (or by its page).
    if (area->property("ovAccessibleRole").isValid()) return;
    setAccessibleRole(area, QAccessible::Document);
    if (area->accessibleName().isEmpty()) {
      QString name = area->widget()->accessibleName();
      for (QWidget* up = area->parentWidget(); name.isEmpty() && up; up = up->parentWidget())
        name = up->isWindow() ? up->windowTitle() : up->accessibleName();
      area->setAccessibleName(name);
    }
    return;
  }
  area->setFocusPolicy(Qt::ClickFocus);
  if (event->type() != QEvent::FocusIn) return;
  const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
  if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return;
  // Once the area's own focus change is over.
  QTimer::singleShot(0, area, [area, reason] {
    const QList<QWidget*> stops = tabStopsIn(area);
    if (!area->hasFocus() || stops.isEmpty()) return;
    (reason == Qt::TabFocusReason ? stops.first() : stops.last())->setFocus(reason);
  });
}

class AccessibleNameFallbacks final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t != QEvent::Polish && t != QEvent::Show && t != QEvent::ToolTipChange && t != QEvent::FocusIn) return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (t == QEvent::Show || t == QEvent::FocusIn) leaveTabToTheControls(w, event);
    if (t == QEvent::FocusIn) return false;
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
