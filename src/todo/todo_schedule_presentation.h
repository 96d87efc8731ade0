#pragma once

#include "calendar/event/todo_item.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Engine;

// The rules every to-do view applies before it shows to-dos: the date that
// counts as a to-do's schedule, its label, the by-date and by-priority orders
// and the move into another date group. Plain functions of the to-dos, the
// engine's local zone and the given time.

// The schedule date as a local date-time (the engine's zone), or none.
[[nodiscard]] std::optional<DateTime> localTodoScheduleDate(Engine& engine, const TodoItem& todo,
                                                            const std::optional<DateTime>& occurrence = std::nullopt);
// Negative, 0 or positive; undated last.
[[nodiscard]] int compareTodoSchedules(Engine& engine, const TodoItem& a, const TodoItem& b);
// The same with each to-do's localTodoScheduleDate worked out before (a sort
// compares each to-do many times).
[[nodiscard]] int compareTodoSchedules(const TodoItem& a, const std::optional<DateTime>& aSchedule, const TodoItem& b,
                                       const std::optional<DateTime>& bSchedule);
// "今天", "明天 09:05", "3月5日", "2027年1月9日 08:00"; empty when undated.
[[nodiscard]] QString formatTodoScheduleLabel(Engine& engine, const TodoItem& todo, const DateTime& now,
                                              const std::optional<DateTime>& occurrence = std::nullopt,
                                              bool todayTimeOnly = false);
[[nodiscard]] int compareTodosForDateGroup(Engine& engine, const TodoItem& a, const TodoItem& b,
                                           bool customSortEnabled);
[[nodiscard]] int compareTodosForPriorityGroup(Engine& engine, const TodoItem& a, const TodoItem& b,
                                               bool customSortEnabled);
// The to-do dropped onto the date group of that title ("过期", "今天",
// "计划", "未计划"), as a changed copy to save.
[[nodiscard]] TodoItem moveTodoToDateGroup(Engine& engine, const TodoItem& todo, const QString& groupTitle,
                                           const DateTime& now);

// What the orders read of one to-do, worked out once so that a full sort
// converts each to-do's dates once instead of once per comparison.
struct TodoSortKey {
  const TodoItem* todo = nullptr;
  std::optional<DateTime> schedule;  // localTodoScheduleDate without occurrence
  // The schedule's local day as yyyymmdd and its minute of the day, worked out
  // once: a sort compares them many times.
  int scheduleDay = 0;
  int scheduleMinute = 0;
  bool hasRawSchedule = false;
  int bucket = 0;  // 0 near (overdue, today, within 30 days), 1 undated, 2 far
  qint64 completedAtSeconds = 0;
  qint64 createdAtSeconds = 0;
  int offsetDay = 0;  // the local day of repeatOffsetDate as yyyymmdd, 0 without
  qint64 remoteNumber = 0;
};
[[nodiscard]] TodoSortKey todoSortKey(Engine& engine, const TodoItem& todo);
[[nodiscard]] int compareTodoSortKeysForDateGroup(const TodoSortKey& a, const TodoSortKey& b, bool customSortEnabled);
[[nodiscard]] int compareTodoSortKeysForPriorityGroup(const TodoSortKey& a, const TodoSortKey& b,
                                                      bool customSortEnabled);
// Where `todo` goes in `sorted`, a list in the by-date order (by-priority with
// `byPriority`): the first place whose to-do does not come before it. The
// orders end on the id, so a held to-do has one place: a change moves one
// to-do by two binary searches instead of sorting them all again.
[[nodiscard]] qsizetype todoSortedPosition(Engine& engine, const QList<std::shared_ptr<TodoItem>>& sorted,
                                           const TodoItem& todo, bool byPriority, bool customSortEnabled);
