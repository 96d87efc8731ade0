#include "todo/todo_checklist_save.h"

#include "todo/todo_manager.h"
#include "utils/log.h"

void saveTodoChecklistOnly(TodoManager& todos, const TodoItem& shown, const QList<ChecklistItem>& checklist,
                           std::function<void(bool stored)> done) {
  const auto series = TodoManager::parseSeriesInstance(todos, shown);
  const TodoPtr target = series.isInstance ? (series.master ? todos.getTodoById(series.masterId) : nullptr)
                                           : todos.getTodoById(shown.id);
  if (!target) {
    if (done) done(false);
    return;
  }
  TodoItem fresh = *target;
  fresh.checklist = checklist;
  todos.updateTodo(fresh, [done](const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("保存待办失败: ") + error);
    if (done) done(error.isEmpty());
  });
}
