#include "todo/todo_delete_flow.h"

#include "calendar/event/event_manager.h"
#include "calendar/event/series_changes.h"
#include "todo/todo_manager.h"

namespace TodoDeleteFlow {

QString confirmTitle(const std::optional<SeriesScope>& scope) {
  return scope ? QStringLiteral("确认删除") : QStringLiteral("删除待办");
}

QString confirmMessage(const TodoItem& todo, const std::optional<SeriesScope>& scope) {
  QString title = todo.title.trimmed();
  if (title.isEmpty()) title = QStringLiteral("无标题");
  if (!scope) return QStringLiteral("确定删除待办「") + title + QStringLiteral("」吗？此操作不可撤销。");
  if (SeriesChanges::detachesOccurrence(*scope)) return QStringLiteral("确定删除当前待办「") + title + QStringLiteral("」吗？");
  if (SeriesChanges::cutsSeries(*scope))
    return QStringLiteral("确定删除当前及以后所有待办「") + title + QStringLiteral("」吗？此操作不可撤销。");
  return QStringLiteral("确定删除整个系列「") + title + QStringLiteral("」吗？此操作不可撤销。");
}

namespace {

void confirmThen(const Hooks& hooks, const TodoItem& todo, const std::optional<SeriesScope>& scope,
                 std::function<void()> go, std::function<void(bool)> done) {
  if (!hooks.confirm) return done(false);
  hooks.confirm(confirmTitle(scope), confirmMessage(todo, scope), [go, done](bool yes) {
    if (!yes) return done(false);
    go();
  });
}

// Stores the changed master, completes a finished finite series, refreshes.
// The calendar hears of it from the to-do store.
void storeMaster(TodoManager& todos, const TodoItem& master, std::function<void(bool)> done) {
  todos.updateTodo(master, [&todos, master, done](const QString& error) {
    if (!error.isEmpty()) return done(false);
    todos.evaluateAndAutoCompleteSeries(master, [&todos, done](bool, const QString&) {
      todos.refresh();
      done(true);
    });
  });
}

}  // namespace

void deleteTodoWithScope(TodoManager& todos, const TodoItem& todo, Hooks hooks, std::function<void(bool)> done) {
  const auto series = TodoManager::parseSeriesInstance(todos, todo);
  const TodoPtr master = series.master ? todos.getTodoById(series.masterId) : nullptr;
  if (!master) return done(false);
  if (!master->recurrence) {
    const QString id = todo.id;
    return confirmThen(hooks, todo, std::nullopt, [&todos, id, done] {
      todos.deleteTodo(id, [&todos, done](const QString& error) {
        todos.refresh();
        done(error.isEmpty());
      });
    }, done);
  }
  if (!hooks.askScope) return done(false);
  SeriesChanges::askScope(hooks.askScope, todo.id != series.masterId, [&todos, todo, hooks, series, done](std::optional<SeriesScope> scope) {
    if (!scope) return done(false);
    confirmThen(hooks, todo, scope, [&todos, scope, series, done] {
      const TodoPtr stored = todos.getTodoById(series.masterId);
      if (!stored) return done(false);
      if (SeriesChanges::changesWholeSeries(*scope)) {
        todos.deleteTodo(stored->id, [&todos, done](const QString& error) {
          todos.refresh();
          done(error.isEmpty());
        });
        return;
      }
      // One occurrence or a cut need the occurrence's day.
      if (!series.date || !stored->recurrence) return done(false);
      TodoItem m = *stored;
      SeriesChanges::dropOccurrences(m, *scope, *series.date, todos.seriesContext().workState);
      storeMaster(todos, m, done);
    }, done);
  });
}

}  // namespace TodoDeleteFlow
