#pragma once

#include "calendar/event/todo_item.h"

#include <QList>

#include <functional>
#include <optional>

class Engine;
class TodoManager;

// The user's answer when an occurrence is ticked off while earlier ones are
// still open ("存在之前未完成的待办，如何处理？").
enum class EarlierOpenOccurrencesChoice {
  skipEarlier,         // "跳过之前所有未完成的": the series is split at this occurrence
  completeAllEarlier,  // "将之前未完成的全部设置为完成"
  cancel,              // "取消", or the dialog dismissed
};

struct TodoToggleOptions {
  // The occurrence to tick off or reopen; none: the to-do's own or the next open one.
  std::optional<DateTime> occurrenceDate;
  // Shows the three-way question and answers it; without one the toggle is cancelled.
  std::function<void(std::function<void(EarlierOpenOccurrencesChoice)> answer)> askAboutEarlierOccurrences;
  // Runs after a change.
  std::function<void()> onChanged;
};

// Ticks a to-do, or one occurrence of a repeating to-do, off, or reopens it,
// and saves every change through the manager. Answers false when the user
// cancelled, true otherwise; a failed save reaches `done` as an error.
void toggleCompleted(Engine& engine, TodoManager& manager, const TodoItem& todo, TodoToggleOptions options,
                     std::function<void(bool changed, QString error)> done);

// One occurrence of a series, as the toggle lists them.
struct TodoOccurrence {
  QString id;
  DateTime start;
};
// The master's start (when it passes the rule's filter) and every occurrence
// up to a year (three for yearly rules) times the interval from now, excluded
// days left out but the master's start, ascending.
[[nodiscard]] QList<TodoOccurrence> _getAllRecurrenceInstances(const TodoItem& master, const TodoSeriesContext& context);
