#pragma once

#include "todo/todo_filter.h"
#include "todo/todo_group.h"
#include "todo/todo_view_state.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <functional>
#include <vector>

class TodoListItem;
class TodoTag;

// The board: its columns (one per list or per tag, and the synthetic
// "未分组" / "无标签" / combined tag-filter columns), their order, the chip
// selection and focus, the sections inside a column, the masonry grid, and
// what a dropped card or column changes. Plain functions of the view's
// to-dos, the lists, the tags and the filter.
namespace TodoBoard {

inline constexpr quint32 syntheticColor = 0xFF90A4AE;
inline const QString ungroupedId = QStringLiteral("__board_ungrouped__");
inline const QString untaggedId = QStringLiteral("__board_untagged__");

enum class ColumnKind { list, tag, ungrouped, untagged };

struct Column {
  QString id;
  std::optional<QString> stableId;
  QString title;
  quint32 color = syntheticColor;
  QList<TodoPtr> todos;
  ColumnKind kind = ColumnKind::list;
  std::optional<QString> entityId;
  QStringList tagIds;
  bool canCreate = false;
  bool acceptsDrop = false;
  bool canReorder = false;
  std::optional<QString> createListId;
  QStringList createTagIds;
  [[nodiscard]] bool isPrimary() const {
    return (kind == ColumnKind::list || kind == ColumnKind::tag) && canCreate && acceptsDrop;
  }
};

struct Section {
  QString title;  // empty for the one run of manual order
  QList<TodoPtr> todos;
};

[[nodiscard]] QList<Column> listColumns(const QList<TodoPtr>& todos, QList<TodoListItem> lists, const TodoFilter& filter);
[[nodiscard]] QList<Column> tagColumns(const QList<TodoPtr>& todos, QList<TodoTag> tags, const TodoFilter& filter);
[[nodiscard]] QString normalizeTagLabel(const QString& name);
[[nodiscard]] int compareColumnTitle(const Column& a, const Column& b);
[[nodiscard]] QList<Column> sortColumns(QList<Column> columns, TodoBoardColumnSort sort);
[[nodiscard]] QList<Column> applyTemporaryOrder(QList<Column> columns, const QStringList& order);

// The board's state that lives with the view (never stored).
struct State {
  QHash<QString, bool> columnExpanded;
  QHash<QString, bool> sectionExpanded;
  QSet<QString> visibleColumnIds;
  QStringList temporaryOrder;
  std::optional<QString> focusedColumnId;

  [[nodiscard]] QSet<QString> effectiveVisibleColumnIds(const QList<Column>& columns) const;
  [[nodiscard]] QList<Column> filterVisible(const QList<Column>& columns) const;
  void toggleVisibleColumn(const QString& id, const QList<Column>& columns);
  void toggleFocus(const QString& id);
  [[nodiscard]] std::optional<Column> resolveFocused(const QList<Column>& shown) const;
  [[nodiscard]] bool isColumnExpanded(const QString& id) const { return columnExpanded.value(id, true); }
  void toggleColumnExpanded(const QString& id) { columnExpanded[id] = !isColumnExpanded(id); }
  [[nodiscard]] static QString sectionKey(const QString& columnId, const QString& title) {
    return columnId + QStringLiteral("::") + title;
  }
  [[nodiscard]] bool isSectionExpanded(const QString& columnId, const QString& title) const {
    return sectionExpanded.value(sectionKey(columnId, title), true);
  }
  void toggleSectionExpanded(const QString& columnId, const QString& title) {
    sectionExpanded[sectionKey(columnId, title)] = !isSectionExpanded(columnId, title);
  }
  // A new grouping drops chips, moves and focus; a new sort only the moves.
  void groupByChanged();
  void sortChanged() { temporaryOrder.clear(); }
};

// All columns of the grouping, sorted, then in the temporary order.
[[nodiscard]] QList<Column> buildColumns(const QList<TodoPtr>& todos, TodoBoardGroupBy groupBy,
                                         TodoBoardColumnSort sort, const State& state, const QList<TodoListItem>& lists,
                                         const QList<TodoTag>& tags, const TodoFilter& filter);
// The sections of a column: one untitled run with manual order, else
// 过期/今天/计划/未计划 of the open to-dos and 已完成.
[[nodiscard]] QList<Section> sections(const QList<TodoPtr>& todos, bool customSort, const DateTodoGroupBuilder& dates);
[[nodiscard]] QString emptyText(TodoBoardGroupBy groupBy);

// --- grid ---
[[nodiscard]] int trackCount(double width, TodoBoardLayout layout, int columnCount, bool focused);
[[nodiscard]] double minCardWidth(TodoBoardLayout layout);
// Each card into the currently shortest track (the leftmost of equals); the
// cards' rectangles for their heights, with 12 px gaps and margins.
struct Placement {
  int track = 0;
  double x = 0, y = 0, width = 0, height = 0;
};
[[nodiscard]] std::vector<Placement> masonry(const std::vector<double>& heights, int tracks, double width);
[[nodiscard]] double masonryHeight(const std::vector<Placement>& placed);

// --- drag and drop ---
struct CardDrag {
  TodoPtr item;
  QString sourceColumnId;
  QStringList sourceTagIds;
};
[[nodiscard]] CardDrag cardDrag(const TodoPtr& todo, const Column& source, TodoBoardGroupBy groupBy);
[[nodiscard]] bool canAcceptCard(const CardDrag& drag, const Column& column, TodoBoardGroupBy groupBy,
                                 bool customSort, bool selectionMode);
[[nodiscard]] QString dropHint(const Column& column, TodoBoardGroupBy groupBy);
// The to-do to save for a card from another column (none for a move inside it).
[[nodiscard]] std::optional<TodoItem> todoAfterCardDrop(const CardDrag& drag, const TodoItem& current,
                                                        const Column& column, TodoBoardGroupBy groupBy);
// The column's open to-dos (fresh copies from `lookup`, vanished ones left out)
// without the dragged one, with `moved` inserted before `beforeId` or at the end.
[[nodiscard]] QList<TodoPtr> orderAfterCardDrop(const Column& column, const TodoPtr& moved,
                                                const std::optional<QString>& beforeId,
                                                const std::function<TodoPtr(const QString&)>& lookup);
[[nodiscard]] bool canReorderColumn(const QString& draggedId, const Column& target);
// `ids` with the dragged entry just before the target; unchanged when either is missing.
[[nodiscard]] QStringList moveBeforeTarget(const QStringList& ids, const QString& dragged, const QString& target);
// The grid's scroll step for a pointer at `y` in an area `height` high (0: none).
[[nodiscard]] double autoScrollStep(double y, double height);
// "3月5日" of the start or the next open occurrence; none when undated.
[[nodiscard]] std::optional<QString> metaLabel(const TodoItem& todo);
// The chips under a dragged card's title, in order: the date, "N 个标签", "备注" (each only when it applies).
struct FeedbackChip {
  QString icon;
  QString text;
};
[[nodiscard]] QList<FeedbackChip> feedbackChips(const TodoItem& todo);

}  // namespace TodoBoard
