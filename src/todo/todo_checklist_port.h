#pragma once

#include "calendar/event/todo_item.h"

#include <functional>
#include <optional>

class Engine;
class QWidget;
class TodoManager;

// Where the to-do screens have the assistant break a to-do into steps; the
// assistant installs it. Unset, the screens offer no split.
class TodoChecklistPort final {
 public:
  explicit TodoChecklistPort(Engine&) {}

  struct Flow {
    // The caller's own busy state.
    std::function<void()> onStart, onEnd, onFailed;
    // After the steps were written (may be empty).
    std::function<void()> onImported;
    // True: the steps become this to-do's checklist; false: a new to-do in a list chosen on the card.
    bool importToMain = true;
  };
  // Generates the steps and shows them in the steps dialog over `context`; a
  // failure says "分解任务失败，请稍后重试".
  std::function<void(QWidget* context, const TodoItem& todo, TodoManager& todos, Flow flow)> generateAndShow;
  // The steps alone, for the to-do editor's sub-tasks: the to-do with its new
  // checklist, or none when nothing could be made.
  std::function<void(const TodoItem& todo, std::function<void(std::optional<TodoItem>)> done)> generate;

  [[nodiscard]] bool available() const { return bool(generateAndShow) && bool(generate); }
};
