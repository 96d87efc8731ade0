#include "todo/list/todo_list_edit.h"

#include "calendar/event/calendar_item.h"
#include "engine/engine.h"
#include "todo/account/todo_account_manager.h"
#include "todo/todo_manager.h"
#include "todo/todo_store_ports.h"

#include <algorithm>
#include <memory>

namespace TodoListEdit {

namespace {
const QString kSaveFailed = QStringLiteral("保存清单失败，请重试");
const QString kDeleteFailed = QStringLiteral("删除清单失败，请重试");

bool accountHolds(const TodoAccountManager& accounts, const QString& accountId, const QString& listId) {
  const auto account = accounts.getAccount(accountId);
  if (!account) return false;
  for (const TodoListItem& l : account->lists)
    if (l.id == listId) return true;
  return false;
}
}  // namespace

std::optional<QString> validateName(const QString& name) {
  if (name.trimmed().isEmpty()) return QStringLiteral("名称不能为空");
  return std::nullopt;
}

void save(TodoAccountManager& accounts, const QString& accountId, const std::optional<TodoListItem>& existing,
          const QString& name, const QColor& color, std::function<void(QString)> done) {
  auto answer = [done](const QString& error) { done(error.isEmpty() ? QString() : kSaveFailed); };
  if (existing) {
    accounts.updateList(existing->copyWith({.name = name.trimmed(), .color = quint32(color.rgba())}), true, answer);
    return;
  }
  TodoListItemFields f;
  f.accountId = accountId;
  f.id = newItemId();
  f.name = name.trimmed();
  f.color = color.rgba();
  // A new list goes after the account's others (the inbox among them).
  if (const auto account = accounts.getAccount(accountId))
    for (const TodoListItem& l : account->lists) f.sortOrder = std::max(f.sortOrder, l.sortOrder + 1);
  accounts.addList(TodoListItem(f), true, answer);
}

QList<TodoItem> todosInList(TodoManager& todos, const QString& listId) {
  QList<TodoItem> out;
  for (const TodoPtr& t : todos.getAllTodos())
    if ((t->listId.isEmpty() ? QStringLiteral("inbox") : t->listId) == listId) out << *t;
  return out;
}

std::optional<QString> defaultMoveTarget(const QList<TodoListItem>& accountLists, const QString& listId) {
  std::optional<QString> first;
  for (const TodoListItem& l : accountLists) {
    if (l.id == listId) continue;
    if (l.id == QLatin1String("inbox")) return l.id;
    if (!first) first = l.id;
  }
  return first;
}

void deleteList(Engine& engine, TodoManager& todos, TodoAccountManager& accounts, const TodoListItem& list,
                TodoDisposal disposal, const QString& targetListId, std::function<void(QString)> done) {
  // The list's own account, and only when it holds the list: to-dos are not
  // moved or deleted for a list that cannot be deleted afterwards.
  if (!accountHolds(accounts, list.accountId, list.id)) return done(kDeleteFailed);
  if (disposal == TodoDisposal::move && targetListId.isEmpty() && !todosInList(todos, list.id).isEmpty())
    return done(kDeleteFailed);
  const QList<TodoItem> affected = todosInList(todos, list.id);
  auto step = std::make_shared<std::function<void(int)>>();
  Engine* e = &engine;
  TodoAccountManager* acc = &accounts;
  *step = [e, &todos, acc, list, affected, disposal, targetListId, done, step](int i) {
    if (i >= affected.size()) {
      acc->deleteList(list.accountId, list.id, true, [done, step](bool deleted, const QString& error) {
        done(deleted && error.isEmpty() ? QString() : kDeleteFailed);
        *step = nullptr;
      });
      return;
    }
    auto next = [done, step, i](const QString& error) {
      if (!error.isEmpty()) {
        done(kDeleteFailed);
        *step = nullptr;
        return;
      }
      (*step)(i + 1);
    };
    if (disposal == TodoDisposal::remove) return todos.deleteTodo(affected[i].id, next);
    TodoItem moved = affected[i];
    moved.listId = targetListId;
    TodoManager::UpdateOptions options;
    options.syncToServer = false;
    todos.updateTodo(moved, options, [e, moved, next](const QString& error) {
      const auto queue = e->get<TodoStorePorts>().syncQueue;
      if (error.isEmpty() && queue && !TodoManager::isWelcomeTip(moved))
        queue->addTodoSyncTask(moved, SyncOperationType::update, [](const QString&) {});
      next(error);
    });
  };
  (*step)(0);
}

}  // namespace TodoListEdit
