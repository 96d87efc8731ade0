#pragma once

#include "todo/todo_group.h"
#include "todo/ui/todo_row_painter.h"

#include <QList>
#include <QRectF>
#include <QString>

// A sub-task moved inside a painted to-do row (the grouped list, the
// quadrants, the board): taken by its handle at once, whether or not the
// to-do is done, or by a long press on a tile of an open to-do. The pointer
// picks the gap between the row's tiles and the release tells where the
// sub-task goes, counted as the editor's and the popup's handles count it.
class TodoSubTaskDrag final {
 public:
  enum class Start { none, now, onLongPress };
  // What a press on `hit` of `todo`'s row starts.
  [[nodiscard]] static Start startFor(const TodoRowHit& hit, const TodoItem& todo);

  // `row` names the row (a view may show one to-do in several places).
  void begin(const QString& row, int from);
  [[nodiscard]] bool isActive() const { return _from >= 0; }
  [[nodiscard]] const QString& row() const { return _row; }
  // Follows the pointer: the row's tiles and the pointer's `y`, in one frame.
  void track(const QList<QRectF>& tiles, double y);
  // Ends the move: the to-do of `row` with the sub-task in its new place, or
  // none when it stays (or `row` no longer has it). The row shows that copy at
  // once, so that a second move starts from the first one's order.
  [[nodiscard]] TodoPtr end(const TodoPtr& row);
  void cancel();
  // The style of `row` while one of its sub-tasks moves.
  void applyTo(TodoRowStyle& style, const QString& row) const;

 private:
  QString _row;
  int _from = -1;
  int _gap = -1;
};
