#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>

#include <memory>

class Engine;
class TodoItem;

// The four-quadrant to-do widget's payload ("todoQuadrants"): the open to-dos
// by priority, {"q0": high, "q1": medium, "q2": low, "q3": none}, each quadrant
// in the to-do page's priority order. Entries: {"title", "rawTitle", "tag",
// "todoId", "year", "month", "day", "hour", "min", "allDay", "priority",
// "dateLabel"}. The engine gives the local zone; `now` dates the labels.
[[nodiscard]] Json buildTodoQuadrantPayload(Engine& engine, const QList<std::shared_ptr<TodoItem>>& todos,
                                            const DateTime& now, bool customSortEnabled);
