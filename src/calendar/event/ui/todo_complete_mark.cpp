#include "calendar/event/ui/todo_complete_mark.h"

#include "calendar/event/calendar_todo_store.h"
#include "calendar/event/todo_item.h"
#include "calendar/event/todo_priority.h"
#include "common/ui/material_icon.h"

#include <QPainter>

namespace TodoCompleteMark {

void paint(QPainter& p, const QRectF& box, const QColor& colour, bool completed) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (completed) {
    // Done: the filled check circle, its disc as large as the open mark's ring.
    paintMaterialIcon(p, QStringLiteral("check_circle_filled"), box, colour);
  } else {
    p.setPen(QPen(colour, 1.2));
    p.setBrush(Qt::NoBrush);
    const double inset = box.width() / 12;
    p.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
  }
  p.restore();
}

QColor colorFor(const CalendarTodoStore* todos, const QString& id) {
  TodoPriority priority = TodoPriority::none;
  if (todos) {
    const int cut = id.indexOf(QLatin1String("__"));
    auto todo = todos->getTodoById(cut > 0 ? id.left(cut) : id);
    if (!todo) todo = todos->getTodoById(id);
    if (todo) priority = todo->priority;
  }
  return QColor::fromRgba(TodoPriorityExt::color(priority));
}

}  // namespace TodoCompleteMark
