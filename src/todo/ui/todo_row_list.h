#pragma once

#include "todo/ui/todo_drag_controller.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_swipe_action.h"
#include "todo/ui/todo_row_painter.h"
#include "todo/ui/todo_subtask_drag.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class Engine;

// One painted, scrolling list of to-do rows, optionally in group cards with
// a header each: the grouped list, and the body of a quadrant. Rows are laid
// out when the data or the width changes and painted only where they show.
// What a click, a right click, a long press or a drop means is the owner's.
class TodoRowList final : public QAbstractScrollArea, public TodoDropTarget {
  Q_OBJECT

 public:
  struct Group {
    QString key;
    QString title;  // empty: no header (a quadrant's one run)
    int count = 0;
    bool expanded = true;
    std::optional<QString> tagId;
    QList<TodoRowContent> rows;
  };
  // A row's layout: its geometry, and the owner's style as it was laid out.
  struct RowLayout {
    TodoRowGeometry geometry;
    TodoRowStyle style;
  };
  struct Item {
    enum Kind { header, row } kind = row;
    int group = 0;
    int index = 0;  // row index inside the group
    double top = 0;
    double height = 0;
    // Held apart, so that the items of a long list stay small to lay out,
    // move and walk. None for a header, and for a row of a long list out of
    // view that waits for its layout over the next turns (taking a one-line
    // row's height meanwhile).
    std::unique_ptr<RowLayout> layout;
    // A row's geometry; a row waiting for its layout has an empty provisional one.
    [[nodiscard]] const TodoRowGeometry& geometry() const;
    // A row waiting for its layout.
    [[nodiscard]] bool provisional() const { return kind == row && !layout; }
  };
  // Everything the owner answers.
  struct Hooks {
    std::function<TodoRowStyle(const TodoRowContent&, const QString& groupKey)> style;
    std::function<void(const TodoRowContent&, TodoRowHit, QPoint globalPos)> clicked;
    std::function<void(const TodoRowContent&, QPoint globalPos)> contextMenu;
    // A right click on one of the row's tag chips.
    std::function<void(const TodoRowContent&, int tag)> tagContextMenu;
    std::function<void(const TodoRowContent&)> longPressed;
    std::function<void(int group)> headerClicked;
    // Drags: whether a row may leave, the payload, whether a drop here is
    // taken, and the drop with the group and the row it lands before.
    std::function<std::optional<TodoDragPayload>(const TodoRowContent&, const Group&)> dragPayload;
    std::function<bool(const TodoDragPayload&, const Group&)> accepts;
    std::function<void(const TodoDragPayload&, const Group&, std::optional<QString> beforeId)> drop;
    bool insertionLine = false;  // a line where a drop would insert
    // Whether rows move one place by the accessibility actions (a list in manual order).
    std::function<bool()> movesByActions;
    // The actions a sideways swipe uncovers (leading: pulled right); none: no swiping.
    std::function<QList<OvSwipeAction>(const TodoRowContent&, bool leading)> swipeActions;
    // A sub-task moved inside its row: the row with its to-do's sub-tasks in
    // their new order (already shown). None: the rows offer no sub-task moves.
    std::function<void(const TodoRowContent&)> subTasksMoved;
    // The Delete key on the current row: asks and deletes as the row's delete does.
    std::function<void(const TodoRowContent&)> remove;
    // The card that follows the pointer in a drag: its width, the title's lines,
    // and whether it keeps the place where the row was held (else its corner is at the pointer).
    struct DragCard {
      int width = 280;
      int titleLines = 3;
      bool keepsGrabOffset = true;
    } dragCard;
  };

  TodoRowList(Engine& engine, TodoDragController& drags, Hooks hooks, QWidget* parent = nullptr);

  void setGroups(QList<Group> groups, bool cards);
  // A row taken out of a group or put into it (at its index then), for `editRows`.
  struct RowEdit {
    int group = 0;
    int index = 0;
    std::optional<TodoRowContent> inserted;  // none: the row at `index` goes
  };
  // Applies the edits in order (each group's count follows its rows): only the
  // inserted rows are laid out, the others keep their geometry and style.
  void editRows(const QList<RowEdit>& edits);
  // What an empty list shows: the line, with the icon over it when one is given.
  void setEmptyText(const QString& text, OvIconSource icon = {}) {
    _emptyText = text;
    _emptyIcon = std::move(icon);
  }
  [[nodiscard]] const QList<Group>& groups() const { return _groups; }
  [[nodiscard]] const std::vector<Item>& items() const { return _items; }
  // The item's rectangle in viewport coordinates.
  [[nodiscard]] QRectF itemRect(int item) const;
  [[nodiscard]] int itemAt(QPointF viewportPos) const;
  // The row of a to-do (first group holding it), or -1.
  [[nodiscard]] int itemOfTodo(const QString& id) const;
  [[nodiscard]] double contentHeight() const { return _contentHeight; }
  // The row swiped open (its to-do id) and how far; 0 when none.
  [[nodiscard]] const QString& swipedTodo() const { return _swipeId; }
  [[nodiscard]] double swipeOffset() const { return _swipeOffset; }
  void swipeBy(const QString& todoId, double dx);
  // The actions a sideways swipe of the to-do's row uncovers (leading: pulled right).
  [[nodiscard]] QList<OvSwipeAction> swipeActionsOf(const QString& todoId, bool leading) const;
  void settleSwipe();
  void closeSwipe();
  // Lays the rows out again. In a long list, the rows out of view wait for
  // their layout (a one-line row's height until then) over the next turns of
  // the loop (the view staying on its rows).
  void relayout();
  // Whether some rows still wait for their layout or their titles to be measured.
  [[nodiscard]] bool measuresLater() const { return _measureLater.isActive(); }
  // The sub-task being moved (its row's key and where it would land), for tests.
  [[nodiscard]] const TodoSubTaskDrag& subTaskDrag() const { return _subTaskDrag; }

  // What a screen reader sees: the rows (headers left out), each with the
  // to-do's title and its actions: a press, and where `movesByActions` says
  // so, "向上移动" (not the first row) and "向下移动" (not the last).
  [[nodiscard]] int accessibleRowCount() const;
  [[nodiscard]] QString accessibleRowName(int row) const;
  [[nodiscard]] QRect accessibleRowRect(int row) const;  // viewport coordinates
  [[nodiscard]] QStringList accessibleRowActions(int row) const;
  void doAccessibleRowAction(int row, const QString& action);

  // TodoDropTarget
  bool acceptsDrag(const TodoDragPayload& payload, QPoint pos) override;
  void dragMove(const TodoDragPayload& payload, QPoint pos) override;
  void dragLeave() override;
  void dropped(const TodoDragPayload& payload, QPoint pos) override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void leaveEvent(QEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  [[nodiscard]] double rowWidth() const;
  // The geometry a row keeps from the last layout, if any (group, row, its style now).
  using Kept = std::function<std::unique_ptr<RowLayout>(int group, int index, const TodoRowStyle&)>;
  // The item the view stays on, and how far below the view's top it starts.
  struct ViewAnchor {
    size_t item = 0;
    double offset = 0;
  };
  void relayout(const Kept& kept, std::optional<ViewAnchor> anchor);
  // The row's layout with its style now, its title measured.
  [[nodiscard]] std::unique_ptr<RowLayout> layOut(int group, int index, double width) const;
  [[nodiscard]] static bool sameTagNames(const QList<TodoRowContent::Tag>& a, const QList<TodoRowContent::Tag>& b);
  void finishLayout(double bottom, bool repaint = true);
  // Scrolls to `y`, the view following its rows: within a pixel, what the
  // scroll bar's whole pixels leave over is carried to the next move.
  void scrollTo(double y);
  void measureProvisionalRows();
  [[nodiscard]] int groupAt(QPointF viewportPos) const;
  [[nodiscard]] const Item* accessibleItem(int row) const;
  [[nodiscard]] std::optional<QString> insertionBefore(int group, QPointF viewportPos) const;
  [[nodiscard]] QPixmap dragPreview(const TodoRowContent& row) const;
  void setHover(int item);
  // The owner's style of a row, with the list's own sub-task state.
  [[nodiscard]] TodoRowStyle rowStyle(int group, int index) const;
  [[nodiscard]] QString subTaskRowKey(int item) const;
  [[nodiscard]] int itemOfSubTaskRow(const QString& key) const;
  void beginSubTaskMove(int item, int from, QPointF pos);
  void trackSubTaskMove(QPointF pos);
  void finishSubTaskMove(QPointF pos);

  Engine& _engine;
  TodoDragController& _drags;
  Hooks _hooks;
  TodoRowPainter _painter;
  QList<Group> _groups;
  bool _cards = true;
  std::vector<Item> _items;
  double _contentHeight = 0;
  QString _emptyText;
  OvIconSource _emptyIcon;
  int _hover = -1;
  // A press that may become a click, a drag or a long press.
  int _pressItem = -1;
  QPoint _pressPos;
  bool _dragging = false;
  QString _draggedId;
  QTimer _longPress;
  bool _longPressed = false;
  int _pressSubTask = -1;  // the tile a long press would start moving
  TodoSubTaskDrag _subTaskDrag;
  // A row swiped sideways by a horizontal drag or wheel.
  QString _swipeId;
  double _swipeOffset = 0;
  bool _swiping = false;
  QTimer _wheelSettle;
  QTimer _measureLater;
  size_t _measureFrom = 0;  // the rows above it are measured
  double _layoutWidth = -1;  // the rows' width at the last layout
  double _scrollCarry = 0;
  [[nodiscard]] int swipeActionAt(QPointF viewportPos) const;
  // A hovering drop: its group and where it would insert.
  int _dropGroup = -1;
  std::optional<QString> _dropBefore;
  bool _dropAtEnd = false;
};
