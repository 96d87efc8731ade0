#pragma once

#include "todo/todo_filter.h"
#include "todo/todo_group.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class Engine;
class TodoFilterNotifier;
class TodoTagManager;
class TodoAccountManager;

// The board's options, stored by name.
enum class TodoBoardGroupBy { list = 0, tag = 1 };
enum class TodoBoardLayout { lane = 0, overview = 1 };
enum class TodoBoardColumnSort { manual = 0, title = 1, count = 2 };

// Names as stored ("quadrant", "overview", …) and back; none for an unknown name.
[[nodiscard]] QString todoEnumName(TodoGroupType v);
[[nodiscard]] QString todoEnumName(TodoBoardGroupBy v);
[[nodiscard]] QString todoEnumName(TodoBoardLayout v);
[[nodiscard]] QString todoEnumName(TodoBoardColumnSort v);
[[nodiscard]] std::optional<TodoGroupType> todoGroupTypeByName(const QString& name);
[[nodiscard]] std::optional<TodoBoardGroupBy> todoBoardGroupByName(const QString& name);
[[nodiscard]] std::optional<TodoBoardLayout> todoBoardLayoutByName(const QString& name);
[[nodiscard]] std::optional<TodoBoardColumnSort> todoBoardColumnSortByName(const QString& name);

// Width rules of the page, tested against the window's width.
namespace TodoPageLayout {
inline constexpr double boardMinWidth = 820;
[[nodiscard]] inline bool supportsBoardView(double windowWidth) { return windowWidth >= boardMinWidth; }
// The board becomes the date grouping in a window too narrow for it; the
// chosen grouping stays what is stored.
[[nodiscard]] TodoGroupType effectiveGroupType(TodoGroupType chosen, double windowWidth);
}  // namespace TodoPageLayout

// The banner that names an active filter: the view's title, "清单:…",
// "标签:…" with its rule, "关键字:"…"" joined by " · ".
[[nodiscard]] QString buildTagFilterLabel(const TodoFilter& filter, const TodoTagManager& tags);
[[nodiscard]] QString buildActiveTodoFilterText(const TodoFilter& filter, const QString& keyword,
                                                const TodoAccountManager& accounts, const TodoTagManager& tags);
[[nodiscard]] bool hasTodoFilters(const TodoFilter& filter, const QString& keyword);

// The to-do page's stored view state: grouping, board options and manual
// order, restored from the settings when a page opens, and the filter and
// grouping written 500 ms after the last change (every notification of the
// filter notifier restarts the wait). Disposing it drops a pending write.
class TodoPageViewState final : public QObject {
  Q_OBJECT

 public:
  static constexpr int cacheDelayMs = 500;

  TodoPageViewState(Engine& engine, TodoFilterNotifier& filter, QObject* parent = nullptr);

  [[nodiscard]] TodoGroupType groupType() const { return _groupType; }
  [[nodiscard]] TodoBoardGroupBy boardGroupBy() const { return _boardGroupBy; }
  [[nodiscard]] TodoBoardLayout boardLayout() const { return _boardLayout; }
  [[nodiscard]] TodoBoardColumnSort boardColumnSort() const { return _boardColumnSort; }
  [[nodiscard]] bool customSortEnabled() const { return _customSortEnabled; }

  void setGroupType(TodoGroupType type);
  void _updateBoardGroupBy(TodoBoardGroupBy value);
  void _updateBoardColumnSort(TodoBoardColumnSort value);
  // Flips manual order and stores it (debounced settings save).
  void toggleCustomSort();
  // (Re)starts the 500 ms wait before the view keys are written.
  void _cacheCurrentView();
  [[nodiscard]] bool hasPendingWrite() const { return _viewCacheTimer.isActive(); }

 private:
  void writeViewCache();

  Engine& _engine;
  TodoFilterNotifier& _filter;
  TodoGroupType _groupType = TodoGroupType::date;
  TodoBoardGroupBy _boardGroupBy = TodoBoardGroupBy::list;
  TodoBoardLayout _boardLayout = TodoBoardLayout::lane;
  TodoBoardColumnSort _boardColumnSort = TodoBoardColumnSort::manual;
  bool _customSortEnabled = false;
  QTimer _viewCacheTimer;
};
