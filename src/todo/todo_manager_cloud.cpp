// What the cloud sync engine calls on the to-do manager: unsynced to-dos,
// pulled changes, upload acknowledgements, the logout purge and the welcome tips.
#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QPointer>

QList<TodoPtr> TodoManager::getUnsyncedTodos() const {
  QList<TodoPtr> out;
  _todos.forEach([&](const QString&, const TodoPtr& t) {
    if (!isWelcomeTip(*t) && (t->remoteId.isEmpty() || t->needsCloudSync)) out << t;
  });
  return out;
}

bool TodoManager::hasUnconfirmedCloudEdits() const {
  bool any = false;
  _todos.forEach([&](const QString&, const TodoPtr& t) {
    if (!any && !isWelcomeTip(*t) && t->needsCloudSync) any = true;
  });
  return any;
}

void TodoManager::upsertFromServer(const TodoItem& pulled, const Json& row, std::function<void(bool, QString)> done,
                                   bool overUnsent) {
  if (pulled.remoteId.isEmpty()) return done(false, {});
  const TodoPtr local = getTodoByRemoteId(pulled.remoteId);
  if (local && local->needsCloudSync && !overUnsent) return done(false, {});
  if (const auto& queue = ports().syncQueue; !overUnsent && queue && queue->hasPendingTodoMutation(pulled.remoteId))
    return done(false, {});
  TodoItem todo = pulled;
  if (const TodoPtr clash = _todos.value(todo.id); clash && clash->remoteId.trimmed() != pulled.remoteId.trimmed())
    todo.id = newItemId();
  if (!local) {
    addTodo(todo, AddOptions{.notifyChange = false, .syncToServer = false, .touchTimestamps = false, .pulled = true},
            [done](const QString& error) { done(error.isEmpty(), error); });
    return;
  }
  // The pulled copy is the later write in the server's order: no clock decides.
  if (const auto& reminders = ports().serverReminders)
    todo.reminders = reminders->preserveSyncedReminderSettings(local->reminders, todo.reminders, row);
  todo.id = local->id;
  todo.remoteId = local->remoteId;
  todo.createdAt = todo.createdAt ? todo.createdAt : local->createdAt;
  todo.updatedAt = todo.updatedAt ? todo.updatedAt : local->updatedAt;
  updateTodo(todo, UpdateOptions{.notifyChange = false, .syncToServer = false, .touchTimestamps = false, .pulled = true},
             [done](const QString& error) { done(error.isEmpty(), error); });
}

void TodoManager::deleteByRemoteId(const QString& remoteId, Done done) {
  const TodoPtr local = getTodoByRemoteId(remoteId);
  if (!local) {
    if (done) done({});
    return;
  }
  // Decided in the to-do's chain of changes: an edit still being written
  // when the cloud's delete arrives keeps the to-do.
  const QString id = local->id;
  _serializeTodoMutation(
      id,
      [this, id, remoteId](Done finished) {
        const TodoPtr held = _todos.value(id);
        const auto& queue = ports().syncQueue;
        if (!held || held->needsCloudSync || (queue && queue->hasPendingTodoMutation(remoteId))) return finished({});
        // Quiet: the pull's end refreshes the store's observers once.
        _deleteTodo(id, DeleteOptions{.notifyChange = false, .syncToServer = false, .pulled = true},
                    std::move(finished));
      },
      std::move(done));
}

void TodoManager::acknowledgeCloudSave(const QString& id, std::function<bool(const TodoItem&)> stillMatches,
                                       const QString& remoteId, std::function<bool()> shouldAbort,
                                       std::function<void(TodoPtr, QString)> done) {
  auto result = std::make_shared<TodoPtr>();
  _serializeTodoMutation(
      id,
      [this, id, stillMatches, remoteId, shouldAbort, result](Done finished) {
        if (shouldAbort && shouldAbort()) return finished({});
        const TodoPtr held = _todos.value(id);
        if (!held) return finished({});
        const bool matches = stillMatches ? stillMatches(*held) : true;
        TodoItem copy = *held;
        copy.remoteId = remoteId;
        copy.needsCloudSync = !matches;
        copy.syncStatus = matches ? SyncStatus::synced : SyncStatus::pending;
        // A to-do edited meanwhile keeps its pending state: that the views show already.
        const UpdateRun run{.refreshReminders = false,
                            .syncToServer = false,
                            .touchTimestamps = false,
                            .shouldAbort = shouldAbort,
                            .syncStateOnly = true};
        _updateTodo(copy, run, [this, id, shouldAbort, result, finished](const QString& error) {
          if (error.isEmpty() && !(shouldAbort && shouldAbort())) *result = _todos.value(id);
          finished(error);
        });
      },
      [done, result](const QString& error) {
        if (done) done(*result, error);
      });
}

void TodoManager::deleteSyncedTodos(const QSet<QString>& keepIds, Done done) {
  QStringList ids;
  _todos.forEach([&](const QString& id, const TodoPtr& t) {
    if (!t->remoteId.isEmpty() && !keepIds.contains(id)) ids << id;
  });
  if (ids.isEmpty()) {
    if (done) done({});
    return;
  }
  deleteTodos(ids, DeleteManyOptions{.cancelReminders = false, .cancelRemoteReminders = false, .syncToServer = false},
              std::move(done));
  logLine(QStringLiteral("deleteSyncedTodos 删除 ") + QString::number(ids.size()) + QStringLiteral(" 条已同步待办"));
}

void TodoManager::clearWelcomeTipsIfRealTodosExist(std::function<void(bool, QString)> done) {
  QStringList tips;
  bool real = false;
  _todos.forEach([&](const QString& id, const TodoPtr&) {
    if (isWelcomeTipId(id)) tips << id;
    else real = true;
  });
  if (tips.isEmpty() || !real) {
    if (done) done(false, {});
    return;
  }
  auto remaining = std::make_shared<QStringList>(tips);
  auto step = std::make_shared<std::function<void(QString)>>();
  std::weak_ptr<std::function<void(QString)>> weak = step;
  QPointer<TodoManager> self(this);
  *step = [this, self, remaining, weak, done](QString firstError) {
    if (!self) return;
    if (remaining->isEmpty()) {
      _notifyDataChanged();
      refresh();
      if (done) done(true, firstError);
      return;
    }
    const QString id = remaining->takeFirst();
    deleteTodo(id, DeleteOptions{.cancelReminders = false, .notifyChange = false, .syncToServer = false},
               [next = weak.lock(), firstError](const QString& error) { (*next)(firstError.isEmpty() ? error : firstError); });
  };
  (*step)({});
}
