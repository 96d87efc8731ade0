#include "common/ui/painted_rows_accessible.h"

#include "common/ui/item_view_keys.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class PaintedRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PaintedRowAccessible(QWidget* list, std::shared_ptr<PaintedRows> rows, int row)
      : _list(list), _rows(std::move(rows)), _row(row) {}
  bool isValid() const override { return _list && _row < _rows->paintedRowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_list.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && isValid() ? _rows->paintedRowName(_row) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = _rows->paintedRowRect(_row);
    return QRect(_rows->paintedRowSurface()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return isValid() ? _rows->paintedRowRole(_row) : QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.selectable = _rows->paintedRowsSelectable();
    // A row of a list that is not showing (a hidden tab's) is not showing either.
    s.invisible = !isValid() || !_list->isVisible();
    if (isValid()) _rows->addPaintedRowState(_row, s);
    // The row the keys act on is the focus while its list has it.
    if (ItemViewKeys* keys = isValid() ? ItemViewKeys::of(_list) : nullptr; keys && keys->currentChild() == _row)
      s.focused = _list->hasFocus();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return isValid() ? _rows->paintedRowActions(_row) : QStringList(); }
  void doAction(const QString& name) override {
    if (isValid()) _rows->doPaintedRowAction(_row, name);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QWidget> _list;
  std::shared_ptr<PaintedRows> _rows;  // shared: a row may be held past its list
  int _row;
};

class PaintedRowsAccessible final : public QAccessibleWidget {
 public:
  PaintedRowsAccessible(QWidget* list, std::shared_ptr<PaintedRows> rows, QAccessible::Role role, bool widgetChildren)
      : QAccessibleWidget(list, role), _rows(std::move(rows)), _widgetChildren(widgetChildren) {}
  ~PaintedRowsAccessible() override {
    for (QAccessible::Id id : std::as_const(_ids)) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override {
    return _rows->paintedRowCount() + (_widgetChildren ? QAccessibleWidget::childCount() : 0);
  }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // The widget's own children (its buttons) follow the painted elements.
    if (const int rows = _rows->paintedRowCount(); index >= rows) return QAccessibleWidget::child(index - rows);
    // One interface per row index, kept by the registry until the list goes.
    auto& ids = const_cast<PaintedRowsAccessible*>(this)->_ids;
    if (!ids.contains(index))
      ids.insert(index, QAccessible::registerAccessibleInterface(new PaintedRowAccessible(widget(), _rows, index)));
    return QAccessible::accessibleInterface(ids.value(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (auto it = _ids.constBegin(); it != _ids.constEnd(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    if (_widgetChildren)
      if (const int i = QAccessibleWidget::indexOfChild(child); i >= 0) return _rows->paintedRowCount() + i;
    return -1;
  }
  QAccessibleInterface* focusChild() const override {
    if (!widget()->hasFocus()) return QAccessibleWidget::focusChild();
    if (ItemViewKeys* keys = ItemViewKeys::of(widget())) return keys->currentChild() >= 0 ? child(keys->currentChild()) : nullptr;
    // A grid without a current row is heard by the part the keys act on, else its selected one.
    int selected = -1;
    for (int i = 0, n = _rows->paintedRowCount(); i < n; ++i) {
      QAccessible::State s;
      _rows->addPaintedRowState(i, s);
      if (s.focused) return child(i);
      if (s.selected && selected < 0) selected = i;
    }
    return selected >= 0 ? child(selected) : QAccessibleWidget::focusChild();
  }
  // Finds the row from the rectangles alone, so a lookup creates no interface
  // for the rows it passes.
  QAccessibleInterface* childAt(int x, int y) const override {
    if (_widgetChildren)
      if (QAccessibleInterface* own = QAccessibleWidget::childAt(x, y)) return own;
    const QPoint at = _rows->paintedRowSurface()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < _rows->paintedRowCount(); ++i)
      if (_rows->paintedRowRect(i).contains(at)) return child(i);
    return nullptr;
  }

 private:
  std::shared_ptr<PaintedRows> _rows;
  bool _widgetChildren;
  QHash<int, QAccessible::Id> _ids;
};

}  // namespace

QAccessibleInterface* createPaintedRowsAccessible(QWidget* list, std::unique_ptr<PaintedRows> rows,
                                                  QAccessible::Role role, bool widgetChildren) {
  return new PaintedRowsAccessible(list, std::move(rows), role, widgetChildren);
}

const QList<PaintedElement>& PaintedElements::elements() const {
  if (!_thisTurn) {
    _thisTurn = _surface ? measure() : QList<PaintedElement>();
    QTimer::singleShot(0, _turn.get(), [this] { _thisTurn.reset(); });
  }
  return *_thisTurn;
}

void PaintedElements::addPaintedRowState(int row, QAccessible::State& state) const {
  const PaintedElement& e = elements().at(row);
  state.selected = e.selected;
  state.focused = e.focused;
  // An element scrolled out of view is still there (a whole day's entries are listed).
  state.offscreen = _surface && !e.rect.intersects(_surface->rect());
  if (e.checked) {
    state.checkable = true;
    state.checked = *e.checked;
  }
}

QStringList PaintedElements::paintedRowActions(int row) const {
  QStringList out;
  const PaintedElement& e = elements().at(row);
  if (e.press) out << QAccessibleActionInterface::pressAction();
  if (e.showMenu) out << QAccessibleActionInterface::showMenuAction();
  return out;
}

void PaintedElements::doPaintedRowAction(int row, const QString& name) {
  // A copy: the action may change what is in view.
  const PaintedElement e = elements().at(row);
  if (name == QAccessibleActionInterface::pressAction() && e.press) e.press();
  else if (name == QAccessibleActionInterface::showMenuAction() && e.showMenu) e.showMenu();
}
