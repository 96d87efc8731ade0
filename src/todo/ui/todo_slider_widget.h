#pragma once

#include "common/ui/ov_widget.h"
#include "common/ui/painted_rows_accessible.h"
#include "todo/list/todo_list_item.h"
#include "todo/tag/todo_tag.h"

#include <QList>
#include <QRectF>
#include <QTimer>

#include <cmath>
#include <functional>
#include <optional>

class OvSegmentedControl;
class QPainter;
class TodoFilterNotifier;
class TodoManager;
class TodoTagManager;

// The to-do tab's sidebar, painted: the five views with their counts, the
// lists of every account with counts, a menu per list and drag reordering,
// and the tags as chips with single or multiple selection and the rule for
// any or all selected tags. Every choice goes to the filter notifier.
class TodoSliderWidget final : public OvWidget {
  Q_OBJECT

 public:
  TodoSliderWidget(Engine& engine, TodoFilterNotifier& filter, TodoManager& todos, TodoTagManager& tags,
                   QWidget* parent = nullptr);

  // One hit region of the painted sidebar.
  struct Region {
    enum Kind { view, listHeader, addList, list, listMenu, tagHeader, multiSelect, addTag, tag, tagHeaderLeft, tagHeaderRight } kind;
    QRectF rect;
    QString id;  // view id, list id or tag id
    int index = -1;
  };
  [[nodiscard]] const QList<Region>& regions() const { return _regions; }
  [[nodiscard]] const Region* regionAt(QPointF pos, std::optional<Region::Kind> kind = std::nullopt) const;
  [[nodiscard]] bool tagMultiSelect() const { return _tagMultiSelect; }
  [[nodiscard]] const QList<TodoListItem>& lists() const { return _lists; }
  [[nodiscard]] OvSegmentedControl* ruleControl() const { return _rule; }

  void _onFilter(const QString& type, const QString& value, bool additiveTagSelection = false);
  void _toggleTagMultiSelect();
  // Moves a list and stores the sort orders that changed, one after another.
  void _onListReorder(int oldIndex, int newIndex);
  // Deletes a list of any account (its own account, not the first one).
  void deleteList(const TodoListItem& list);
  // A list row's menu: 编辑, 删除 and, under a divider, the list's colour.
  void openListMenu(const TodoListItem& list, QPoint globalPos);
  // Stores the list's new colour (the colour row of its menu).
  void setListColor(const TodoListItem& list, const QColor& color);
  [[nodiscard]] static bool _isDesktopTagMultiSelectPressed();
  // The tooltip of the painted button at `pos`, or "" where there is none.
  [[nodiscard]] QString toolTipAt(QPointF pos) const;
  // The visible strip of the tag header, and how far it is scrolled sideways.
  [[nodiscard]] QRectF tagHeaderStrip() const;
  [[nodiscard]] double tagHeaderScroll() const { return _tagHeaderScroll; }
  void scrollTagHeader(double dx);
  [[nodiscard]] double tagHeaderMultiWidth() const;
  void rebuild();

  // The keys: Tab reaches the sidebar; the arrows, Home and End move over the
  // views, the section headers and their buttons, the lists and the tags;
  // Return or Space does what a click does; the menu key opens a list's menu.
  // The region the keys act on (an index into regions()), or -1.
  [[nodiscard]] int keyRegion() const;
  // A screen reader's view of the same stops, in reading order.
  static constexpr QAccessible::Role accessibleRole = QAccessible::List;
  static constexpr bool accessibleWidgetChildren = true;  // the rule control
  [[nodiscard]] QWidget* accessibleSurface() const { return const_cast<TodoSliderWidget*>(this); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

  // As high as its rows take, once laid out.
  QSize sizeHint() const override { return {220, _contentHeight > 0 ? int(std::ceil(_contentHeight)) : 600}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;

 private:
  // What a click on the region does; `globalPos` places a menu.
  void activate(const Region& region, QPoint globalPos);
  // The regions the keys stop on, as indices into _regions, in reading order.
  [[nodiscard]] QList<int> keyStops() const;
  [[nodiscard]] QString regionName(const Region& region) const;
  void focusMark(QPainter& p) const;
  void _onFilterChanged();
  void relayout();

  TodoFilterNotifier& _filter;
  TodoManager& _todos;
  TodoTagManager& _tags;
  QList<TodoListItem> _lists;
  QList<TodoTag> _tagList;
  bool _listsExpanded = true;
  bool _tagsExpanded = true;
  bool _tagMultiSelect = false;
  QList<Region> _regions;
  QHash<QString, int> _viewCounts;
  QHash<QString, int> _listCounts;
  QHash<QString, int> _tagCounts;
  OvSegmentedControl* _rule = nullptr;
  double _ruleTop = 0;
  double _ruleLeft = 0;
  double _tagHeaderTop = 0;
  double _tagHeaderScroll = 0;  // how far the tag header is scrolled sideways
  double _contentHeight = 0;
  int _hover = -1;
  // The region the keys act on, by kind and id (regions are laid out anew often).
  std::optional<std::pair<int, QString>> _keyStop;
  // A list row being dragged to a new place.
  int _pressList = -1;
  QPointF _pressPos;
  bool _draggingList = false;
  // A long press on a tag chip opens its dialog.
  QTimer _tagPress;
  QString _pressTag;
  bool _tagLongPressed = false;
  double _dragY = 0;
};
