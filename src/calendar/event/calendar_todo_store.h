#pragma once

#include "calendar/event/todo_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What the calendar's core asks of the to-do store, which sits above it and
// implements this (TodoManager): the to-dos whose reminders the notification
// manager schedules and opens, and the writes of a to-do series' changes
// (SeriesChanges). The notification manager reaches the engine's store
// through EventStorePorts::todoStore.
class CalendarTodoStore {
 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  virtual ~CalendarTodoStore() = default;

  // Every held to-do.
  [[nodiscard]] virtual QList<std::shared_ptr<TodoItem>> getAllTodos() const = 0;
  // A held to-do, or an occurrence copy for "<master id>__YYYY-MM-DD", or null.
  [[nodiscard]] virtual std::shared_ptr<TodoItem> getTodoById(const QString& id) const = 0;
  // The current time and work-day table of the series queries.
  [[nodiscard]] virtual TodoSeriesContext seriesContext() const = 0;
  virtual void updateTodo(const TodoItem& todo, Done done) = 0;
  // The shortened series master and the to-do split off it, in one transaction.
  virtual void splitTodoSeries(const TodoItem& shortenedMaster, const TodoItem& newSeries,
                               const QStringList& inheritedTagIds, Done done) = 0;
};
