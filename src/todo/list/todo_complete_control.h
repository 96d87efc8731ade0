#pragma once

#include "time/date_time.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TodoItem;

// The completion circle of a to-do or one occurrence, without its drawing:
// which stored to-do and which occurrence an id names, the tap square, and a
// guard that ignores taps while a toggle of the same to-do is still running
// (a double click would otherwise complete two occurrences, or undo).
namespace TodoCompleteControl {

// The id before the first "__" (the whole id without one).
[[nodiscard]] QString baseTodoId(const QString& todoId);
// `instanceStart` when given; else the date of "<id>__YYYY-MM-DD" (exactly one "__").
[[nodiscard]] std::optional<DateTime> effectiveInstanceStart(const QString& todoId,
                                                            const std::optional<DateTime>& instanceStart);
// `hitSize` when given and not smaller than `size`, else `size`.
[[nodiscard]] double effectiveHitSize(double size, std::optional<double> hitSize);
// The occurrence the mark shows: the effective one, else for a series its
// next open occurrence (or its start); none for a plain to-do.
[[nodiscard]] std::optional<DateTime> shownOccurrence(const TodoItem& todo, const std::optional<DateTime>& effective);
[[nodiscard]] bool isShownCompleted(const TodoItem& todo, const std::optional<DateTime>& effective);

}  // namespace TodoCompleteControl

// Taps on a to-do whose toggle has not answered yet are ignored.
class TodoCompletionGuard final {
 public:
  // False (and nothing runs) while a toggle of this to-do runs; else runs
  // `toggle`, which must call the given `finished` exactly once.
  bool run(const QString& todoId, const std::function<void(std::function<void()> finished)>& toggle);
  [[nodiscard]] bool isRunning(const QString& todoId) const { return _running->contains(todoId); }

 private:
  // Shared with the pending callbacks, which may outlive the guard's owner.
  std::shared_ptr<QSet<QString>> _running = std::make_shared<QSet<QString>>();
};
