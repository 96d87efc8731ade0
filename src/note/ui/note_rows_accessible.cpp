#include "note/ui/note_rows_accessible.h"

#include "note/ui/note_list_view.h"
#include "note/ui/note_navigation_panel.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <mutex>

namespace {

NoteAccessibleRows* rowsOf(QObject* object) {
  if (auto* list = qobject_cast<NoteListView*>(object)) return list;
  if (auto* nav = qobject_cast<NoteNavigationList*>(object)) return nav;
  return nullptr;
}

class NoteRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  NoteRowAccessible(QAbstractScrollArea* view, int row) : _view(view), _row(row) {}
  bool isValid() const override {
    NoteAccessibleRows* rows = _view ? rowsOf(_view) : nullptr;
    return rows && _row < rows->accessibleRowCount();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_view.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && isValid() ? rowsOf(_view)->accessibleRowName(_row) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = rowsOf(_view)->accessibleRowRect(_row);
    return QRect(_view->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    s.selected = isValid() && rowsOf(_view)->accessibleRowSelected(_row);
    s.invisible = !isValid();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) rowsOf(_view)->accessibleRowPress(_row);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QAbstractScrollArea> _view;
  int _row;
};

class NoteRowsAccessible final : public QAccessibleWidget {
 public:
  explicit NoteRowsAccessible(QAbstractScrollArea* view) : QAccessibleWidget(view, QAccessible::List) {}
  int childCount() const override { return rows() ? rows()->accessibleRowCount() : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // One interface per row, kept by the registry (the ids live as long as the process).
    auto& ids = const_cast<NoteRowsAccessible*>(this)->_ids;
    if (!ids.contains(index))
      ids.insert(index, QAccessible::registerAccessibleInterface(new NoteRowAccessible(view(), index)));
    return QAccessible::accessibleInterface(ids.value(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (auto it = _ids.constBegin(); it != _ids.constEnd(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    return -1;
  }
  ~NoteRowsAccessible() override {
    for (QAccessible::Id id : std::as_const(_ids)) QAccessible::deleteAccessibleInterface(id);
  }

 private:
  QAbstractScrollArea* view() const { return static_cast<QAbstractScrollArea*>(widget()); }
  NoteAccessibleRows* rows() const { return rowsOf(widget()); }
  QHash<int, QAccessible::Id> _ids;
};

QAccessibleInterface* noteRowsFactory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<QAbstractScrollArea*>(object); view && rowsOf(view)) return new NoteRowsAccessible(view);
  return nullptr;
}

}  // namespace

void installNoteRowsAccessibility() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(&noteRowsFactory); });
}

void notifyNoteRowsChanged(QAbstractScrollArea* view) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(view, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}
