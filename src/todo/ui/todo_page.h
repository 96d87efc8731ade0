#pragma once

#include "common/ui/ov_widget.h"
#include "todo/todo_filter.h"
#include "todo/todo_view_state.h"

#include <QPointer>
#include <QVariantAnimation>

class EventManager;
class OvCompactToolbarButton;
class SidebarMenuIcon;
class OvFilterActiveBanner;
class OvNavBarSelector;
class QLabel;
class QVBoxLayout;
class QuickInputWidget;
class SidebarResizeHandle;
class TodoListView;
class TodoManager;
class TodoSliderWidget;
class TodoTagManager;

// The to-do tab: the sidebar of views, lists and tags, an app bar with the
// view's title, the grouping selector, the manual-order switch and the "更多
// 操作" menu, the banner of an active filter, the to-do view and the quick
// input bar. It keeps the search keyword and restores and stores the view
// state; on an empty store it adds the welcome tips once.
//
// It shows only in the main window, which is at least 900 wide: the narrow
// forms (drawer sidebar, compact search, the small "新建待办" button) never apply.
class QGraphicsOpacityEffect;

class TodoPage final : public OvWidget {
  Q_OBJECT

 public:
  TodoPage(Engine& engine, EventManager& events, TodoManager& todos, TodoTagManager& tags, QWidget* parent = nullptr);
  ~TodoPage() override;

  // The home page's search box while this tab shows.
  void updateSearchKeyword(const QString& keyword);
  [[nodiscard]] const QString& searchKeyword() const { return _searchKeyword; }

  [[nodiscard]] static QString getAppBarTitle(const TodoFilter& filter) { return todoViewTitle(filter.id()); }
  [[nodiscard]] TodoPageViewState& viewState() { return *_viewState; }
  [[nodiscard]] TodoGroupType effectiveGroupType() const;
  void setGroupType(TodoGroupType type);
  void toggleCustomSort();
  void clearFilters();
  // The visible to-dos as the export writes them (what the view shows, in the store's order).
  [[nodiscard]] QList<TodoItem> _getVisibleTodos() const;
  void _handleExportCsv();
  void _handleImportCsv();
  // Adds the five welcome tips once to an empty store.
  void _insertWelcomeTips();

  [[nodiscard]] TodoListView* listView() const { return _view; }
  [[nodiscard]] TodoSliderWidget* sidebar() const { return _sidebar; }
  [[nodiscard]] OvFilterActiveBanner* banner() const { return _banner; }
  [[nodiscard]] QLabel* titleLabel() const { return _title; }
  [[nodiscard]] OvNavBarSelector* groupSelector() const { return _selector; }
  // The widest the grouping selector of the app bar grows.
  static constexpr double maxSelectorWidth = 420;
  void showMoreMenu();

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent*) override;
  void themeChanged() override;

 private:
  void filterChanged();
  void rebuildSelector();
  void fitSelector();
  void applyArgs();
  void maybeInsertWelcomeTips();
  void setSidebarCollapsed(bool collapsed);
  // The sidebar's width as it slides (0 … its set width); its list is drawn
  // only from 100 wide.
  void applySidebarWidth(double width);

  EventManager& _events;
  TodoManager& _todos;
  TodoTagManager& _tags;
  TodoPageViewState* _viewState = nullptr;
  QString _searchKeyword;
  bool _sidebarCollapsed = false;
  bool _welcomeTipsInserted = false;
  bool _boardOffered = false;
  TodoSliderWidget* _sidebar = nullptr;
  QWidget* _sidebarBox = nullptr;
  SidebarResizeHandle* _resize = nullptr;
  // The sidebar opens and closes over 300 ms (at once while its edge is
  // dragged), the resize handle fading with it.
  QVariantAnimation _sidebarSlide;
  QVariantAnimation _resizeFade;
  QGraphicsOpacityEffect* _resizeOpacity = nullptr;
  double _sidebarWidth = 0;
  bool _isResizing = false;
  SidebarMenuIcon* _sidebarButton = nullptr;
  QLabel* _title = nullptr;
  OvNavBarSelector* _selector = nullptr;
  QWidget* _selectorHost = nullptr;
  OvCompactToolbarButton* _sortButton = nullptr;
  QVBoxLayout* _bannerHost = nullptr;
  OvFilterActiveBanner* _banner = nullptr;
  TodoListView* _view = nullptr;
  QuickInputWidget* _quickInput = nullptr;
};
