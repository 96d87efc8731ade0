#include "todo/todo_delete_flow.h"

#include "calendar/event/event_manager.h"
#include "calendar/event/series_changes.h"
#include "todo/todo_manager.h"

namespace TodoDeleteFlow {

QString confirmTitle(const std::optional<EditScope>& scope) {
  return scope ? QStringLiteral("确认删除") : QStringLiteral("删除待办");
}

QString confirmMessage(const TodoItem& todo, const std::optional<EditScope>& scope) {
  QString title = todo.title.trimmed();
  if (title.isEmpty()) title = QStringLiteral("无标题");
  if (!scope) return QStringLiteral("确定删除待办「") + title + QStringLiteral("」吗？此操作不可撤销。");
  switch (*scope) {
    case EditScope::single: return QStringLiteral("确定删除当前待办「") + title + QStringLiteral("」吗？");
    case EditScope::future:
      return QStringLiteral("确定删除当前及以后所有待办「") + title + QStringLiteral("」吗？此操作不可撤销。");
    case EditScope::all: break;
  }
  return QStringLiteral("确定删除整个系列「") + title + QStringLiteral("」吗？此操作不可撤销。");
}

namespace {

void confirmThen(const Hooks& hooks, const TodoItem& todo, const std::optional<EditScope>& scope,
                 std::function<void()> go, std::function<void(bool)> done) {
  if (!hooks.confirm) return done(false);
  hooks.confirm(confirmTitle(scope), confirmMessage(todo, scope), [go, done](bool yes) {
    if (!yes) return done(false);
    go();
  });
}

// Stores the changed master, completes a finished finite series, refreshes.
void storeMaster(TodoManager& todos, EventManager& events, const TodoItem& master, std::function<void()> refresh,
                 std::function<void(bool)> done) {
  todos.updateTodo(master, [&todos, master, refresh, done](const QString& error) {
    if (!error.isEmpty()) return done(false);
    todos.evaluateAndAutoCompleteSeries(master, [&todos, refresh, done](bool, const QString&) {
      todos.refresh();
      refresh();
      done(true);
    });
  });
  (void)events;
}

}  // namespace

void deleteTodoWithScope(TodoManager& todos, EventManager& events, const TodoItem& todo, Hooks hooks,
                         std::function<void(bool)> done) {
  const auto series = TodoManager::parseSeriesInstance(todos, todo);
  const TodoPtr master = series.master ? todos.getTodoById(series.masterId) : nullptr;
  if (!master) {
    events.refreshAll();
    return done(false);
  }
  if (!master->recurrence) {
    const bool dated = todo.start.has_value();
    const QString id = todo.id;
    return confirmThen(hooks, todo, std::nullopt, [&todos, &events, id, dated, done] {
      todos.deleteTodo(id, [&todos, &events, dated, done](const QString& error) {
        if (dated)
          events.refreshAll();
        else
          todos.refresh();
        done(error.isEmpty());
      });
    }, done);
  }
  if (!hooks.askScope) return done(false);
  hooks.askScope([&todos, &events, todo, hooks, series, done](std::optional<EditScope> scope) {
    if (!scope) return done(false);
    if (*scope == EditScope::future && todo.id == series.masterId) scope = EditScope::all;
    confirmThen(hooks, todo, scope, [&todos, &events, scope, series, done] {
      const TodoPtr stored = todos.getTodoById(series.masterId);
      if (!stored) return done(false);
      if (*scope == EditScope::all) {
        todos.deleteTodo(stored->id, [&events, done](const QString& error) {
          events.refreshAll();
          done(error.isEmpty());
        });
        return;
      }
      // One occurrence or a cut need the occurrence's day.
      if (!series.date || !stored->recurrence) return done(false);
      TodoItem m = *stored;
      const DateTime day = *series.date;
      if (*scope == EditScope::single) {
        SeriesChanges::excludeDay(m, day);
        const DateTime from = SeriesChanges::midnightOf(day);
        return storeMaster(todos, events, m, [&events, from] { events.refreshRange(from, from.addDays(1)); }, done);
      }
      const DateTime occurrence = SeriesChanges::occurrenceOn(m, day);
      m.recurrence = events.splitSeriesBefore(m, occurrence, occurrence, m.allDay).before;
      storeMaster(todos, events, m, [&events] { events.refreshAll(); }, done);
    }, done);
  });
}

}  // namespace TodoDeleteFlow
