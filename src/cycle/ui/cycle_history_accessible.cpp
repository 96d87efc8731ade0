#include "cycle/ui/cycle_history_accessible.h"

#include "common/ui/painted_rows_accessible.h"
#include "cycle/ui/cycle_statistics_page.h"

#include <QAccessible>

#include <mutex>

namespace {

class CycleHistoryRows final : public PaintedRows {
 public:
  explicit CycleHistoryRows(CycleHistoryList* list) : _list(list) {}
  int paintedRowCount() const override { return int(_list->rowCount()); }
  QString paintedRowName(int row) const override { return _list->accessibleRowName(row); }
  QWidget* paintedRowSurface() const override { return _list; }
  QRect paintedRowRect(int row) const override { return _list->rowRect(row); }
  void addPaintedRowState(int row, QAccessible::State& state) const override {
    state.focused = _list->hasFocus() && _list->currentRow() == row;
    state.disabled = !_list->isEnabled();
  }
  QStringList paintedRowActions(int) const override { return CycleHistoryList::accessibleRowActions(); }
  void doPaintedRowAction(int row, const QString& name) override { _list->doAccessibleRowAction(row, name); }

 private:
  CycleHistoryList* _list;
};

QAccessibleInterface* cycleHistoryFactory(const QString&, QObject* object) {
  if (auto* list = qobject_cast<CycleHistoryList*>(object))
    return createPaintedRowsAccessible(list, std::make_unique<CycleHistoryRows>(list));
  return nullptr;
}

}  // namespace

void installCycleHistoryAccessibility() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(&cycleHistoryFactory); });
}
