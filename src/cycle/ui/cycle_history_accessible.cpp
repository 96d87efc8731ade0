#include "cycle/ui/cycle_history_accessible.h"

#include "cycle/ui/cycle_statistics_page.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <mutex>

namespace {

class CycleHistoryRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CycleHistoryRowAccessible(CycleHistoryList* list, int row) : _list(list), _row(row) {}
  bool isValid() const override { return _list && _row < _list->rowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_list.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && isValid() ? _list->accessibleRowName(_row) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = _list->rowRect(_row);
    return QRect(_list->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.focused = isValid() && _list->hasFocus() && _list->currentRow() == _row;
    s.disabled = isValid() && !_list->isEnabled();
    s.invisible = !isValid();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return isValid() ? CycleHistoryList::accessibleRowActions() : QStringList(); }
  void doAction(const QString& name) override {
    if (isValid()) _list->doAccessibleRowAction(_row, name);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<CycleHistoryList> _list;
  int _row;
};

class CycleHistoryAccessible final : public QAccessibleWidget {
 public:
  explicit CycleHistoryAccessible(CycleHistoryList* list) : QAccessibleWidget(list, QAccessible::List) {}
  ~CycleHistoryAccessible() override {
    for (QAccessible::Id id : std::as_const(_ids)) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return int(list()->rowCount()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // One interface per row index, kept by the registry until the list goes.
    auto& ids = const_cast<CycleHistoryAccessible*>(this)->_ids;
    if (!ids.contains(index))
      ids.insert(index, QAccessible::registerAccessibleInterface(new CycleHistoryRowAccessible(list(), index)));
    return QAccessible::accessibleInterface(ids.value(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (auto it = _ids.constBegin(); it != _ids.constEnd(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = list()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i)
      if (list()->rowRect(i).contains(at)) return child(i);
    return nullptr;
  }

 private:
  CycleHistoryList* list() const { return static_cast<CycleHistoryList*>(widget()); }
  QHash<int, QAccessible::Id> _ids;
};

QAccessibleInterface* cycleHistoryFactory(const QString&, QObject* object) {
  if (auto* list = qobject_cast<CycleHistoryList*>(object)) return new CycleHistoryAccessible(list);
  return nullptr;
}

}  // namespace

void installCycleHistoryAccessibility() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(&cycleHistoryFactory); });
}
