#pragma once

#include "calendar/event/series_changes.h"

#include <QString>

#include <functional>
#include <optional>

class TodoItem;
class TodoManager;

// Deleting a to-do, or for a series one occurrence, this one and the
// following ones, or the whole series: the scope question, the confirmation
// and the writes, without a screen. A cut of the following occurrences ends
// the series on the calendar day before the occurrence.
namespace TodoDeleteFlow {

struct Hooks {
  // "删除循环待办" with its three scopes; none: cancelled.
  std::function<void(std::function<void(std::optional<SeriesScope>)> answer)> askScope;
  // The delete confirmation (title, message); true only for "删除".
  std::function<void(const QString& title, const QString& message, std::function<void(bool)> answer)> confirm;
};

// The confirmation's title and text for a scope (none: a single to-do).
[[nodiscard]] QString confirmTitle(const std::optional<SeriesScope>& scope);
[[nodiscard]] QString confirmMessage(const TodoItem& todo, const std::optional<SeriesScope>& scope);

// `done(true)` when a to-do, an occurrence or the rest of a series was
// deleted; false when cancelled or there was nothing to delete.
void deleteTodoWithScope(TodoManager& todos, const TodoItem& todo, Hooks hooks, std::function<void(bool)> done);

}  // namespace TodoDeleteFlow
