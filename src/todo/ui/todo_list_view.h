#pragma once

#include "common/ui/ov_widget.h"
#include "todo/list/todo_complete_control.h"
#include "todo/todo_list_model.h"
#include "todo/todo_board_model.h"
#include "todo/todo_selection.h"
#include "todo/ui/todo_drag_controller.h"
#include "todo/ui/todo_row_actions.h"
#include "todo/ui/todo_row_list.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <array>

class EventManager;
class QLabel;
class QStackedLayout;
class QToolButton;
class TodoManager;
class TodoTagManager;
class TodoSelectionToolbar;
class TodoBoardGrid;
class OvSegmentedControl;
class OvPullRefresh;
class OvTween;
class OvCompactHScroll;
class QHBoxLayout;

// The to-do view of the tab: the filtered to-dos as a grouped list (by
// date, priority, list or tag) or as four quadrants, with selection mode and
// its batch operations. It follows the filter notifier (the store's changes
// reach it 300 ms after a refresh) and the tags; rows and drops write
// through the to-do store.
class TodoListView final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    // A list of more to-dos than this is worked out over several turns of
    // the loop, this many to-dos' work a turn, and shown once whole (until
    // then the view shows what it showed before).
    qsizetype computeItemsPerTurn = 4000;
  };
  TodoListView(Engine& engine, TodoManager& todos, EventManager& events, TodoTagManager& tags, QWidget* parent = nullptr);
  TodoListView(Engine& engine, TodoManager& todos, EventManager& events, TodoTagManager& tags, QWidget* parent,
               Options options);
  ~TodoListView() override;

  struct Args {
    TodoGroupType groupType = TodoGroupType::date;
    bool customSort = false;
    QString searchKeyword;
    TodoBoardGroupBy boardGroupBy = TodoBoardGroupBy::list;
    TodoBoardLayout boardLayout = TodoBoardLayout::lane;
    TodoBoardColumnSort boardColumnSort = TodoBoardColumnSort::manual;
  };
  void setArgs(const Args& args);
  [[nodiscard]] const Args& args() const { return _args; }
  std::function<void()> onTodoChanged;
  std::function<void(TodoBoardGroupBy)> onBoardGroupByChanged;
  std::function<void(TodoBoardColumnSort)> onBoardColumnSortChanged;

  // --- the board ---
  [[nodiscard]] QList<TodoBoard::Column> _buildBoardColumns() const;
  [[nodiscard]] TodoBoard::State& boardState() { return _board; }
  [[nodiscard]] TodoBoardGrid* boardGrid() const { return _boardGrid; }
  void _handleBoardDrop(const TodoBoardCardDrag& drag, const TodoBoard::Column& column, std::optional<QString> beforeId);
  void _handleBoardColumnReorder(const QString& draggedId, const TodoBoard::Column& target);
  void _applyBoardBuiltinSort(TodoBoardColumnSort sort);
  void _reorderBoardToolbarColumns(const QString& draggedId, const QString& targetId);

  // --- the view's data ---
  // Whether a computation over several turns (Options) is under way.
  [[nodiscard]] bool computesLater() const { return _staged.has_value(); }
  [[nodiscard]] const QList<TodoPtr>& todos() const { return _data.todos; }
  [[nodiscard]] const QList<TodoGroup>& groups() const { return _data.groups; }
  void _refreshTodos();
  void _handleTodoItemChanged();

  // --- selection mode and batches ---
  void enterSelectionMode();
  void _enterSelectionMode(const QString& id);
  void _exitSelectionMode();
  void _toggleSelection(const QString& id);
  void _selectAll();
  // The select-all box on "all selected": nothing selected, the mode stays.
  void _clearSelection();
  [[nodiscard]] const TodoSelection& selection() const { return _selection; }
  [[nodiscard]] QList<TodoPtr> _selectedTodos() const { return _selection.selectedTodos(_data.todos); }
  void _batchCopy();
  void _batchMoveList();
  void _batchEditTags();
  void _batchSetPriority();
  void _batchExport();
  void _batchDelete();
  // Runs one batch write under the loading indicator (shared by the four writing batches).
  void runBatch(const QString& busyText, const QList<TodoPtr>& todos, TodoBatch::Write write,
                std::function<QString(int)> successText);

  // --- pieces, for tests and screenshots ---
  [[nodiscard]] TodoRowList* groupedList() const { return _grouped; }
  [[nodiscard]] TodoRowList* quadrantList(int i) const { return _quadrantLists[size_t(i)]; }
  [[nodiscard]] TodoSelectionToolbar* selectionToolbar() const { return _toolbar; }
  [[nodiscard]] std::optional<int> expandedQuadrant() const { return _expandedQuadrant; }
  // The quadrants' pull-down that starts a full sync.
  [[nodiscard]] OvPullRefresh* pullRefresh() const { return _pullRefresh; }
  void setExpandedQuadrant(std::optional<int> quadrant);
  [[nodiscard]] TodoDragController& drags() { return _drags; }
  [[nodiscard]] TodoCompletionGuard& completionGuard() { return _completion; }
  // Applies a drop onto a quadrant (re-reads the store and the filtered list).
  void _handleQuadrantDrop(const TodoPtr& dropped, TodoPriority target, std::optional<QString> beforeId);
  // A row's completion circle: ignored while its last toggle runs.
  void toggleCompletion(const TodoRowContent& row);
  // The row's place in a group that moves by hand, or -1.
  [[nodiscard]] int reorderIndexOf(const QString& todoId) const;

 private:
  // Follows the store: the changed to-dos' rows alone when it can, else all
  // worked out again (`afresh`: always, when what the groups and rows read changed).
  void computeAndShow(bool afresh = false);
  // The next turn's work of a staged computation (computesLater), and its
  // showing at its last, after which the view follows what changed meanwhile.
  void computeLater();
  void showData();
  void readRowSettings();
  // The grouped list's groups of `data` and their rows, filled on from where
  // an earlier call stopped, up to `rows` rows; true once all are in.
  struct ListFill {
    QList<TodoRowList::Group> groups;
    int next = 0;          // the group of `data` being filled
    bool started = false;  // its list group is in `groups`
    bool done = false;     // every group filled
  };
  [[nodiscard]] bool fillListGroups(const TodoListModel::Computation& data, ListFill& fill, qsizetype rows);
  void showListGroups(QList<TodoRowList::Group> groups);
  // The grouped list's rows that `edits` change (the quadrants and the board
  // arranged again); false when the list's groups change too.
  [[nodiscard]] bool showEdits(const QList<TodoListModel::GroupEdit>& edits, const QList<bool>& shownBefore);
  void showToolbar();
  void rowClicked(const TodoRowContent& row, TodoRowHit hit, QPoint globalPos);
  // Asks, then deletes the row's to-do (its series scope first, when it repeats).
  void deleteRow(const TodoRowContent& row);
  [[nodiscard]] TodoRowStyle rowStyle(const TodoRowContent& row, const QString& groupKey) const;
  [[nodiscard]] TodoRowActions::Context actionContext();
  void groupDrop(const TodoDragPayload& payload, const TodoRowList::Group& group, std::optional<QString> beforeId);
  [[nodiscard]] TodoRowList::Hooks listHooks();
  void delayedChange();
  void showBoard();
  void openBoardCreate(const TodoBoard::Column& column);

  const Options _options;
  TodoManager& _todos;
  EventManager& _events;
  TodoTagManager& _tags;
  Args _args;
  TodoListModel::Computation _data;
  TodoRowContents _contents;
  // What every row's style reads, read once per showing.
  struct RowSettings {
    int titleLines = 2;
    bool subTasksExpanded = true;
  } _rowSettings;
  QHash<QString, bool> _expandedGroups;
  QSet<QString> _subTasksToggled;  // row keys whose sub-tasks the user opened or closed
  // A sub-task list opens or closes over subTasksMs: the rows on their way,
  // by row key, and the tick that lays out only those rows again.
  static constexpr int subTasksMs = 260;
  struct SubTaskGlide {
    double from = 0, to = 1;
    qint64 start = 0;
  };
  QHash<QString, SubTaskGlide> _subTaskGlides;
  QElapsedTimer _subTaskClock;
  QTimer _subTaskTick;
  [[nodiscard]] double subTaskOpenness(const SubTaskGlide& glide) const;
  void stepSubTaskGlides();
  QTimer _searchDebounce;
  QTimer _changeDelay;  // the completion's 500 ms before a reorderable list re-sorts
  // A computation worked out over several turns, then its rows.
  struct Staged {
    TodoListModel::StagedComputation computation;
    std::optional<TodoListModel::Computation> data;
    ListFill fill;
    bool changed = false;  // the view was asked to follow a change meanwhile
    bool afresh = false;   // … which asked for all afresh
  };
  std::optional<Staged> _staged;
  QTimer _stageTimer;
  std::optional<int> _expandedQuadrant;
  TodoSelection _selection;
  TodoDragController _drags;
  TodoCompletionGuard _completion;
  TodoSelectionToolbar* _toolbar = nullptr;
  QStackedLayout* _stack = nullptr;
  TodoRowList* _grouped = nullptr;
  QWidget* _quadrants = nullptr;
  std::array<QWidget*, 4> _quadrantCards{};
  std::array<QToolButton*, 4> _quadrantRestore{};
  std::array<TodoRowList*, 4> _quadrantLists{};
  std::array<QLabel*, 4> _quadrantCounts{};
  OvPullRefresh* _pullRefresh = nullptr;
  TodoBoard::State _board;
  QWidget* _boardPage = nullptr;
  QWidget* _boardBar = nullptr;
  QHBoxLayout* _boardBarRow = nullptr;
  TodoBoardGrid* _boardGrid = nullptr;
  QLabel* _boardEmpty = nullptr;
};

// The bar above the view in selection mode: select-all box and counter,
// 复制/移动/标签/优先级/导出/删除, and "退出多选".
class TodoSelectionToolbar final : public OvWidget {
  Q_OBJECT

 public:
  TodoSelectionToolbar(Engine& engine, TodoListView& view, QWidget* parent = nullptr);
  void refresh();
  [[nodiscard]] QString counterText() const;
  // How far the select-all box shows "all" and "partly" (0 … 1, animated).
  [[nodiscard]] double allSelectedShown() const;
  [[nodiscard]] double partlySelectedShown() const;
  [[nodiscard]] OvCompactHScroll* buttonStrip() const { return _strip; }
  // The select-all box's press: all selected clears the selection, otherwise all are selected.
  void toggleAll();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  TodoListView& _view;
  QLabel* _counter = nullptr;
  OvCompactHScroll* _strip = nullptr;
  OvTween* _allSelected = nullptr;
  OvTween* _partlySelected = nullptr;
};
