#include "home_widgets/todo_quadrant_payload.h"

#include "calendar/event/todo_item.h"
#include "home_widgets/widget_item_link.h"
#include "todo/todo_schedule_presentation.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

bool isQuadrantListed(const TodoItem& t) {
  if (t.recurrence) return t.cachedNextOccurrence.has_value();
  return !t.isCompleted;
}

// One to-do's entry, at the occurrence the widget shows.
Json encodeBucket(Engine& engine, const TodoItem& t, const std::optional<DateTime>& shown, const DateTime& now) {
  return Json{{"title", t.title},
              {"rawTitle", t.title},
              {"tag", ""},
              {"todoId", widgetItemNumber(t.id)},
              {"year", shown ? shown->year() : 0},
              {"month", shown ? shown->month() : 0},
              {"day", shown ? shown->day() : 0},
              {"hour", shown ? shown->hour() : 0},
              {"min", shown ? shown->minute() : 0},
              {"allDay", t.allDay},
              {"priority", int(t.priority)},
              {"dateLabel", formatTodoScheduleLabel(engine, t, now)}};
}

}  // namespace

Json buildTodoQuadrantPayload(Engine& engine, const QList<std::shared_ptr<TodoItem>>& todos, const DateTime& now,
                              bool customSortEnabled) {
  // q0 high, q1 medium, q2 low, q3 none.
  std::array<std::vector<TodoSortKey>, 4> quadrants;
  for (const auto& t : todos) {
    if (!t || !isQuadrantListed(*t)) continue;
    quadrants[size_t(3 - int(t->priority))].push_back(todoSortKey(engine, *t));
  }
  Json out = Json::object();
  for (size_t q = 0; q < quadrants.size(); ++q) {
    auto& keys = quadrants[q];
    std::stable_sort(keys.begin(), keys.end(), [customSortEnabled](const TodoSortKey& a, const TodoSortKey& b) {
      return compareTodoSortKeysForPriorityGroup(a, b, customSortEnabled) < 0;
    });
    Json entries = Json::array();
    for (const TodoSortKey& key : keys) entries.push_back(encodeBucket(engine, *key.todo, key.schedule, now));
    out["q" + std::to_string(q)] = std::move(entries);
  }
  return out;
}
