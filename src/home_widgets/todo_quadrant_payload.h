#pragma once

#include "time/date_time.h"
#include "todo/todo_schedule_presentation.h"
#include "utils/json.h"

#include <QList>

#include <array>
#include <memory>
#include <string>
#include <vector>

class Engine;
class TodoItem;

// The four-quadrant to-do widget's payload ("todoQuadrants"): the open to-dos
// by priority, {"q0": high, "q1": medium, "q2": low, "q3": none}, each quadrant
// in the to-do page's priority order. Entries: {"title", "rawTitle", "tag",
// "todoId", "year", "month", "day", "hour", "min", "allDay", "priority",
// "dateLabel"}. The engine gives the local zone; `now` dates the labels.
[[nodiscard]] Json buildTodoQuadrantPayload(Engine& engine, const QList<std::shared_ptr<TodoItem>>& todos,
                                            const DateTime& now, bool customSortEnabled);

// The same payload made in steps, for a store of tens of thousands of to-dos:
// each to-do's place in the order and its entry's text are worked out on the
// loop (they read the engine's zones), a few milliseconds' worth at a time;
// the quadrants are then sorted and joined into the payload's text (without
// blanks) on any thread. The to-dos are held until then, and never changed
// (the store replaces a changed to-do).
class TodoQuadrantPayloadParts final {
 public:
  TodoQuadrantPayloadParts(QList<std::shared_ptr<TodoItem>> todos, const DateTime& now, bool customSortEnabled);

  // Takes the next to-dos until `budgetMs` have passed (all of them with a
  // negative budget); whether any are left.
  bool take(Engine& engine, qint64 budgetMs);
  // The payload's JSON text, once every to-do was taken.
  [[nodiscard]] std::string text() &&;

 private:
  struct Entry {
    TodoSortKey key;
    std::string text;
  };
  QList<std::shared_ptr<TodoItem>> _todos;
  qsizetype _next = 0;
  DateTime _now;
  bool _customSort;
  std::array<std::vector<Entry>, 4> _quadrants;  // q0 high, q1 medium, q2 low, q3 none
};
