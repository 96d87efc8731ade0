#pragma once

#include "todo/todo_group.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Engine;
class EventManager;
class TodoManager;
class TodoTagManager;

// What a to-do row offers besides its tap: the right-click menu, the star,
// the quick date change (with the scope question for a series), the move to
// another list, the priority dialog and the sub-task marks. Each writes
// through the to-do store and then calls `onChanged`.
struct ContextMenuSection;

namespace TodoRowActions {

struct Context {
  Engine* engine = nullptr;
  QPointer<QWidget> widget;
  TodoManager* todos = nullptr;
  EventManager* events = nullptr;
  TodoTagManager* tags = nullptr;
  std::function<void()> onChanged;
};

void showContextMenu(const Context& c, const TodoPtr& todo, QPoint globalPos);
// The menu's sections for the row's to-do.
[[nodiscard]] QList<ContextMenuSection> contextMenuSections(const Context& c, const TodoPtr& todo);
void openDetail(const Context& c, const TodoPtr& todo);
void toggleStar(const Context& c, const TodoPtr& todo);
void quickChangeDate(const Context& c, const TodoPtr& todo);
void moveCategory(const Context& c, const TodoPtr& todo);
void setPriority(const Context& c, const TodoPtr& todo);
void editTags(const Context& c, const TodoPtr& todo);
// Flips a sub-task of an open to-do (a completed one's marks take no tap).
void toggleSubTask(const Context& c, const TodoPtr& todo, int index);
// Stores `todo`'s sub-tasks in the order the row shows them after a move
// (for a series, on its master), without a scope question; `onChanged` after.
void storeSubTaskOrder(const Context& c, const TodoPtr& todo);

// The list chooser of the move (one row and the batch): `preselected` or none; "确定" needs a choice.
void chooseList(Engine& engine, QWidget* context, std::optional<QString> preselected, bool requireChoice,
                std::function<void(std::optional<QString>)> done);
// The batch's priority chooser: none, low, medium, high as radio rows.
void choosePriority(Engine& engine, QWidget* context, std::optional<TodoPriority> preselected, bool requireChoice,
                    std::function<void(std::optional<TodoPriority>)> done);

}  // namespace TodoRowActions
