#include "home_widgets/todo_quadrant_payload.h"

#include "calendar/event/todo_item.h"
#include "home_widgets/widget_item_link.h"

#include <QElapsedTimer>

#include <algorithm>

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

// As the widget files hold text: without blanks, a broken character replaced.
std::string compactText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

TodoQuadrantPayloadParts::TodoQuadrantPayloadParts(QList<std::shared_ptr<TodoItem>> todos, const DateTime& now,
                                                   bool customSortEnabled)
    : _todos(std::move(todos)), _now(now), _customSort(customSortEnabled) {}

bool TodoQuadrantPayloadParts::take(Engine& engine, qint64 budgetMs) {
  QElapsedTimer spent;
  spent.start();
  // The clock is read every few to-dos: one takes a few microseconds.
  constexpr qsizetype kBetweenReads = 64;
  while (_next < _todos.size()) {
    const TodoItem* t = _todos[_next++].get();
    if (t && isQuadrantListed(*t)) {
      TodoSortKey key = todoSortKey(engine, *t);
      std::string text = compactText(encodeBucket(engine, *t, key.schedule, _now));
      _quadrants[size_t(3 - int(t->priority))].push_back({std::move(key), std::move(text)});
    }
    if (budgetMs >= 0 && _next % kBetweenReads == 0 && spent.elapsed() >= budgetMs) break;
  }
  return _next < _todos.size();
}

std::string TodoQuadrantPayloadParts::text() && {
  size_t bytes = 32;
  for (const auto& entries : _quadrants)
    for (const Entry& e : entries) bytes += e.text.size() + 1;
  std::string out;
  out.reserve(bytes);
  out += '{';
  for (size_t q = 0; q < _quadrants.size(); ++q) {
    auto& entries = _quadrants[q];
    std::stable_sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
      return compareTodoSortKeysForPriorityGroup(a.key, b.key, _customSort) < 0;
    });
    if (q > 0) out += ',';
    out += "\"q" + std::to_string(q) + "\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) out += ',';
      out += entries[i].text;
      std::string().swap(entries[i].text);  // each entry's text let go once copied
    }
    out += ']';
  }
  out += '}';
  return out;
}

Json buildTodoQuadrantPayload(Engine& engine, const QList<std::shared_ptr<TodoItem>>& todos, const DateTime& now,
                              bool customSortEnabled) {
  TodoQuadrantPayloadParts parts(todos, now, customSortEnabled);
  parts.take(engine, -1);
  return Json::parse(std::move(parts).text());
}
