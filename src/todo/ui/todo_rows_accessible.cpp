#include "todo/ui/todo_rows_accessible.h"

#include "common/ui/painted_rows_accessible.h"
#include "todo/ui/todo_row_list.h"

#include <QAccessible>

#include <mutex>

namespace {

class TodoPaintedRows final : public PaintedRows {
 public:
  explicit TodoPaintedRows(TodoRowList* list) : _list(list) {}
  int paintedRowCount() const override { return _list->accessibleRowCount(); }
  QString paintedRowName(int row) const override { return _list->accessibleRowName(row); }
  QWidget* paintedRowSurface() const override { return _list->viewport(); }
  QRect paintedRowRect(int row) const override { return _list->accessibleRowRect(row); }
  QStringList paintedRowActions(int row) const override { return _list->accessibleRowActions(row); }
  void doPaintedRowAction(int row, const QString& name) override { _list->doAccessibleRowAction(row, name); }

 private:
  TodoRowList* _list;
};

QAccessibleInterface* todoRowsFactory(const QString&, QObject* object) {
  if (auto* list = qobject_cast<TodoRowList*>(object))
    return createPaintedRowsAccessible(list, std::make_unique<TodoPaintedRows>(list));
  return nullptr;
}

}  // namespace

void installTodoRowsAccessibility() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(&todoRowsFactory); });
}
