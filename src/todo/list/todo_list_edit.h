#pragma once

#include "todo/list/todo_list_item.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class TodoAccountManager;
class TodoItem;
class TodoManager;

// What the list dialogs write: a new or changed list, and a list's deletion
// with its to-dos moved to another list or deleted.
namespace TodoListEdit {

[[nodiscard]] std::optional<QString> validateName(const QString& name);

// A new list of `accountId` (none given) or the given one renamed and
// recoloured; `done` gets "保存清单失败，请重试" on failure, else "".
void save(TodoAccountManager& accounts, const QString& accountId, const std::optional<TodoListItem>& existing,
          const QString& name, const QColor& color, std::function<void(QString error)> done);

// The to-dos in the list, completed ones too.
[[nodiscard]] QList<TodoItem> todosInList(TodoManager& todos, const QString& listId);
// The list the to-dos move to first: the inbox when it is another list of the
// account, else the first other list; none when there is no other list.
[[nodiscard]] std::optional<QString> defaultMoveTarget(const QList<TodoListItem>& accountLists, const QString& listId);

enum class TodoDisposal { move, remove };
// Deletes the list from its own account. Nothing moves or goes unless that
// account holds the list; `done` gets "删除清单失败，请重试" when the list
// stays (to-dos already handled stay handled).
void deleteList(Engine& engine, TodoManager& todos, TodoAccountManager& accounts, const TodoListItem& list,
                TodoDisposal disposal, const QString& targetListId, std::function<void(QString error)> done);

}  // namespace TodoListEdit
