#pragma once

// The todos.db a start-up benchmark launches with beside its events: `count`
// to-dos over two years around now, as a large list holds them: one in five
// undated, one in ten of the dated a daily or weekly series, a quarter
// completed, spread over the four priorities, the lists and a tag.

#include "calendar/event/todo_item.h"
#include "engine/clock.h"
#include "todo/todo_database.h"

#include <QEventLoop>
#include <QRandomGenerator>
#include <QString>

// Writes the to-dos into a new todos.db at `path`; the error, or empty.
inline QString writeStartupTodos(const QString& path, int count) {
  TodoDatabase db(path);
  QRandomGenerator rng(50000);
  QList<TodoItem> todos;
  todos.reserve(count);
  const DateTime now = DateTime::now(SystemClock());
  for (int i = 0; i < count; ++i) {
    TodoItemFields f;
    f.id = QStringLiteral("todo-%1").arg(i);
    f.title = QStringLiteral("待办 %1").arg(i);
    if (rng.bounded(5) != 0) {
      const DateTime start = DateTime::local(now.year() - 1 + int(rng.bounded(2)), 1 + int(rng.bounded(12)),
                                             1 + int(rng.bounded(28)), int(rng.bounded(24)), 15 * int(rng.bounded(4)));
      f.start = start;
      f.end = start.addMinutes(30);
      f.startTimezone = QStringLiteral("Asia/Shanghai");
      if (i % 10 == 0) f.recurrence = EventRecurrence(rng.bounded(2) ? FrequencyType::daily : FrequencyType::weekly);
    }
    f.priority = TodoPriority(rng.bounded(4));
    f.star = rng.bounded(6) == 0;
    f.isCompleted = rng.bounded(4) == 0;
    f.listId = QList<QString>{"", "work", "personal"}[int(rng.bounded(3))];
    f.tagIds = rng.bounded(2) ? QStringList{"default_tag_work"} : QStringList{};
    f.createdAt = DateTime::utc(2024, 12, 1).addSeconds(i);
    f.updatedAt = f.createdAt;
    todos << TodoItem(f);
  }
  // The database answers on the event loop: sleep in it until it has.
  QEventLoop loop;
  bool done = false;
  QString error;
  db.insertTodos(todos, [&](const QString& e) {
    error = e;
    done = true;
    loop.quit();
  });
  if (!done) loop.exec();
  return error;
}
