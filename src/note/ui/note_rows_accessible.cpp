#include "note/ui/note_rows_accessible.h"

#include "common/ui/painted_rows_accessible.h"
#include "note/ui/note_list_view.h"
#include "note/ui/note_navigation_panel.h"

#include <QAbstractScrollArea>
#include <QAccessible>

#include <mutex>

namespace {

NoteAccessibleRows* rowsOf(QObject* object) {
  if (auto* list = qobject_cast<NoteListView*>(object)) return list;
  if (auto* nav = qobject_cast<NoteNavigationList*>(object)) return nav;
  return nullptr;
}

class NotePaintedRows final : public PaintedRows {
 public:
  explicit NotePaintedRows(QAbstractScrollArea* view) : _view(view) {}
  int paintedRowCount() const override { return rows() ? rows()->accessibleRowCount() : 0; }
  QString paintedRowName(int row) const override { return rows()->accessibleRowName(row); }
  QWidget* paintedRowSurface() const override { return _view->viewport(); }
  QRect paintedRowRect(int row) const override { return rows()->accessibleRowRect(row); }
  bool paintedRowsSelectable() const override { return true; }
  void addPaintedRowState(int row, QAccessible::State& state) const override {
    state.selected = rows()->accessibleRowSelected(row);
  }
  QStringList paintedRowActions(int) const override { return {QAccessibleActionInterface::pressAction()}; }
  void doPaintedRowAction(int row, const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) rows()->accessibleRowPress(row);
  }

 private:
  // Looked up on each call: while the view is torn down it is no longer one of ours.
  NoteAccessibleRows* rows() const { return rowsOf(_view); }
  QAbstractScrollArea* _view;
};

QAccessibleInterface* noteRowsFactory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<QAbstractScrollArea*>(object); view && rowsOf(view))
    return createPaintedRowsAccessible(view, std::make_unique<NotePaintedRows>(view));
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
