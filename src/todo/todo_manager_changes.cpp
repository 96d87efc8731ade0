// The to-do manager's changes: add, update, delete, reorder, clear, and the
// automatic completion of a finished series.
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_database.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QPointer>
#include <QTimer>

namespace {

// Runs `steps` one after the other; each calls its continuation once. The
// first error ends the run.
void runTodoSteps(std::shared_ptr<QList<std::function<void(TodoManager::Done)>>> steps, int index, TodoManager::Done done) {
  if (index >= steps->size()) {
    if (done) done({});
    return;
  }
  (*steps)[index]([steps, index, done](const QString& error) {
    if (!error.isEmpty()) {
      if (done) done(error);
      return;
    }
    runTodoSteps(steps, index + 1, done);
  });
}

// A mutation's turn in its chain: the action while the manager lives, the caller
// told of its end either way, and the chain let go after it.
OperationChain::Operation mutationStep(QPointer<TodoManager> self, std::function<void(TodoManager::Done)> action,
                                       TodoManager::Done done) {
  return [self, action = std::move(action), done = std::move(done)](OperationChain::Finished finished) {
    if (!self) {
      if (done) done(QStringLiteral("TodoManager gone"));
      return finished();
    }
    action([finished, done](const QString& error) {
      if (done) done(error);
      finished();
    });
  };
}

}  // namespace

void TodoManager::_serializeTodoMutation(const QString& id, std::function<void(Done finished)> action, Done done) {
  _mutations.run(id, mutationStep(this, std::move(action), std::move(done)));
}

void TodoManager::_serializeTodoMutations(const QStringList& ids, std::function<void(Done finished)> action, Done done) {
  // The action runs holding every to-do's chain at once.
  _mutations.runAll(ids, mutationStep(this, std::move(action), std::move(done)));
}

void TodoManager::writeTodo(const TodoItem& todo, bool isUpdate, Done done) {
  if (saveProxy) return saveProxy(todo, isUpdate, std::move(done));
  if (isTemp) return done({});
  if (isUpdate) database()->updateTodo(todo, std::move(done));
  else database()->insertTodo(todo, std::move(done));
}

void TodoManager::announceStored(StoreChange change, QList<const TodoItem*> shown) {
  // The popup window's writes are the main window's to tell (the copy tells its
  // own window only that it was read again); previews tell nobody.
  if (isTemp || ((saveProxy || deleteProxy) && change.kind != StoreChange::Kind::reloaded)) return;
  change.store = StoreKind::todos;
  change.whole = change.whole || shown.isEmpty();
  for (const TodoItem* t : shown) {
    if (!t) continue;
    if (!t->start || t->recurrence) change.whole = true;
    else change.ranges << DateRange{*t->start, t->end.value_or(*t->start)};
  }
  _engine.get<StoreChanges>().announce(change);
}

void TodoManager::_recordTagUsageAfterSave(const TodoItem& todo, const QSet<QString>& previousTags, bool syncToServer) {
  if (!cloudBound(syncToServer) || isWelcomeTip(todo) || !todoTagManager) return;
  QStringList added;
  for (const QString& id : todo.tagIds)
    if (!previousTags.contains(id)) added << id;
  if (added.isEmpty()) return;
  todoTagManager->recordUsage(added, [](const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("记录待办标签使用时间失败: ") + error);
  });
}

// ---------------------------------------------------------------------------
// Add and update

void TodoManager::addTodo(const TodoItem& todo, AddOptions options, Done done) {
  _serializeTodoMutation(todo.id, [this, todo, options](Done finished) { _addTodo(todo, options, std::move(finished)); },
                         std::move(done));
}

void TodoManager::_addTodo(TodoItem todo, const AddOptions& o, Done finished) {
  todo.updateCachedFields(seriesContext());
  todo.categoryId = QStringLiteral("default_category_todo");
  if (cloudBound(o.syncToServer) && !isWelcomeTip(todo)) todo.needsCloudSync = true;
  const DateTime at = now();
  const TodoPtr held = _todos.value(todo.id);
  QSet<QString> previousTags;
  for (const QString& id : held ? held->tagIds : o.inheritedTagIds) previousTags.insert(id);
  const bool isNew = !held;
  if (isNew && o.touchTimestamps) todo.createdAt = at;
  if (o.touchTimestamps) todo.updatedAt = at;
  QPointer<TodoManager> self(this);
  writeTodo(todo, false, [this, self, todo, held, o, previousTags, isNew, finished](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return finished(error);
    auto stored = std::make_shared<TodoItem>(todo);
    store(stored);
    _changedOne(held, stored);
    _recordTagUsageAfterSave(*stored, previousTags, o.syncToServer);
    if (isNew && o.syncToServer) {
      if (const auto& usage = _engine.get<EventStorePorts>().usage; usage && !isTemp)
        usage->reportFeatureUsage(QStringLiteral("create_todo"));
    }
    // Only a cloud-bound manager queues: temporary instances keep to memory.
    announceStored({.kind = StoreChange::Kind::saved, .ids = {stored->id}, .sync = isNew && cloudBound(o.syncToServer),
                    .pulled = o.pulled,
                    .reminders = o.scheduleReminders && o.syncToServer && !isBulkLoading() ? StoreChange::Reminders::follow
                                                                                           : StoreChange::Reminders::keep,
                    .serverReminders = cloudBound(o.syncToServer) ? StoreChange::ServerReminders::follow
                                                                  : StoreChange::ServerReminders::keep,
                    .versions = TodoVersions{{.step = isNew ? TodoStep::added : TodoStep::updated, .before = held,
                                              .after = stored}}},
                   {held.get(), stored.get()});
    if (o.notifyChange) refresh();
    finished({});
  });
}

void TodoManager::updateTodo(const TodoItem& todo, UpdateOptions options, Done done) {
  UpdateRun run{options.refreshReminders, options.syncToServer, options.touchTimestamps, options.notifyChange, {},
                options.pulled};
  _serializeTodoMutation(todo.id, [this, todo, run](Done finished) { _updateTodo(todo, run, std::move(finished)); },
                         std::move(done));
}

void TodoManager::_updateTodo(TodoItem todo, const UpdateRun& r, Done finished) {
  const TodoPtr old = _todos.value(todo.id);
  if (!old) return finished({});
  QSet<QString> oldTags(old->tagIds.begin(), old->tagIds.end());
  const bool schedule = r.refreshReminders && !isBulkLoading() && r.syncToServer;
  if (r.touchTimestamps) todo.updatedAt = now();
  if (cloudBound(r.syncToServer) && !isWelcomeTip(todo)) todo.needsCloudSync = true;
  todo.updateCachedFields(seriesContext());
  QPointer<TodoManager> self(this);
  writeTodo(todo, true, [this, self, todo, old, oldTags, schedule, r, finished](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return finished(error);
    if (r.shouldAbort && r.shouldAbort()) return finished({});
    if (!_todos.contains(todo.id)) return finished({});  // deleted meanwhile
    auto stored = std::make_shared<TodoItem>(todo);
    hold(stored);
    _indexRemoteId(*stored, old->remoteId);
    _changedOne(old, stored);
    _recordTagUsageAfterSave(*stored, oldTags, r.syncToServer);
    if (cloudBound(r.syncToServer) && !isWelcomeTip(*stored) && old->isCompleted != stored->isCompleted) {
      if (const auto& usage = _engine.get<EventStorePorts>().usage)
        usage->reportClientAction(stored->isCompleted ? QStringLiteral("action_todo_complete")
                                                      : QStringLiteral("action_todo_reopen"),
                                  Json{{"has_due_date", stored->start ? "true" : "false"},
                                       {"priority", TodoPriorityExt::name(stored->priority).toStdString()},
                                       {"has_recurrence", stored->recurrence ? "true" : "false"}});
    }
    announceStored({.kind = StoreChange::Kind::saved, .ids = {stored->id}, .sync = cloudBound(r.syncToServer),
                    .pulled = r.pulled,
                    .shown = !r.syncStateOnly,
                    .reminders = schedule             ? StoreChange::Reminders::follow
                                 : r.refreshReminders ? StoreChange::Reminders::cancel
                                                      : StoreChange::Reminders::keep,
                    .serverReminders = cloudBound(r.syncToServer) ? StoreChange::ServerReminders::follow
                                                                  : StoreChange::ServerReminders::keep,
                    .versions = TodoVersions{{.step = TodoStep::updated, .before = old, .after = stored}}},
                   {old.get(), stored.get()});
    if (r.notifyChange && !r.syncStateOnly) refresh();
    finished({});
  });
}

// ---------------------------------------------------------------------------
// Deletes

void TodoManager::deleteTodo(const QString& id, DeleteOptions options, Done done) {
  // In the chain of the id, so that an add or update of the same to-do
  // cannot write its row back after the delete.
  _serializeTodoMutation(id, [this, id, options](Done finished) { _deleteTodo(id, options, std::move(finished)); },
                         std::move(done));
}

void TodoManager::_deleteTodo(const QString& id, const DeleteOptions& o, Done finished) {
  const TodoPtr old = _todos.value(id);
  const QString clientId = old ? old->id.trimmed() : QString();
  QPointer<TodoManager> self(this);
  // The row goes first: memory and the cloud hear of the delete only once
  // it is stored, so a failed delete leaves the to-do where it was.
  const auto afterRow = [this, self, id, old, clientId, o, finished](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return finished(error);
    removeRemoteIdEntries(old.get(), id);
    release(id);
    _changedOne(old, nullptr);
    if (old)
      announceStored({.kind = StoreChange::Kind::removed, .ids = {id}, .sync = o.syncToServer, .pulled = o.pulled,
                      .reminders = o.cancelReminders ? StoreChange::Reminders::cancel : StoreChange::Reminders::keep,
                      .serverReminders = StoreChange::ServerReminders::drop,
                      .versions = TodoVersions{{.step = TodoStep::removed, .before = old}}},
                     {old.get()});
    if (o.notifyChange) refresh();
    if (o.syncToServer && old && !isWelcomeTip(*old) && !isTemp)
      if (const auto& usage = _engine.get<EventStorePorts>().usage) usage->reportEvent(QStringLiteral("delete_todo"));
    finished({});
  };
  if (deleteProxy) deleteProxy(id, afterRow);
  else if (isTemp) afterRow({});
  else database()->deleteTodo(id, afterRow);
}

void TodoManager::deleteTodos(const QStringList& ids, DeleteManyOptions o, Done done) {
  QPointer<TodoManager> self(this);
  const auto afterRows = [this, self, ids, o, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      if (done) done(error);
      return;
    }
    TodoVersions removed;
    QList<std::pair<TodoPtr, TodoPtr>> gone;
    for (const QString& id : ids) {
      const TodoPtr held = _todos.value(id);
      if (held) removed << TodoVersion{.step = TodoStep::removed, .before = held};
      removeRemoteIdEntries(held.get(), id);
      release(id);
      gone << std::pair{held, TodoPtr()};
    }
    _changed(gone);
    announceStored({.kind = StoreChange::Kind::removed, .ids = ids, .sync = o.syncToServer,
                    .reminders = o.cancelReminders ? StoreChange::Reminders::cancel : StoreChange::Reminders::keep,
                    .serverReminders = o.syncToServer && o.cancelRemoteReminders ? StoreChange::ServerReminders::drop
                                                                                 : StoreChange::ServerReminders::keep,
                    .versions = removed},
                   {});
    _notifyDataChanged();
    refresh();
    if (done) done({});
  };
  if (deleteProxy) {
    // One proxy call per id, in order.
    auto steps = std::make_shared<QList<std::function<void(Done)>>>();
    for (const QString& id : ids) *steps << [this, id](Done next) { deleteProxy(id, next); };
    runTodoSteps(steps, 0, afterRows);
  } else if (isTemp) {
    afterRows({});
  } else {
    database()->deleteTodos(ids, afterRows);
  }
}

// ---------------------------------------------------------------------------
// Several changes as one

namespace {
// Rows of a large batch made ready, or taken into memory and told, in one turn.
constexpr qsizetype kRowsPerTurn = 1000;
}  // namespace

struct TodoManager::SavedTogether {
  QList<TodoItem> added, updated;  // as the caller gave them
  QSet<QString> removing;
  QList<TodoItem> inserts, updates;  // each row as the single operations would write it
  QStringList removed;
  TodoSeriesContext context;
  DateTime at;
  bool cloud = false;
  qsizetype next = 0;  // the first row not yet made ready, then the first added row not yet in memory
  Done finished;
};

void TodoManager::saveTodosTogether(const QList<TodoItem>& added, const QList<TodoItem>& updated,
                                    const QStringList& removed, Done done) {
  QStringList ids;
  ids.reserve(removed.size() + added.size() + updated.size());
  for (const QString& id : removed) ids << id;
  for (const TodoItem& t : added) ids << t.id;
  for (const TodoItem& t : updated) ids << t.id;
  ids.removeAll(QString());
  _serializeTodoMutations(ids, [this, added, updated, removed](Done finished) {
    auto saving = std::make_shared<SavedTogether>();
    saving->added = added;
    saving->updated = updated;
    for (const QString& id : removed)
      if (!id.isEmpty() && !saving->removing.contains(id)) {
        saving->removing.insert(id);
        saving->removed << id;
      }
    saving->context = seriesContext();
    saving->at = now();
    saving->cloud = cloudBound(true);
    saving->inserts.reserve(added.size());
    saving->finished = std::move(finished);
    _prepareSavedTogether(saving);
  }, std::move(done));
}

void TodoManager::_prepareSavedTogether(const std::shared_ptr<SavedTogether>& s) {
  // The added rows, then the updated ones, a slice per turn: the batch's
  // chains are held, so no other change of these to-dos comes between.
  const qsizetype total = s->added.size() + s->updated.size();
  const qsizetype until = std::min(total, s->next + kRowsPerTurn);
  for (; s->next < until; ++s->next) {
    if (s->next < s->added.size()) {
      TodoItem todo = s->added.at(s->next);
      if (s->removing.contains(todo.id)) continue;
      todo.updateCachedFields(s->context);
      todo.categoryId = QStringLiteral("default_category_todo");
      if (s->cloud && !isWelcomeTip(todo)) todo.needsCloudSync = true;
      if (!_todos.contains(todo.id)) todo.createdAt = s->at;
      todo.updatedAt = s->at;
      s->inserts << std::move(todo);
    } else {
      TodoItem todo = s->updated.at(s->next - s->added.size());
      if (s->removing.contains(todo.id) || !_todos.contains(todo.id)) continue;
      todo.updatedAt = s->at;
      if (s->cloud && !isWelcomeTip(todo)) todo.needsCloudSync = true;
      todo.updateCachedFields(s->context);
      s->updates << std::move(todo);
    }
  }
  if (s->next < total) {
    QPointer<TodoManager> self(this);
    QTimer::singleShot(0, this, [self, s] {
      if (self) self->_prepareSavedTogether(s);
    });
    return;
  }
  s->added = {};
  s->updated = {};
  s->removing = {};
  s->next = 0;
  _writeSavedTogether(s);
}

void TodoManager::_applySavedTogether(const std::shared_ptr<SavedTogether>& saved) {
  const bool cloud = saved->cloud;
  const auto reminders = isBulkLoading() ? StoreChange::Reminders::keep : StoreChange::Reminders::follow;
  const auto serverReminders = cloud ? StoreChange::ServerReminders::follow : StoreChange::ServerReminders::keep;
  QList<std::pair<TodoPtr, TodoPtr>> changes;
  // One notice for each kind of change in a slice, whatever the slice's size:
  // the followers (the views, the reminders, the sync queue) take it in one go.
  struct Told {
    StoreChange change;
    QList<const TodoItem*> shown;
    void add(const QString& id, TodoVersion version) {
      for (const TodoItem* t : {version.before.get(), version.after.get()})
        if (t) shown << t;
      change.ids << id;
      std::any_cast<TodoVersions&>(change.versions) << std::move(version);
    }
  };
  const auto told = [](StoreChange change) {
    change.versions = TodoVersions{};
    return Told{std::move(change), {}};
  };
  Told added = told({.kind = StoreChange::Kind::saved, .sync = cloud, .reminders = reminders,
                     .serverReminders = serverReminders});
  Told replaced = told({.kind = StoreChange::Kind::saved, .sync = false, .reminders = reminders,
                        .serverReminders = serverReminders});
  Told changedOnes = told({.kind = StoreChange::Kind::saved, .sync = cloud,
                           .reminders = isBulkLoading() ? StoreChange::Reminders::cancel : StoreChange::Reminders::follow,
                           .serverReminders = serverReminders});
  Told gone = told({.kind = StoreChange::Kind::removed, .sync = true, .reminders = StoreChange::Reminders::cancel,
                    .serverReminders = StoreChange::ServerReminders::drop});
  const qsizetype until = std::min(saved->inserts.size(), saved->next + kRowsPerTurn);
  for (qsizetype i = saved->next; i < until; ++i) {
    // Read only: the writer's copy of the rows may still share them.
    const TodoItem& todo = saved->inserts.at(i);
    const TodoPtr held = _todos.value(todo.id);
    auto stored = std::make_shared<TodoItem>(todo);
    store(stored);
    changes << std::pair{held, stored};
    QSet<QString> previousTags;
    if (held) previousTags = QSet<QString>(held->tagIds.begin(), held->tagIds.end());
    _recordTagUsageAfterSave(*stored, previousTags, true);
    if (!held && !isTemp)
      if (const auto& usage = _engine.get<EventStorePorts>().usage) usage->reportFeatureUsage(QStringLiteral("create_todo"));
    (held ? replaced : added)
        .add(stored->id, {.step = held ? TodoStep::updated : TodoStep::added, .before = held, .after = stored});
  }
  saved->next = until;
  const bool last = until == saved->inserts.size();
  if (last) {
    for (const TodoItem& todo : std::as_const(saved->updates)) {
      const TodoPtr old = _todos.value(todo.id);
      if (!old) continue;  // deleted meanwhile
      auto stored = std::make_shared<TodoItem>(todo);
      hold(stored);
      changes << std::pair{old, stored};
      _indexRemoteId(*stored, old->remoteId);
      _recordTagUsageAfterSave(*stored, QSet<QString>(old->tagIds.begin(), old->tagIds.end()), true);
      changedOnes.add(stored->id, {.step = TodoStep::updated, .before = old, .after = stored});
    }
    for (const QString& id : std::as_const(saved->removed)) {
      const TodoPtr old = _todos.value(id);
      removeRemoteIdEntries(old.get(), id);
      release(id);
      changes << std::pair{old, TodoPtr()};
      if (!old) continue;
      gone.add(id, {.step = TodoStep::removed, .before = old});
      if (!isWelcomeTip(*old) && !isTemp)
        if (const auto& usage = _engine.get<EventStorePorts>().usage) usage->reportEvent(QStringLiteral("delete_todo"));
    }
  }
  for (Told* t : {&added, &replaced, &changedOnes, &gone})
    if (!t->change.ids.isEmpty()) announceStored(std::move(t->change), std::move(t->shown));
  _changed(changes);
  if (!last) {
    QPointer<TodoManager> self(this);
    QTimer::singleShot(0, this, [self, saved] {
      if (self) self->_applySavedTogether(saved);
    });
    return;
  }
  refresh();
  saved->finished({});
}

void TodoManager::_writeSavedTogether(const std::shared_ptr<SavedTogether>& saving) {
  QPointer<TodoManager> self(this);
  // What the store holds reaches memory and the followers (the views, the
  // reminders, the sync queue) a slice of added rows per turn of the loop, in
  // order, with the updates and removals after the last slice: a batch of
  // 100,000 never holds the loop in one turn. The rows stay held until then.
  const auto afterRows = [this, self, saving](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) return saving->finished(error);
    _applySavedTogether(saving);
  };
  if (saveProxy || deleteProxy) {
    // The popup window hands each change to the main window, one after the other.
    auto steps = std::make_shared<QList<std::function<void(Done)>>>();
    for (const TodoItem& todo : std::as_const(saving->inserts))
      *steps << [this, todo](Done next) { saveProxy ? saveProxy(todo, false, next) : next({}); };
    for (const TodoItem& todo : std::as_const(saving->updates))
      *steps << [this, todo](Done next) { saveProxy ? saveProxy(todo, true, next) : next({}); };
    for (const QString& id : std::as_const(saving->removed))
      *steps << [this, id](Done next) { deleteProxy ? deleteProxy(id, next) : next({}); };
    runTodoSteps(steps, 0, afterRows);
  } else if (isTemp) {
    afterRows({});
  } else {
    database()->writeTodos(saving->inserts, saving->updates, saving->removed, afterRows);
  }
}

void TodoManager::clearAllLocalData(Done done) {
  // Every cleared to-do's reminders go (not while a bulk load has scheduled none).
  StoreChange cleared = StoreChange::of(StoreKind::todos, StoreChange::Kind::reloaded);
  if (!isBulkLoading()) {
    TodoVersions versions;
    _todos.forEach([&](const QString&, const TodoPtr& t) { versions << TodoVersion{.step = TodoStep::removed, .before = t}; });
    cleared.reminders = StoreChange::Reminders::cancel;
    cleared.versions = versions;
  }
  const auto clearMemory = [this, cleared] {
    releaseAll();
    _remoteIdIndex.clear();
    _sorted.clear();
    _changedAll();
    announceStored(cleared, {});
    _notifyDataChanged();
    refresh();
  };
  if (isTemp) {
    clearMemory();
    if (done) done({});
    return;
  }
  QPointer<TodoManager> self(this);
  database()->clearAll([self, clearMemory, done](const QString& error) {
    if (!self) return;
    if (error.isEmpty()) clearMemory();
    if (done) done(error);
  });
}

// ---------------------------------------------------------------------------
// Reorder, series completion and split

void TodoManager::reorderTodos(const QList<TodoPtr>& todos, Done done) {
  auto changed = std::make_shared<QStringList>();
  auto versions = std::make_shared<TodoVersions>();
  auto steps = std::make_shared<QList<std::function<void(Done)>>>();
  for (int i = 0; i < todos.size(); ++i) {
    const QString id = todos[i]->id;
    *steps << [this, id, i, changed, versions](Done next) {
      // Each write runs in the chain of its to-do, behind any add or update.
      _serializeTodoMutation(id, [this, id, i, changed, versions](Done finished) {
        const TodoPtr held = _todos.value(id);
        if (!held || held->isCompleted || held->order == i) return finished({});
        const bool cloud = !isTemp && !saveProxy && !isWelcomeTip(*held);
        auto copy = std::make_shared<TodoItem>(*held);
        copy->order = i;
        copy->updatedAt = now();
        if (cloud) copy->needsCloudSync = true;
        writeTodo(*copy, true, [this, held, copy, changed, versions, finished](const QString& error) {
          if (!error.isEmpty()) return finished(error);
          if (!_todos.contains(copy->id)) return finished({});
          hold(copy);
          _changedOne(held, copy);
          *changed << copy->id;
          // A to-do the cloud has not seen yet goes up as new (the welcome tips stay here).
          *versions << TodoVersion{.step = copy->remoteId.isEmpty() ? TodoStep::added : TodoStep::updated,
                                     .before = held, .after = copy};
          finished({});
        });
      }, next);
    };
  }
  QPointer<TodoManager> self(this);
  runTodoSteps(steps, 0, [this, self, changed, versions, done](const QString& error) {
    if (self && !changed->isEmpty()) {
      refresh();
      announceStored({.kind = StoreChange::Kind::saved, .ids = *changed, .sync = true, .versions = *versions}, {});
    }
    if (done) done(error);
  });
}

void TodoManager::evaluateAndAutoCompleteSeries(const TodoItem& todo, std::function<void(bool, QString)> done) {
  if (!todo.recurrence) return done(todo.isCompleted, {});
  if (todo.isCompleted) return done(true, {});
  const TodoSeriesContext context = seriesContext();
  if (!todo.isSeriesFullyCovered(false, context.workState)) return done(false, {});
  TodoItem copy = todo;
  copy.isCompleted = true;
  copy.completedAt = now();
  updateTodo(copy, [done](const QString& error) { done(error.isEmpty(), error); });
}

void TodoManager::splitTodoSeries(const TodoItem& shortenedMasterIn, const TodoItem& newSeriesIn,
                                  const QStringList& inheritedTagIds, Done done) {
  const QString masterId = shortenedMasterIn.id;
  _serializeTodoMutation(masterId, [this, shortenedMasterIn, newSeriesIn, inheritedTagIds](Done finished) {
    const TodoPtr old = _todos.value(shortenedMasterIn.id);
    if (!old) return finished(QStringLiteral("待办不存在: ") + shortenedMasterIn.id);
    const TodoSeriesContext context = seriesContext();
    const DateTime at = now();
    const bool cloud = cloudBound(true);
    TodoItem master = shortenedMasterIn;
    master.updatedAt = at;
    if (cloud && !isWelcomeTip(master)) master.needsCloudSync = true;
    master.updateCachedFields(context);
    // The new series is a to-do the cloud does not know yet.
    TodoItem added = newSeriesIn;
    added.remoteId.clear();
    added.syncStatus = SyncStatus::pending;
    added.syncRetryCount = 0;
    added.setLastSyncAttempt(std::nullopt);
    added.setSyncError(std::nullopt);
    added.categoryId = QStringLiteral("default_category_todo");
    added.createdAt = at;
    added.updatedAt = at;
    added.needsCloudSync = cloud;
    added.updateCachedFields(context);
    const auto afterWrite = [this, old, master, added, inheritedTagIds, cloud, finished](const QString& error) {
      if (!error.isEmpty()) return finished(error);
      auto storedMaster = std::make_shared<TodoItem>(master);
      auto storedNew = std::make_shared<TodoItem>(added);
      hold(storedMaster);
      _indexRemoteId(*storedMaster, old->remoteId);
      store(storedNew);
      _changed({{old, storedMaster}, {nullptr, storedNew}});
      _recordTagUsageAfterSave(*storedNew, QSet<QString>(inheritedTagIds.begin(), inheritedTagIds.end()), true);
      if (cloud) {
        if (const auto& usage = _engine.get<EventStorePorts>().usage) usage->reportFeatureUsage(QStringLiteral("create_todo"));
      }
      announceStored({.kind = StoreChange::Kind::saved, .ids = {storedMaster->id, storedNew->id}, .sync = cloud,
                      .reminders = isBulkLoading() ? StoreChange::Reminders::keep : StoreChange::Reminders::follow,
                      .serverReminders = cloud ? StoreChange::ServerReminders::follow : StoreChange::ServerReminders::keep,
                      .versions = TodoVersions{{.step = TodoStep::updated, .before = old, .after = storedMaster},
                                               {.step = TodoStep::added, .after = storedNew}}},
                     {old.get(), storedNew.get()});
      refresh();
      finished({});
    };
    if (saveProxy) {
      // The popup window hands both to the main window, which splits there.
      saveProxy(master, true, [this, added, afterWrite](const QString& error) {
        if (!error.isEmpty()) return afterWrite(error);
        saveProxy(added, false, afterWrite);
      });
    } else if (isTemp) {
      afterWrite({});
    } else {
      database()->replaceSeries(master, added, afterWrite);
    }
  }, std::move(done));
}
