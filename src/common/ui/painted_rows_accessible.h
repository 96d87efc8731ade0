#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// What a custom-painted list tells a screen reader about its rows. The list's
// accessible interface calls it only while the list widget lives, and the row
// methods only for rows below paintedRowCount().
class PaintedRows {
 public:
  virtual ~PaintedRows() = default;
  [[nodiscard]] virtual int paintedRowCount() const = 0;
  [[nodiscard]] virtual QString paintedRowName(int row) const = 0;
  // The widget whose coordinates paintedRowRect() uses (the list or its viewport).
  [[nodiscard]] virtual QWidget* paintedRowSurface() const = 0;
  [[nodiscard]] virtual QRect paintedRowRect(int row) const = 0;
  // Every row is focusable; selectable holds for the whole list (asked even
  // after the list went, so it reads no widget); a list adds what else holds
  // for a live row.
  [[nodiscard]] virtual bool paintedRowsSelectable() const { return false; }
  virtual void addPaintedRowState(int /*row*/, QAccessible::State& /*state*/) const {}
  [[nodiscard]] virtual QStringList paintedRowActions(int row) const = 0;
  virtual void doPaintedRowAction(int row, const QString& name) = 0;
};

// The accessible interface of a painted list: a List whose children are one
// ListItem per row (the same interface for an index until the list goes), each
// with the row's name, global rectangle, state and named actions.
[[nodiscard]] QAccessibleInterface* createPaintedRowsAccessible(QWidget* list, std::unique_ptr<PaintedRows> rows);
