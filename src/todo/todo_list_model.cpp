#include "todo/todo_list_model.h"

#include "common/search/text_search.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "todo/todo_schedule_presentation.h"

#include <algorithm>
#include <limits>

namespace TodoListModel {

QList<TodoPtr> baseTodos(TodoManager& todos, const QString& viewId) {
  if (viewId == QLatin1String("today")) return todos.getTodayTodos();
  if (viewId == QLatin1String("plan")) return todos.getPlanTodos();
  if (viewId == QLatin1String("star")) return todos.getStarTodos();
  if (viewId == QLatin1String("completed")) return todos.getCompletedMainTodos();
  if (viewId == QLatin1String("inbox")) return todos.getTodosByListId(QStringLiteral("inbox"));
  return todos.getAllMainTodos();
}

bool matchesKeyword(const TextSearch& search, const TodoItem& todo) {
  if (search.matches(todo.title) || search.matches(todo.description.value_or(QString()))) return true;
  return std::any_of(todo.checklist.begin(), todo.checklist.end(),
                     [&](const ChecklistItem& c) { return search.matches(c.content); });
}

bool inBase(TodoManager& todos, const QString& viewId, const TodoItem& t, const DateTime& today) {
  if (viewId == QLatin1String("today")) return todos.isTodayTodo(t, today);
  if (viewId == QLatin1String("plan")) return TodoManager::isPlanTodo(t);
  if (viewId == QLatin1String("star")) return !t.isCompleted && t.star;
  if (viewId == QLatin1String("completed")) return t.isCompleted;
  if (viewId == QLatin1String("inbox")) return listKey(t) == QLatin1String("inbox");
  return !t.isCompleted;
}

namespace {

// What narrows the base set: the keyword, the list and the tags.
struct Admission {
  Admission(const TodoFilter& filter, const QString& keyword, ListMatch listMatch)
      : filter(filter), keyword(keyword.trimmed()), search(this->keyword), listMatch(listMatch) {}
  [[nodiscard]] bool admits(const TodoItem& t) const {
    if (!keyword.isEmpty() && !matchesKeyword(search, t)) return false;
    if (filter.listId() && (listMatch == ListMatch::storedId ? t.listId : listKey(t)) != *filter.listId()) return false;
    return filter.matchesSelectedTags(t.tagIds);
  }
  const TodoFilter& filter;
  const QString keyword;
  const TextSearch search;
  const ListMatch listMatch;
};

// Past this many changed to-dos a view is worked out afresh.
constexpr int kMostUpdated = 256;

}  // namespace

QList<TodoPtr> admittedTodos(TodoManager& todos, const TodoFilter& filter, const QString& keyword, ListMatch listMatch) {
  const Admission admission(filter, keyword, listMatch);
  QList<TodoPtr> out;
  for (const TodoPtr& t : baseTodos(todos, filter.id()))
    if (admission.admits(*t)) out << t;
  return out;
}

namespace {

// Whether the to-do of key `a` comes before that of `b` in a list grouped by `groupType`.
bool keyBefore(const TodoSortKey& a, const TodoSortKey& b, TodoGroupType groupType, bool customSort) {
  return (groupType == TodoGroupType::priority ? compareTodoSortKeysForPriorityGroup(a, b, customSort)
                                               : compareTodoSortKeysForDateGroup(a, b, customSort)) < 0;
}

// The to-dos in the order of their keys (one per to-do, in the same order).
QList<TodoPtr> sortedByKeys(const QList<TodoPtr>& todos, const std::vector<TodoSortKey>& keys, TodoGroupType groupType,
                            bool customSort) {
  std::vector<int> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return keyBefore(keys[size_t(a)], keys[size_t(b)], groupType, customSort); });
  QList<TodoPtr> sorted;
  sorted.reserve(todos.size());
  for (int i : order) sorted << todos[i];
  return sorted;
}

}  // namespace

void sortForGroupType(Engine& engine, QList<TodoPtr>& todos, TodoGroupType groupType, bool customSort) {
  // Keys once per to-do: a comparison then converts no dates.
  std::vector<TodoSortKey> keys;
  keys.reserve(size_t(todos.size()));
  for (const TodoPtr& t : todos) keys.push_back(todoSortKey(engine, *t));
  todos = sortedByKeys(todos, keys, groupType, customSort);
}

QList<TodoPtr> getFilteredTodos(Engine& engine, TodoManager& todos, const TodoFilter& filter, const QString& keyword,
                                TodoGroupType groupType, bool customSort) {
  QList<TodoPtr> out = admittedTodos(todos, filter, keyword);
  sortForGroupType(engine, out, groupType, customSort);
  return out;
}

Computation compute(Engine& engine, TodoManager& todos, const TodoFilter& filter, const QString& keyword,
                    TodoGroupType groupType, bool customSort) {
  StagedComputation staged(engine, todos, filter, keyword, groupType, customSort);
  while (!staged.advance(std::numeric_limits<qsizetype>::max())) {
  }
  return std::move(staged).take();
}

struct StagedComputation::State {
  State(Engine& engine, TodoManager& todos, const TodoFilter& filter, const QString& keyword, TodoGroupType groupType,
        bool customSort)
      : engine(engine),
        todos(todos),
        c{.revision = todos.revision(), .filter = filter, .keyword = keyword, .groupType = groupType,
          .customSort = customSort, .today = TodoGroupBuilder::today(engine)},
        admission(*c.filter, c.keyword, ListMatch::inboxForEmpty),
        held(todos.getAllTodos()),
        builder(todoGroupBuilderFor(groupType, engine)) {}

  enum class Stage { admit, key, sort, merge, group, done };
  // A stretch of `order` sorted in its own call, merged with the others after.
  struct Run {
    qsizetype next = 0;
    qsizetype end = 0;
  };
  Engine& engine;
  TodoManager& todos;
  Computation c;
  const Admission admission;  // reads c's filter and keyword
  // The store's to-dos in the order it holds them: the view's base set is
  // taken out of them here, as its display order would cost one long sort of
  // them all, and the orders end on the id, so the sort below gives the same
  // list whatever order they come in.
  const QList<TodoPtr> held;
  const std::unique_ptr<TodoGroupBuilder> builder;
  Stage stage = Stage::admit;
  qsizetype next = 0;  // in the stage's list
  QList<TodoPtr> admitted;
  std::vector<TodoSortKey> keys;
  std::vector<int> order;  // into admitted, sorted run by run
  std::vector<Run> runs;   // a heap on each run's next to-do while they merge
  std::optional<TodoGroupBuilder::Filling> filling;

  [[nodiscard]] bool before(int a, int b) const {
    return keyBefore(keys[size_t(a)], keys[size_t(b)], c.groupType, c.customSort);
  }
  // Heap order: the run whose next to-do comes first on top.
  [[nodiscard]] bool runAfter(const Run& a, const Run& b) const {
    return before(order[size_t(b.next)], order[size_t(a.next)]);
  }
};

StagedComputation::StagedComputation(Engine& engine, TodoManager& todos, const TodoFilter& filter,
                                     const QString& keyword, TodoGroupType groupType, bool customSort)
    : _state(std::make_unique<State>(engine, todos, filter, keyword, groupType, customSort)) {}
StagedComputation::StagedComputation(StagedComputation&&) noexcept = default;
StagedComputation& StagedComputation::operator=(StagedComputation&&) noexcept = default;
StagedComputation::~StagedComputation() = default;

bool StagedComputation::advance(qsizetype items) {
  State& s = *_state;
  using Stage = State::Stage;
  // Each stage's slice: up to `items` of its list, from where the last call stopped.
  const auto slice = [&](qsizetype size) {
    const qsizetype from = s.next;
    s.next = from + std::min(items, size - from);
    return std::pair{from, s.next};
  };
  const auto runAfter = [&](const State::Run& a, const State::Run& b) { return s.runAfter(a, b); };
  while (items > 0 && s.stage != Stage::done) {
    switch (s.stage) {
      case Stage::admit: {
        const auto [from, to] = slice(s.held.size());
        const QString& viewId = s.c.filter->id();
        for (qsizetype i = from; i < to; ++i) {
          const TodoItem& t = *s.held[i];
          if (inBase(s.todos, viewId, t, s.c.today) && s.admission.admits(t)) s.admitted << s.held[i];
        }
        items -= to - from;
        if (to == s.held.size()) {
          s.stage = Stage::key;
          s.next = 0;
          s.keys.reserve(size_t(s.admitted.size()));
        }
        break;
      }
      case Stage::key: {
        const auto [from, to] = slice(s.admitted.size());
        for (qsizetype i = from; i < to; ++i) s.keys.push_back(todoSortKey(s.engine, *s.admitted[i]));
        items -= to - from;
        if (to == s.admitted.size()) {
          s.stage = Stage::sort;
          s.next = 0;
          s.order.resize(s.keys.size());
          for (size_t i = 0; i < s.order.size(); ++i) s.order[i] = int(i);
        }
        break;
      }
      case Stage::sort: {
        // A run a slice: no two to-dos compare equal, so runs sorted apart and
        // merged give what one sort of them all gives.
        const auto [from, to] = slice(qsizetype(s.order.size()));
        std::sort(s.order.begin() + from, s.order.begin() + to, [&](int a, int b) { return s.before(a, b); });
        if (to > from) s.runs.push_back({from, to});
        items -= to - from;
        if (to == qsizetype(s.order.size())) {
          s.stage = Stage::merge;
          s.c.todos.reserve(s.admitted.size());
          std::make_heap(s.runs.begin(), s.runs.end(), runAfter);
        }
        break;
      }
      case Stage::merge: {
        for (; items > 0 && !s.runs.empty(); --items) {
          std::pop_heap(s.runs.begin(), s.runs.end(), runAfter);
          State::Run& run = s.runs.back();
          s.c.todos << s.admitted[s.order[size_t(run.next)]];
          if (++run.next == run.end) s.runs.pop_back();
          else std::push_heap(s.runs.begin(), s.runs.end(), runAfter);
        }
        if (!s.runs.empty()) break;
        s.admitted.clear();
        s.keys = {};
        s.order = {};
        s.next = 0;
        s.stage = s.builder ? Stage::group : Stage::done;
        if (s.builder) s.filling.emplace(*s.builder);
        break;
      }
      case Stage::group: {
        const auto [from, to] = slice(s.c.todos.size());
        for (qsizetype i = from; i < to; ++i) s.filling->add(s.c.todos[i]);
        items -= to - from;
        if (to == s.c.todos.size()) {
          s.c.groups = std::move(*s.filling).take();
          s.filling.reset();
          s.stage = Stage::done;
        }
        break;
      }
      case Stage::done: break;
    }
  }
  return s.stage == Stage::done;
}

Computation StagedComputation::take() && { return std::move(_state->c); }

std::optional<QList<GroupEdit>> update(Engine& engine, TodoManager& todos, Computation& c, const TodoFilter& filter,
                                       const QString& keyword, TodoGroupType groupType, bool customSort) {
  if (!c.revision || !c.filter || !TodoFilter::isSameFilter(*c.filter, filter) || c.keyword != keyword ||
      c.groupType != groupType || c.customSort != customSort)
    return std::nullopt;
  const DateTime today = TodoGroupBuilder::today(engine);
  if (today != c.today) return std::nullopt;
  const auto changed = todos.changedSince(*c.revision);
  if (!changed || changed->size() > kMostUpdated) return std::nullopt;
  c.revision = todos.revision();
  QList<GroupEdit> edits;
  if (changed->isEmpty()) return edits;
  const bool byPriority = groupType == TodoGroupType::priority;
  const auto builder = todoGroupBuilderFor(groupType, engine);
  QHash<QString, int> groupAt;
  for (int g = 0; g < c.groups.size(); ++g) groupAt.insert(c.groups[g].key, g);
  // Where `todo` stands or goes in `list`; -1 when it is not there to take out.
  const auto place = [&](const QList<TodoPtr>& list, const TodoPtr& todo, bool held) -> int {
    const int at = int(todoSortedPosition(engine, list, *todo, byPriority, customSort));
    return held && (at == list.size() || list[at] != todo) ? -1 : at;
  };
  // Every old version leaves first: the lists stay in order for the searches.
  for (const TodoPtr& before : std::as_const(*changed)) {
    if (!before) continue;
    const int at = place(c.todos, before, true);
    if (at < 0) continue;  // it was not shown
    c.todos.removeAt(at);
    if (!builder) continue;
    for (const QString& key : builder->groupKeysOf(*before, today)) {
      const int g = groupAt.value(key, -1);
      const int i = g < 0 ? -1 : place(c.groups[g].todos, before, true);
      if (i < 0) return std::nullopt;
      c.groups[g].todos.removeAt(i);
      edits << GroupEdit{g, i, {}};
    }
  }
  const Admission admission(filter, keyword, ListMatch::inboxForEmpty);
  for (auto it = changed->constBegin(); it != changed->constEnd(); ++it) {
    const TodoPtr after = todos.heldTodo(it.key());
    if (!after || !inBase(todos, filter.id(), *after, today) || !admission.admits(*after)) continue;
    c.todos.insert(place(c.todos, after, false), after);
    if (!builder) continue;
    for (const QString& key : builder->groupKeysOf(*after, today)) {
      const int g = groupAt.value(key, -1);
      if (g < 0) return std::nullopt;  // a group that was not there
      const int i = place(c.groups[g].todos, after, false);
      c.groups[g].todos.insert(i, after);
      edits << GroupEdit{g, i, after};
    }
  }
  for (const TodoGroup& g : std::as_const(c.groups))
    if (g.todos.isEmpty() && builder && !builder->keepsEmpty(g.key)) return std::nullopt;
  return edits;
}

std::optional<TodoItem> todoAfterGroupDrop(Engine& engine, const TodoItem& todo, TodoGroupType groupType,
                                           const TodoGroup& target, const DragSource& source, const DateTime& now) {
  if (todo.isCompleted || source.groupKey == target.key) return std::nullopt;
  switch (groupType) {
    case TodoGroupType::tag: {
      QStringList tags = todo.tagIds;
      if (source.tagId) tags.removeAll(*source.tagId);
      if (target.tagId && !tags.contains(*target.tagId)) tags << *target.tagId;
      if (tags == todo.tagIds) return std::nullopt;
      return todo.copyWith({.tagIds = tags});
    }
    case TodoGroupType::list:
      if (!target.listId || *target.listId == todo.listId) return std::nullopt;
      return todo.copyWith({.listId = *target.listId});
    case TodoGroupType::priority: {
      TodoPriority p = TodoPriority::none;
      if (target.title == QStringLiteral("高优先级")) p = TodoPriority::high;
      else if (target.title == QStringLiteral("中优先级")) p = TodoPriority::medium;
      else if (target.title == QStringLiteral("低优先级")) p = TodoPriority::low;
      if (p == todo.priority) return std::nullopt;
      return todo.copyWith({.priority = p});
    }
    case TodoGroupType::date: return moveTodoToDateGroup(engine, todo, target.title, now);
    case TodoGroupType::board:
    case TodoGroupType::quadrant: break;
  }
  return std::nullopt;
}

QList<TodoPtr> orderAfterGroupDrop(const TodoGroup& target, const TodoPtr& dropped) {
  QList<TodoPtr> out;
  for (const TodoPtr& t : target.todos)
    if (!t->isCompleted && t->id != dropped->id) out << t;
  out << dropped;
  return out;
}

std::optional<QList<TodoPtr>> reorderWithinGroup(const QList<TodoPtr>& group, int oldIndex, int newIndex) {
  if (oldIndex < 0 || oldIndex >= group.size() || group[oldIndex]->isCompleted) return std::nullopt;
  QList<TodoPtr> open;
  for (const TodoPtr& t : group)
    if (!t->isCompleted) open << t;
  const int from = int(open.indexOf(group[oldIndex]));
  const int to = std::clamp(newIndex, 0, int(open.size()) - 1);
  open.move(from, to);
  return open;
}

const std::array<Quadrant, 4>& quadrants() {
  static const std::array<Quadrant, 4> table{{{QStringLiteral("重要且紧急"), TodoPriority::high},
                                              {QStringLiteral("重要不紧急"), TodoPriority::medium},
                                              {QStringLiteral("不重要但紧急"), TodoPriority::low},
                                              {QStringLiteral("不重要不紧急"), TodoPriority::none}}};
  return table;
}

int quadrantOf(TodoPriority priority) {
  switch (priority) {
    case TodoPriority::high: return 0;
    case TodoPriority::medium: return 1;
    case TodoPriority::low: return 2;
    case TodoPriority::none: break;
  }
  return 3;
}

std::array<QList<TodoPtr>, 4> partition(const QList<TodoPtr>& todos) {
  std::array<QList<TodoPtr>, 4> out;
  for (const TodoPtr& t : todos) out[size_t(quadrantOf(t->priority))] << t;
  return out;
}

bool quadrantAccepts(const TodoItem& dragged, TodoPriority target, bool customSort) {
  return customSort || dragged.priority != target;
}

std::optional<QuadrantDrop> planQuadrantDrop(const TodoPtr& stored, TodoPriority target,
                                             const std::optional<QString>& beforeId, const QList<TodoPtr>& filtered,
                                             bool customSort) {
  if (!stored) return std::nullopt;
  const bool changed = stored->priority != target;
  if (!changed && !customSort) return std::nullopt;
  if (beforeId && *beforeId == stored->id) return std::nullopt;
  const bool listed = std::any_of(filtered.begin(), filtered.end(), [&](const TodoPtr& t) { return t->id == stored->id; });
  if (!listed) return std::nullopt;
  QList<TodoPtr> sequence;
  QStringList before;
  for (const TodoPtr& t : filtered)
    if (t->priority == target) {
      sequence << t;
      before << t->id;
    }
  sequence.removeIf([&](const TodoPtr& t) { return t->id == stored->id; });
  TodoPtr moved = changed ? std::make_shared<TodoItem>(stored->copyWith({.priority = target})) : stored;
  qsizetype at = sequence.size();
  if (beforeId)
    for (qsizetype i = 0; i < sequence.size(); ++i)
      if (sequence[i]->id == *beforeId) {
        at = i;
        break;
      }
  sequence.insert(at, moved);
  QStringList after;
  for (const TodoPtr& t : sequence) after << t->id;
  if (!changed && after == before) return std::nullopt;
  QuadrantDrop drop;
  if (changed) drop.changed = *moved;
  if (customSort) drop.order = sequence;
  return drop;
}

std::optional<QString> insertionAt(const QList<RowSpan>& rows, double y) {
  for (const RowSpan& r : rows)
    if ((r.top + r.bottom) / 2.0 > y) return r.id;
  return std::nullopt;
}

double quadrantAutoScrollStep(double y, double top, double bottom) {
  const double zone = std::clamp((bottom - top) / 4.0, 1.0, 48.0);
  if (y < top + zone) return -8;
  if (y > bottom - zone) return 8;
  return 0;
}

SwipeSettle settleSwipe(double offset, double rowWidth, int leadingCount, int trailingCount) {
  if (offset > 0) {
    if (leadingCount > 0 && offset >= rowWidth * 0.75) return {0, true};
    const double open = leadingCount * swipeActionWidth;
    return {offset >= open / 2 && open > 0 ? open : 0, false};
  }
  const double open = trailingCount * swipeActionWidth;
  return {-offset >= open / 2 && open > 0 ? -open : 0, false};
}

}  // namespace TodoListModel
