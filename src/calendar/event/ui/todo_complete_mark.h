#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;
class CalendarTodoStore;

// The round completion mark of a to-do as every view draws it: an empty ring
// while open, the filled check circle once done, in the colour of the to-do's
// priority.
namespace TodoCompleteMark {

// An open ring in `colour`, or the filled check circle when completed.
void paint(QPainter& p, const QRectF& box, const QColor& colour, bool completed);
// The colour of the stored to-do behind `id` (an occurrence id reads its
// series): its priority's, grey when it is not stored.
[[nodiscard]] QColor colorFor(const CalendarTodoStore* todos, const QString& id);

}  // namespace TodoCompleteMark
