#pragma once

#include "calendar/event/todo_priority.h"
#include "utils/json.h"

// The priorities as the automation protocol lists them, for clients that turn
// words into numbers: {"success": true, "priorities": [{"id", "name", "aliases"}…]}.
// Header-only: the command-line tool answers the same table without the app.
[[nodiscard]] inline Json todoPrioritiesJson() {
  const auto entry = [](TodoPriority p, std::initializer_list<const char*> aliases) {
    Json names = Json::array();
    for (const char* alias : aliases) names.push_back(alias);
    return Json{{"id", int(p)}, {"name", TodoPriorityExt::toDescription(p).toStdString()}, {"aliases", std::move(names)}};
  };
  return Json{{"success", true},
              {"priorities", Json::array({entry(TodoPriority::none, {"none", "no priority"}),
                                          entry(TodoPriority::low, {"low"}),
                                          entry(TodoPriority::medium, {"medium", "normal"}),
                                          entry(TodoPriority::high, {"high", "important"})})}};
}
