#include "todo/ui/todo_subtask_drag.h"

#include "calendar/event/todo_item.h"
#include "common/ui/subtask_drag_handle.h"

#include <utility>

TodoSubTaskDrag::Start TodoSubTaskDrag::startFor(const TodoRowHit& hit, const TodoItem& todo) {
  if (hit.subTask < 0 || hit.subTask >= todo.checklist.size()) return Start::none;
  if (hit.part == TodoRowPart::subTaskHandle) return Start::now;
  // A done to-do's tiles take no long press; only the handles move them.
  if ((hit.part == TodoRowPart::subTask || hit.part == TodoRowPart::subTaskMark) && !todo.isCompleted)
    return Start::onLongPress;
  return Start::none;
}

void TodoSubTaskDrag::begin(const QString& row, int from) {
  _row = row;
  _from = from;
  _gap = from;
}

void TodoSubTaskDrag::track(const QList<QRectF>& tiles, double y) {
  if (!isActive()) return;
  QList<QRect> rows;
  rows.reserve(tiles.size());
  for (const QRectF& tile : tiles) rows << tile.toRect();
  _gap = SubTaskDragHandle::slotAt(rows, int(y));
}

TodoPtr TodoSubTaskDrag::end(const TodoPtr& row) {
  const int from = std::exchange(_from, -1);
  const int gap = std::exchange(_gap, -1);
  _row.clear();
  if (!row || from < 0 || gap < 0) return nullptr;
  const auto to = SubTaskDragHandle::targetOf(from, gap);
  if (!to || from >= row->checklist.size() || *to >= row->checklist.size()) return nullptr;
  auto moved = std::make_shared<TodoItem>(*row);
  moved->checklist.move(from, *to);
  return moved;
}

void TodoSubTaskDrag::cancel() {
  _from = _gap = -1;
  _row.clear();
}

void TodoSubTaskDrag::applyTo(TodoRowStyle& style, const QString& row) const {
  if (!isActive() || row != _row) return;
  style.movingSubTask = _from;
  style.subTaskGap = _gap;
}
