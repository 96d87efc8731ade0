#pragma once

#include "todo/todo_filter.h"
#include "todo/todo_group.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class Engine;
class TextSearch;
class TodoManager;

// What the to-do views show and how drops and reorders change it: the
// filtered and sorted to-dos of a filter and keyword, their groups, the
// four quadrants, and the to-do a drop onto a group or quadrant saves.
// Plain functions of the store's to-dos, worked out once per change.
namespace TodoListModel {

// The view's base set in the store's order ("today", "plan", "star",
// "completed", "inbox"; anything else counts as "all").
[[nodiscard]] QList<TodoPtr> baseTodos(TodoManager& todos, const QString& viewId);
// The keyword (one term, any case) in the title, the description or a sub-task.
[[nodiscard]] bool matchesKeyword(const TextSearch& search, const TodoItem& todo);
// A to-do's list for the filters: an empty list id is the inbox.
[[nodiscard]] inline QString listKey(const TodoItem& todo) {
  return todo.listId.isEmpty() ? QStringLiteral("inbox") : todo.listId;
}
// How the list filter reads a to-do's list: the views count an empty list id as
// the inbox; the export compares the stored id as it is.
enum class ListMatch { inboxForEmpty, storedId };
// Whether the view's base set holds `todo` (today: the start of the engine's day).
[[nodiscard]] bool inBase(TodoManager& todos, const QString& viewId, const TodoItem& todo, const DateTime& today);
// The base set narrowed by keyword, list and tags, in the base set's order:
// what the views show and (with `storedId`) what the export writes.
[[nodiscard]] QList<TodoPtr> admittedTodos(TodoManager& todos, const TodoFilter& filter, const QString& keyword,
                                           ListMatch listMatch = ListMatch::inboxForEmpty);
// Sorted in place for the grouping: by priority first for `priority`, by date otherwise.
void sortForGroupType(Engine& engine, QList<TodoPtr>& todos, TodoGroupType groupType, bool customSort);
[[nodiscard]] QList<TodoPtr> getFilteredTodos(Engine& engine, TodoManager& todos, const TodoFilter& filter,
                                              const QString& keyword, TodoGroupType groupType, bool customSort);

// "<id>_<group key>": a to-do in several tag groups has a row in each.
[[nodiscard]] inline QString rowKey(const QString& todoId, const QString& groupKey) {
  return todoId + u'_' + groupKey;
}

// The grouped list's data: the to-dos and, for the four list groupings, the
// groups (priority, list and tag groups kept when empty; the view skips them),
// with what they were worked out from, for `update`.
struct Computation {
  QList<TodoPtr> todos;
  QList<TodoGroup> groups;
  std::optional<quint64> revision;  // the store's
  std::optional<TodoFilter> filter;
  QString keyword;
  TodoGroupType groupType = TodoGroupType::date;
  bool customSort = false;
  DateTime today;  // the start of the day it was worked out on
};
[[nodiscard]] Computation compute(Engine& engine, TodoManager& todos, const TodoFilter& filter, const QString& keyword,
                                  TodoGroupType groupType, bool customSort);

// `compute` a few to-dos at a time, over as many calls as the caller likes
// (the to-dos admitted, their sort keys and their groups in slices, the sort
// in one call), so that a large list need not hold one turn of the loop.
// It answers what `compute` would have when it began: the store's to-dos
// then, under its revision then, which `update` brings up to date.
class StagedComputation {
 public:
  StagedComputation(Engine& engine, TodoManager& todos, const TodoFilter& filter, const QString& keyword,
                    TodoGroupType groupType, bool customSort);
  StagedComputation(StagedComputation&&) noexcept;
  StagedComputation& operator=(StagedComputation&&) noexcept;
  ~StagedComputation();
  // Works through up to `items` to-dos of what is left; true once all is done.
  bool advance(qsizetype items);
  // The computation, once `advance` said it is done.
  [[nodiscard]] Computation take() &&;

 private:
  struct State;
  std::unique_ptr<State> _state;
};

// A row a change takes out of a group or puts into it, at its index then.
struct GroupEdit {
  int group = 0;  // in Computation::groups
  int index = 0;
  TodoPtr inserted;  // null: the row at `index` goes
};
// Brings `c` up to what `compute` would answer now, when only some to-dos
// changed since it was worked out, under the same filter, keyword, grouping,
// order and day: each changed to-do leaves its place and takes its new one by
// binary search, in the to-dos and in each of its groups. Answers the edits of
// the groups in the order they apply (nothing when nothing changed), or none
// when `c` has to be worked out afresh (other inputs, many changes, a group
// that appears or goes; `c` is then left part-way).
[[nodiscard]] std::optional<QList<GroupEdit>> update(Engine& engine, TodoManager& todos, Computation& c,
                                                     const TodoFilter& filter, const QString& keyword,
                                                     TodoGroupType groupType, bool customSort);

// Where a drag started, for the drop onto another group.
struct DragSource {
  QString groupKey;
  std::optional<QString> tagId;
};
// The to-do to save after dropping `todo` onto `target`; none when nothing
// changes (a completed to-do, its own group, "未分组").
[[nodiscard]] std::optional<TodoItem> todoAfterGroupDrop(Engine& engine, const TodoItem& todo, TodoGroupType groupType,
                                                         const TodoGroup& target, const DragSource& source,
                                                         const DateTime& now);
// The manual order after a drop onto a group: its open to-dos but the dropped one, then it.
[[nodiscard]] QList<TodoPtr> orderAfterGroupDrop(const TodoGroup& target, const TodoPtr& dropped);
// The group's open to-dos with the one at `oldIndex` moved to `newIndex`
// (clamped to the open ones); none when the moved to-do is completed.
[[nodiscard]] std::optional<QList<TodoPtr>> reorderWithinGroup(const QList<TodoPtr>& group, int oldIndex, int newIndex);

// --- the four quadrants ---

struct Quadrant {
  QString title;
  TodoPriority priority;
};
// 重要且紧急 (high), 重要不紧急 (medium), 不重要但紧急 (low), 不重要不紧急 (none).
[[nodiscard]] const std::array<Quadrant, 4>& quadrants();
[[nodiscard]] int quadrantOf(TodoPriority priority);
// Each to-do into the quadrant of its priority, keeping the order.
[[nodiscard]] std::array<QList<TodoPtr>, 4> partition(const QList<TodoPtr>& todos);
// Whether a quadrant takes a dragged to-do: another priority, or any with manual order.
[[nodiscard]] bool quadrantAccepts(const TodoItem& dragged, TodoPriority target, bool customSort);
// A drop onto a quadrant, worked out on the fresh filtered list: the copy to
// save when the priority changes, and the order to store with manual order.
struct QuadrantDrop {
  std::optional<TodoItem> changed;
  std::optional<QList<TodoPtr>> order;
};
[[nodiscard]] std::optional<QuadrantDrop> planQuadrantDrop(const TodoPtr& stored, TodoPriority target,
                                                           const std::optional<QString>& beforeId,
                                                           const QList<TodoPtr>& filtered, bool customSort);
// The id before which a drop at `y` inserts: the first row whose middle lies below it; none is the end.
struct RowSpan {
  QString id;
  double top = 0;
  double bottom = 0;
};
[[nodiscard]] std::optional<QString> insertionAt(const QList<RowSpan>& rows, double y);
// The quadrant list's scroll step for a pointer at `y` over a body from `top` to `bottom`: ±8 in the edge zone.
[[nodiscard]] double quadrantAutoScrollStep(double y, double top, double bottom);

// --- swiping a row sideways ---

// Where a released swipe settles: open on its actions (68 each) when pulled
// past half of them, else closed; a leading pull past three quarters of the
// row runs the first leading action.
struct SwipeSettle {
  double offset = 0;
  bool fullSwipe = false;
};
inline constexpr double swipeActionWidth = 68;
[[nodiscard]] SwipeSettle settleSwipe(double offset, double rowWidth, int leadingCount, int trailingCount);

}  // namespace TodoListModel
