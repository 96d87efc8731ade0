#include "todo/todo_board_model.h"

#include "todo/list/todo_list_item.h"
#include "todo/tag/todo_tag.h"
#include "todo/todo_list_model.h"

#include <algorithm>
#include <cmath>

namespace TodoBoard {

namespace {

QString stableKey(const QString& cloudId, const QString& id) { return cloudId.isEmpty() ? id : cloudId; }

}  // namespace

QList<Column> listColumns(const QList<TodoPtr>& todos, QList<TodoListItem> lists, const TodoFilter& filter) {
  std::stable_sort(lists.begin(), lists.end(),
                   [](const TodoListItem& a, const TodoListItem& b) { return TodoListItem::compareDisplayOrder(a, b) < 0; });
  QSet<QString> known;
  for (const TodoListItem& l : lists) known.insert(l.id);
  QList<TodoPtr> unassigned;
  for (const TodoPtr& t : todos)
    if (!known.contains(TodoListModel::listKey(*t))) unassigned << t;
  const bool inboxView = filter.id() == QLatin1String("inbox");
  const bool narrowed = filter.listId() || inboxView;
  QList<Column> out;
  for (const TodoListItem& l : std::as_const(lists)) {
    if (filter.listId() ? l.id != *filter.listId() : inboxView && l.id != QLatin1String("inbox")) continue;
    Column c;
    c.id = l.id;
    c.stableId = stableKey(l.cloudId, l.id);
    c.title = l.name;
    c.color = l.color;
    for (const TodoPtr& t : todos)
      if (TodoListModel::listKey(*t) == l.id) c.todos << t;
    c.kind = ColumnKind::list;
    c.entityId = l.id;
    c.canCreate = c.acceptsDrop = true;
    c.canReorder = !narrowed;
    c.createListId = l.id;
    c.createTagIds = filter.tagIds();
    out << c;
  }
  if (narrowed) return out;
  if (!unassigned.isEmpty() || out.isEmpty()) {
    Column c;
    c.id = ungroupedId;
    c.title = QStringLiteral("未分组");
    c.todos = unassigned;
    c.kind = ColumnKind::ungrouped;
    c.canCreate = c.acceptsDrop = true;
    c.createTagIds = filter.tagIds();
    out << c;
  }
  return out;
}

QString normalizeTagLabel(const QString& name) {
  const QString t = name.trimmed();
  return t.isEmpty() ? QStringLiteral("未命名标签") : t;
}

QList<Column> tagColumns(const QList<TodoPtr>& todos, QList<TodoTag> tags, const TodoFilter& filter) {
  std::stable_sort(tags.begin(), tags.end(), [](const TodoTag& a, const TodoTag& b) { return TodoTag::compareDisplayOrder(a, b) < 0; });
  QHash<QString, TodoTag> byId;
  for (const TodoTag& t : tags) byId.insert(t.id, t);
  const QStringList& filtered = filter.tagIds();
  QList<Column> out;
  if (filtered.size() >= 2) {
    QList<TodoTag> named;
    for (const QString& id : filtered)
      if (byId.contains(id)) named << byId.value(id);
    const bool all = filter.tagMatchMode() == TagMatchMode::all;
    const QString joiner = all ? QStringLiteral(" 且 ") : QStringLiteral(" 或 ");
    const QString mode = all ? QStringLiteral("同时包含") : QStringLiteral("包含任一");
    QStringList names;
    for (const TodoTag& t : named) names << t.name;
    Column c;
    if (named.isEmpty()) c.title = QStringLiteral("所选标签（") + mode + QStringLiteral("）");
    else if (named.size() <= 2) c.title = names.join(joiner) + QStringLiteral("（") + mode + QStringLiteral("）");
    else
      c.title = names.mid(0, 2).join(joiner) + QStringLiteral(" 等") + QString::number(named.size()) + QStringLiteral("个（") +
                mode + QStringLiteral("）");
    c.id = QStringLiteral("__filtered_tags_") + (all ? QStringLiteral("all") : QStringLiteral("any")) + QStringLiteral("__");
    c.color = named.isEmpty() ? syntheticColor : named.first().color;
    c.todos = todos;
    c.kind = ColumnKind::tag;
    c.tagIds = filtered;
    c.createListId = filter.listId();
    c.createTagIds = filtered;
    out << c;
    return out;
  }
  if (filtered.size() == 1) {
    const QString& t = filtered.first();
    Column c;
    c.id = t;
    c.kind = ColumnKind::tag;
    c.entityId = t;
    c.tagIds = {t};
    c.createListId = filter.listId();
    c.createTagIds = {t};
    for (const TodoPtr& todo : todos)
      if (todo->tagIds.contains(t)) c.todos << todo;
    if (const auto it = byId.constFind(t); it != byId.constEnd()) {
      c.stableId = stableKey(it->cloudId, it->id);
      c.title = it->name;
      c.color = it->color;
      c.canCreate = c.acceptsDrop = true;
    } else {
      c.title = QStringLiteral("未知标签");
    }
    out << c;
    return out;
  }
  QSet<QString> used;
  for (const TodoPtr& t : todos)
    for (const QString& id : t->tagIds) used.insert(id);
  for (const TodoTag& tag : std::as_const(tags)) {
    if (!used.isEmpty() && !used.contains(tag.id)) continue;
    Column c;
    c.id = QStringLiteral("tag:") + tag.id;
    c.stableId = stableKey(tag.cloudId, tag.id);
    c.title = normalizeTagLabel(tag.name);
    c.color = tag.color;
    for (const TodoPtr& t : todos)
      if (t->tagIds.contains(tag.id)) c.todos << t;
    c.kind = ColumnKind::tag;
    c.entityId = tag.id;
    c.tagIds = {tag.id};
    c.canCreate = c.acceptsDrop = c.canReorder = true;
    c.createListId = filter.listId();
    c.createTagIds = {tag.id};
    out << c;
  }
  QList<TodoPtr> untagged;
  for (const TodoPtr& t : todos)
    if (std::none_of(t->tagIds.begin(), t->tagIds.end(), [&](const QString& id) { return byId.contains(id); })) untagged << t;
  if (!untagged.isEmpty() || out.isEmpty()) {
    Column c;
    c.id = untaggedId;
    c.title = QStringLiteral("无标签");
    c.todos = untagged;
    c.kind = ColumnKind::untagged;
    c.canCreate = c.acceptsDrop = true;
    c.createListId = filter.listId();
    out << c;
  }
  return out;
}

int compareColumnTitle(const Column& a, const Column& b) {
  const int byTitle = QString::compare(a.title.trimmed(), b.title.trimmed(), Qt::CaseSensitive);
  if (byTitle != 0) return byTitle;
  return QString::compare(a.stableId.value_or(a.id), b.stableId.value_or(b.id), Qt::CaseSensitive);
}

QList<Column> sortColumns(QList<Column> columns, TodoBoardColumnSort sort) {
  if (sort == TodoBoardColumnSort::manual) return columns;
  QList<Column> primary, rest;
  for (Column& c : columns) (c.isPrimary() ? primary : rest) << std::move(c);
  std::stable_sort(primary.begin(), primary.end(), [sort](const Column& a, const Column& b) {
    if (sort == TodoBoardColumnSort::count && a.todos.size() != b.todos.size()) return a.todos.size() > b.todos.size();
    return compareColumnTitle(a, b) < 0;
  });
  return primary + rest;
}

QList<Column> applyTemporaryOrder(QList<Column> columns, const QStringList& order) {
  QList<Column> first;
  for (const QString& id : order)
    for (qsizetype i = 0; i < columns.size(); ++i)
      if (columns[i].id == id) {
        first << columns.takeAt(i);
        break;
      }
  return first + columns;
}

QSet<QString> State::effectiveVisibleColumnIds(const QList<Column>& columns) const {
  QSet<QString> out;
  for (const Column& c : columns)
    if (visibleColumnIds.contains(c.id)) out.insert(c.id);
  return out;
}

QList<Column> State::filterVisible(const QList<Column>& columns) const {
  const QSet<QString> ids = effectiveVisibleColumnIds(columns);
  if (ids.isEmpty()) return columns;
  QList<Column> out;
  for (const Column& c : columns)
    if (ids.contains(c.id)) out << c;
  return out.isEmpty() ? columns : out;
}

void State::toggleVisibleColumn(const QString& id, const QList<Column>& columns) {
  visibleColumnIds = effectiveVisibleColumnIds(columns);
  if (!visibleColumnIds.remove(id)) visibleColumnIds.insert(id);
}

void State::toggleFocus(const QString& id) {
  if (focusedColumnId == id) {
    focusedColumnId.reset();
    return;
  }
  focusedColumnId = id;
  columnExpanded[id] = true;
}

std::optional<Column> State::resolveFocused(const QList<Column>& shown) const {
  if (!focusedColumnId) return std::nullopt;
  for (const Column& c : shown)
    if (c.id == *focusedColumnId) return c;
  return std::nullopt;
}

void State::groupByChanged() {
  visibleColumnIds.clear();
  temporaryOrder.clear();
  focusedColumnId.reset();
}

QList<Column> buildColumns(const QList<TodoPtr>& todos, TodoBoardGroupBy groupBy, TodoBoardColumnSort sort,
                           const State& state, const QList<TodoListItem>& lists, const QList<TodoTag>& tags,
                           const TodoFilter& filter) {
  QList<Column> columns =
      groupBy == TodoBoardGroupBy::list ? listColumns(todos, lists, filter) : tagColumns(todos, tags, filter);
  return applyTemporaryOrder(sortColumns(std::move(columns), sort), state.temporaryOrder);
}

QList<Section> sections(const QList<TodoPtr>& todos, bool customSort, const DateTodoGroupBuilder& dates) {
  if (customSort) return todos.isEmpty() ? QList<Section>{} : QList<Section>{{QString(), todos}};
  QList<TodoPtr> open, done;
  for (const TodoPtr& t : todos) (t->isCompleted ? done : open) << t;
  QList<Section> out;
  for (const TodoGroup& g : dates.buildGroups(open)) out << Section{g.title, g.todos};
  if (!done.isEmpty()) out << Section{QStringLiteral("已完成"), done};
  return out;
}

QString emptyText(TodoBoardGroupBy groupBy) {
  return groupBy == TodoBoardGroupBy::tag ? QStringLiteral("当前条件下暂无可显示的标签列")
                                          : QStringLiteral("当前条件下暂无可显示的清单列");
}

double minCardWidth(TodoBoardLayout layout) { return layout == TodoBoardLayout::overview ? 320 : 272; }

int trackCount(double width, TodoBoardLayout layout, int columnCount, bool focused) {
  if (focused) return 1;
  const int n = int(std::floor((width - 24 + 12) / (minCardWidth(layout) + 12)));
  return std::clamp(n, 1, std::max(1, columnCount));
}

std::vector<Placement> masonry(const std::vector<double>& heights, int tracks, double width) {
  tracks = std::max(1, tracks);
  const double trackWidth = std::max(0.0, (width - 24 - 12.0 * (tracks - 1)) / tracks);
  std::vector<double> bottoms(size_t(tracks), 12.0);
  std::vector<bool> used(size_t(tracks), false);
  std::vector<Placement> out;
  out.reserve(heights.size());
  for (double h : heights) {
    const size_t t = size_t(std::min_element(bottoms.begin(), bottoms.end()) - bottoms.begin());
    const double y = bottoms[t] + (used[t] ? 12.0 : 0.0);
    out.push_back({int(t), 12 + double(t) * (trackWidth + 12), y, trackWidth, h});
    bottoms[t] = y + h;
    used[t] = true;
  }
  return out;
}

double masonryHeight(const std::vector<Placement>& placed) {
  double bottom = 0;
  for (const Placement& p : placed) bottom = std::max(bottom, p.y + p.height);
  return bottom;
}

CardDrag cardDrag(const TodoPtr& todo, const Column& source, TodoBoardGroupBy groupBy) {
  CardDrag d{todo, source.id, {}};
  if (groupBy == TodoBoardGroupBy::tag)
    for (const QString& id : source.tagIds)
      if (todo->tagIds.contains(id)) d.sourceTagIds << id;
  return d;
}

bool canAcceptCard(const CardDrag& drag, const Column& column, TodoBoardGroupBy groupBy, bool customSort,
                   bool selectionMode) {
  if (!column.acceptsDrop) return false;
  if (!drag.item || drag.item->isCompleted || selectionMode) return false;
  if (drag.sourceColumnId == column.id) return customSort;
  if (groupBy == TodoBoardGroupBy::list)
    return column.kind == ColumnKind::list && column.entityId && TodoListModel::listKey(*drag.item) != *column.entityId;
  if (column.kind == ColumnKind::untagged) return !drag.sourceTagIds.isEmpty();
  return column.entityId.has_value();
}

QString dropHint(const Column& column, TodoBoardGroupBy groupBy) {
  if (groupBy == TodoBoardGroupBy::list)
    return column.kind == ColumnKind::ungrouped ? QStringLiteral("松手移到未分组") : QStringLiteral("松手移到该清单");
  return column.kind == ColumnKind::untagged ? QStringLiteral("松手移除当前标签") : QStringLiteral("松手切换到该标签");
}

std::optional<TodoItem> todoAfterCardDrop(const CardDrag& drag, const TodoItem& current, const Column& column,
                                          TodoBoardGroupBy groupBy) {
  if (drag.sourceColumnId == column.id) return std::nullopt;
  if (groupBy == TodoBoardGroupBy::list) return current.copyWith({.listId = column.entityId.value_or(QString())});
  QStringList tags;
  for (const QString& id : current.tagIds)
    if (!drag.sourceTagIds.contains(id)) tags << id;
  if (column.kind == ColumnKind::tag && column.entityId && !tags.contains(*column.entityId)) tags << *column.entityId;
  return current.copyWith({.tagIds = tags});
}

QList<TodoPtr> orderAfterCardDrop(const Column& column, const TodoPtr& moved, const std::optional<QString>& beforeId,
                                  const std::function<TodoPtr(const QString&)>& lookup) {
  QList<TodoPtr> order;
  for (const TodoPtr& t : column.todos) {
    if (t->isCompleted || t->id == moved->id) continue;
    if (TodoPtr fresh = lookup(t->id)) order << fresh;
  }
  qsizetype at = order.size();
  if (beforeId)
    for (qsizetype i = 0; i < order.size(); ++i)
      if (order[i]->id == *beforeId) {
        at = i;
        break;
      }
  order.insert(at, moved);
  return order;
}

bool canReorderColumn(const QString& draggedId, const Column& target) { return target.canReorder && target.id != draggedId; }

QStringList moveBeforeTarget(const QStringList& ids, const QString& dragged, const QString& target) {
  if (dragged == target) return ids;
  QStringList out = ids;
  const qsizetype from = out.indexOf(dragged);
  if (from < 0) return ids;
  out.removeAt(from);
  const qsizetype to = out.indexOf(target);
  if (to < 0) return ids;
  out.insert(to, dragged);
  return out;
}

double autoScrollStep(double y, double height) {
  if (y < 88) return -(88 - y) / 88 * 18;
  if (y > height - 88) return (y - (height - 88)) / 88 * 18;
  return 0;
}

std::optional<QString> metaLabel(const TodoItem& todo) {
  const std::optional<DateTime> d = todo.recurrence ? todo.cachedNextOccurrence : todo.start;
  if (!d) return std::nullopt;
  return QString::number(d->month()) + QStringLiteral("月") + QString::number(d->day()) + QStringLiteral("日");
}

QList<FeedbackChip> feedbackChips(const TodoItem& todo) {
  QList<FeedbackChip> chips;
  if (const auto date = metaLabel(todo)) chips << FeedbackChip{QStringLiteral("event_outlined"), *date};
  if (!todo.tagIds.isEmpty())
    chips << FeedbackChip{QStringLiteral("label_outline"), QString::number(todo.tagIds.size()) + QStringLiteral(" 个标签")};
  if (!todo.description.value_or(QString()).trimmed().isEmpty())
    chips << FeedbackChip{QStringLiteral("sticky_note_2_outlined"), QStringLiteral("备注")};
  return chips;
}

}  // namespace TodoBoard
