#pragma once

#include "calendar/event/event_reminder.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class TodoItem;
class TodoListItem;
class TodoTag;

// What the to-do stores and screens need of neighbours that live elsewhere:
// the cloud sync queue and its full sync and the server-side reminder set
// (the desktop widgets follow the stores' announced changes). Each neighbour installs its adapter in the engine's TodoStorePorts; a port left
// empty means that neighbour is absent, and the stores skip that side effect.
// Local notifications and usage reports go through the engine's
// EventStorePorts, which the event store shares.

enum class SyncOperationType { create, update, remove };

// The cloud sync queue.
class TodoSyncQueue {
 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  virtual ~TodoSyncQueue() = default;
  // Queues (merged with a queued entry of the same to-do) and saves the
  // queue; `done` follows the save.
  virtual void addTodoSyncTask(const TodoItem& todo, SyncOperationType operation, Done done) = 0;
  // A queued to-do entry carries this remote id.
  [[nodiscard]] virtual bool hasPendingTodoMutation(const QString& remoteId) const = 0;
  virtual void addTodoTagSyncTask(const TodoTag& tag, SyncOperationType operation, Done done) = 0;
  // Queues without saving the queue.
  virtual void addTodoListSyncTask(const TodoListItem& list, SyncOperationType operation) = 0;
};

// The cloud sync engine's full sync, which the to-do page's pull-down starts.
class TodoCloudSync {
 public:
  virtual ~TodoCloudSync() = default;
  // A full sync, or joins the one already running; `done` once it has finished.
  virtual void syncAll(std::function<void()> done) = 0;
};

// The server-side reminder set of the cloud sync.
class TodoServerReminders {
 public:
  virtual ~TodoServerReminders() = default;
  // The start-up warm-up: collects the to-do's future reminder rows.
  virtual void addTodo(const TodoItem& todo) = 0;
  virtual void markTodosDone() = 0;
  // Reports changed to-dos; not waited for.
  virtual void reportIncremental(const QList<TodoItem>& todos) = 0;
  // Drops the rows of these client ids (data type 2: to-dos); not waited for.
  virtual void cancelClientIds(const QStringList& ids, int dataType) = 0;
  // The reminders a pulled to-do keeps: local values of the keys the pulled
  // row does not carry stay.
  [[nodiscard]] virtual std::optional<QList<EventReminder>> preserveSyncedReminderSettings(
      const std::optional<QList<EventReminder>>& local, const std::optional<QList<EventReminder>>& pulled,
      const Json& row) const = 0;
};

struct TodoStorePorts {
  explicit TodoStorePorts(Engine&) {}

  std::shared_ptr<TodoSyncQueue> syncQueue;
  std::shared_ptr<TodoCloudSync> cloudSync;
  std::shared_ptr<TodoServerReminders> serverReminders;
};

// The widget kinds that show to-dos.
[[nodiscard]] const QStringList& todoWidgetKinds();
