#pragma once

#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/local_times.h"
#include "todo/list/todo_list_item.h"
#include "todo/tag/todo_tag.h"
#include "todo/todo_completion_sound.h"
#include "todo/todo_manager.h"
#include "todo/todo_store_ports.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

// Recording stand-ins for the to-do stores' neighbours.
struct RecordingTodoSync final : TodoSyncQueue {
  QList<std::pair<QString, SyncOperationType>> tasks;  // to-do id, operation
  QList<std::pair<QString, SyncOperationType>> tagTasks;
  QList<std::pair<QString, SyncOperationType>> listTasks;
  QList<TodoItem> queuedTodos;
  QSet<QString> pendingRemoteIds;
  void addTodoSyncTask(const TodoItem& todo, SyncOperationType op, Done done) override {
    tasks.append({todo.id, op});
    queuedTodos.append(todo);
    done({});
  }
  bool hasPendingTodoMutation(const QString& remoteId) const override { return pendingRemoteIds.contains(remoteId); }
  void addTodoTagSyncTask(const TodoTag& tag, SyncOperationType op, Done done) override {
    tagTasks.append({tag.id, op});
    done({});
  }
  void addTodoListSyncTask(const TodoListItem& list, SyncOperationType op) override { listTasks.append({list.id, op}); }
};

struct RecordingTodoReminders final : TodoServerReminders {
  QStringList added, reported, cancelled;
  int doneCount = 0;
  void addTodo(const TodoItem& t) override { added << t.id; }
  void markTodosDone() override { ++doneCount; }
  void reportIncremental(const QList<TodoItem>& todos) override {
    for (const auto& t : todos) reported << t.id;
  }
  void cancelClientIds(const QStringList& ids, int dataType) override {
    if (dataType == 2) cancelled << ids;
  }
  std::optional<QList<EventReminder>> preserveSyncedReminderSettings(const std::optional<QList<EventReminder>>&,
                                                                      const std::optional<QList<EventReminder>>& pulled,
                                                                      const Json&) const override {
    return pulled;
  }
};

// Counts the to-do store's announced changes, which the desktop widgets follow.
struct RecordingTodoWidgets final {
  int updates = 0;
};

using test_times::at;

// Waits for one asynchronous call that answers with an error text.
inline QString waitFor(FunctionRef<void(std::function<void(const QString&)>)> call) {
  bool done = false;
  QString error;
  call([&](const QString& e) {
    error = e;
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return error;
}

// A main engine over a temporary data directory with recording neighbours.
struct TodoStore {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(2025, 5, 1, 9).microsecondsSinceEpoch());
  std::shared_ptr<RecordingTodoSync> sync = std::make_shared<RecordingTodoSync>();
  std::shared_ptr<RecordingTodoReminders> reminders = std::make_shared<RecordingTodoReminders>();
  std::shared_ptr<RecordingTodoWidgets> widgets = std::make_shared<RecordingTodoWidgets>();
  RecordingPorts eventPorts;
  std::unique_ptr<Engine> engine;
  WindowMessenger* messenger = nullptr;
  QStringList sounds;  // completion sounds played

  explicit TodoStore(WindowMessenger* m = nullptr) : messenger(m) { open(); }
  void open(EngineKind kind = EngineKind::main) {
    engine.reset();
    engine = std::make_unique<Engine>(
        Engine::Options{.kind = kind, .dataDir = dir.path(), .clock = clock, .messenger = messenger});
    auto& ports = engine->get<TodoStorePorts>();
    ports.syncQueue = sync;
    ports.serverReminders = reminders;
    QObject::connect(&engine->get<StoreChanges>(), &StoreChanges::changed, [widgets = widgets](const StoreChange& c) {
      if (c.store == StoreKind::todos) ++widgets->updates;
    });
    eventPorts.install(*engine);
    engine->get<TodoCompletionSound>().setAssetPlayer([this](const QString& asset, std::function<void(const QString&)> done) {
      sounds << asset;
      done({});
    });
  }
  TodoManager& manager() { return engine->get<TodoManager>(); }
  void load() { ASSERT_EQ(waitFor([&](auto done) { manager().loadFromDatabase(false, done); }), QString()); }
  void add(const TodoItem& t) { ASSERT_EQ(waitFor([&](auto done) { manager().addTodo(t, done); }), QString()); }
  void update(const TodoItem& t) { ASSERT_EQ(waitFor([&](auto done) { manager().updateTodo(t, done); }), QString()); }
};

inline TodoItem makeTodo(const QString& id, const QString& title, std::optional<DateTime> start = std::nullopt) {
  TodoItemFields f;
  f.id = id;
  f.title = title;
  f.start = start;
  return TodoItem(f);
}

inline QStringList idsOf(const QList<TodoPtr>& todos) {
  QStringList out;
  for (const auto& t : todos) out << t->id;
  return out;
}

// The to-do as todos.db holds it, read by a second engine on the same directory.
inline std::optional<TodoItem> storedTodo(const QString& dataDir, const QString& id) {
  Engine reader(Engine::Options{.kind = EngineKind::main, .dataDir = dataDir});
  bool loaded = false;
  reader.get<TodoManager>().loadFromDatabase(true, [&](const QString&) { loaded = true; });
  if (!waitUntil([&] { return loaded; })) return std::nullopt;
  const TodoPtr todo = reader.get<TodoManager>().getTodoById(id);
  return todo ? std::optional<TodoItem>(*todo) : std::nullopt;
}
