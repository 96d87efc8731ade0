#pragma once

#include "todo/todo_board_model.h"
#include "todo/ui/todo_drag_controller.h"
#include "todo/ui/todo_row_painter.h"
#include "todo/ui/todo_subtask_drag.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <vector>

class Engine;
class OvSegmentedControl;
class OvTooltip;
class QHBoxLayout;

// The board's grid: one painted card per column in a masonry of equal
// tracks, each with its header buttons and its sections of compact rows.
// Cards move between columns by dragging (the drop rules are TodoBoard's);
// a column moves before another by its handle. It holds no to-do data of
// its own: the owner hands it the columns on every change.
class TodoBoardGrid final : public QAbstractScrollArea, public TodoDropTarget {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<TodoRowStyle(const TodoRowContent&)> style;
    std::function<void(const TodoRowContent&, TodoRowHit, QPoint globalPos)> clicked;
    std::function<void(const TodoRowContent&, QPoint globalPos)> contextMenu;
    std::function<bool(const TodoDragPayload&, const TodoBoard::Column&)> accepts;
    std::function<void(const TodoDragPayload&, const TodoBoard::Column&, std::optional<QString> beforeId)> drop;
    std::function<void(const TodoBoard::Column&)> create;
    std::function<void(const QString& columnId)> toggleFocus;
    std::function<void(const QString& columnId)> toggleExpanded;
    std::function<void(const QString& columnId, const QString& section)> toggleSection;
    std::function<bool()> selectionMode;
    std::function<bool()> customSort;
    // A sub-task moved inside its card row: the row with the new order. None: no sub-task moves.
    std::function<void(const TodoRowContent&)> subTasksMoved;
  };
  struct Card {
    TodoBoard::Column column;
    QList<TodoBoard::Section> sections;
    QList<QList<TodoRowContent>> rows;  // per section
    bool expanded = true;
    QList<bool> sectionExpanded;
    bool focused = false;
  };
  // One laid-out part of a card.
  struct Part {
    enum Kind { header, handle, createButton, focusButton, expandButton, sectionHeader, todoRow, empty } kind;
    int card = 0;
    int section = -1;
    int row = -1;
    QRectF rect;  // content coordinates
    TodoRowGeometry geometry;
    // The part of `rect` shown while its card or section opens or closes.
    std::optional<QRectF> clip;
  };
  // A card's frame: its border, the tint of its header and its shadow.
  struct FrameStyle {
    QColor border;
    double width = 1;
    double headerAlpha = 0.08;
    double shadowAlpha = 0;
    bool operator==(const FrameStyle&) const = default;
  };

  TodoBoardGrid(Engine& engine, TodoDragController& drags, Hooks hooks, QWidget* parent = nullptr);

  void setCards(QList<Card> cards, TodoBoardLayout layout, TodoBoardGroupBy groupBy);
  [[nodiscard]] const QList<Card>& cards() const { return _cards; }
  [[nodiscard]] const std::vector<TodoBoard::Placement>& placements() const { return _placed; }
  [[nodiscard]] const std::vector<Part>& parts() const { return _parts; }
  [[nodiscard]] int trackCount() const { return _tracks; }
  // The grid animates in whenever its layout, its focused column or its number of
  // tracks changes: v from 0.9 to 1 over `entranceMs` (ease-out-back), scaled by v
  // about its top centre, (1 − v) × 36 lower and at opacity (v − 0.9) / 0.1.
  static constexpr int entranceMs = 340;
  [[nodiscard]] const QString& entranceKey() const { return _entranceKey; }
  [[nodiscard]] double entranceProgress() const { return _entrance; }
  // A card's body and a section's rows open and close over bodyMs; a card's
  // frame takes its new state (hover, focus) over frameMs.
  static constexpr int bodyMs = 220;
  static constexpr int frameMs = 180;
  // How far a card's body (section -1) or one section's rows stand open, 0 … 1.
  [[nodiscard]] double openness(int card, int section = -1) const;
  // The frame of a card as it is painted now.
  [[nodiscard]] FrameStyle frameStyle(int card) const;
  [[nodiscard]] int cardAt(QPointF contentPos) const;
  // The tool tip of a header button at a viewport point, with the button's
  // viewport rectangle; empty text elsewhere.
  [[nodiscard]] std::pair<QString, QRect> toolTipAt(QPoint viewportPos) const;
  void relayout();

  bool acceptsDrag(const TodoDragPayload& payload, QPoint pos) override;
  void dragMove(const TodoDragPayload& payload, QPoint pos) override;
  void dragLeave() override;
  void dropped(const TodoDragPayload& payload, QPoint pos) override;

  // The card that follows the pointer while a to-do is dragged.
  [[nodiscard]] QPixmap cardPreview(const TodoRowContent& row, const QColor& color) const;
  // The preview of a column dragged by its handle.
  [[nodiscard]] QPixmap columnPreview(const Card& card) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  [[nodiscard]] QPointF toContent(QPointF viewportPos) const;
  [[nodiscard]] const Part* partAt(QPointF contentPos) const;
  [[nodiscard]] std::optional<QString> rowBefore(int card, QPointF contentPos, const TodoDragPayload& payload) const;
  // The parts of a card and, in `height`, the height it takes now.
  [[nodiscard]] std::vector<Part> layoutCard(int index, double width, double& height) const;
  [[nodiscard]] static QString sectionKey(const Card& card, int section);
  // The openness of `key`, shown `open` when it does not glide.
  [[nodiscard]] double opennessOf(const QString& key, bool open) const;
  // Sets where `key` is going: a change glides there (with animations on).
  void setOpen(const QString& key, bool open);
  [[nodiscard]] FrameStyle frameTarget(int card) const;
  // Each card's frame heads for the state it is in now.
  void updateFrames();
  void glideStep();
  [[nodiscard]] qint64 glideNow() const { return _glideClock.elapsed(); }
  // The owner's style of a card row, with the grid's own sub-task state.
  [[nodiscard]] TodoRowStyle rowStyle(const Card& card, int section, int row) const;
  [[nodiscard]] static QString subTaskRowKey(const Card& card, int section, const TodoRowContent& row);
  [[nodiscard]] const Part* partOfSubTaskRow(const QString& key) const;
  void beginSubTaskMove(const Part& part, int from, QPointF viewportPos);
  void trackSubTaskMove(QPointF viewportPos);
  void finishSubTaskMove(QPointF viewportPos);

  Engine& _engine;
  TodoDragController& _drags;
  Hooks _hooks;
  TodoRowPainter _painter;
  QList<Card> _cards;
  TodoBoardLayout _layout = TodoBoardLayout::lane;
  TodoBoardGroupBy _groupBy = TodoBoardGroupBy::list;
  int _tracks = 1;
  std::vector<TodoBoard::Placement> _placed;
  std::vector<Part> _parts;
  double _contentHeight = 0;
  const Part* _press = nullptr;
  int _pressPart = -1;
  QPoint _pressPos;
  bool _dragging = false;
  QString _draggedTodo, _draggedColumn;
  int _hoverCard = -1;
  std::optional<QString> _hoverBefore;
  QTimer _longPress;
  int _pressSubTask = -1;  // the tile a long press would start moving
  TodoSubTaskDrag _subTaskDrag;
  OvTooltip* _tooltip;
  QString _entranceKey;
  double _entrance = 1;
  QVariantAnimation _entranceAnimation;
  // Where each body and section last stood (by column id, or column id and
  // section title), and the ones on their way.
  struct Glide {
    double from = 1, to = 1;
    qint64 start = 0;
  };
  QHash<QString, bool> _openTargets;
  QHash<QString, Glide> _openGlides;
  struct FrameGlide {
    FrameStyle from, to;
    qint64 start = 0;
  };
  QHash<QString, FrameGlide> _frames;  // by column id
  QElapsedTimer _glideClock;
  QTimer _glideTick;
};

// A column chip of the board's top bar: a tap toggles the column's
// visibility (the owner's clicked handler); after a 220 ms press it drags,
// and a chip dropped on another chip asks `moved(dragged, target)`. While a
// dragged chip hovers, a slot opens before the target's pill (150 ms) holding
// the insertion bar.
class TodoBoardColumnChip final : public QPushButton, public TodoDropTarget {
  Q_OBJECT

 public:
  static constexpr int kLongPressMs = 220;
  static constexpr double kSlotWidth = 12;
  static constexpr int kSlotMs = 150;
  // A dragged chip: drawn at 35 % where it stood, its slot fading to 38 % of that.
  static constexpr double kLeftInPlaceOpacity = 0.35;
  static constexpr double kSlotFadeOpacity = 0.38;
  static constexpr int kSlotFadeMs = 160;

  TodoBoardColumnChip(const QString& text, QString columnId, QColor color, TodoDragController& drags,
                      QWidget* parent = nullptr);

  [[nodiscard]] const QString& columnId() const { return _columnId; }
  [[nodiscard]] bool isDragging() const { return _dragging; }
  [[nodiscard]] bool isDropHover() const { return _dropHover; }
  // The width of the slot before the pill, 0 … kSlotWidth.
  [[nodiscard]] double slotWidth() const { return _slot; }
  // The pill, right of the slot.
  [[nodiscard]] QRect pillRect() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  bool acceptsDrag(const TodoDragPayload& payload, QPoint pos) override;
  void dragMove(const TodoDragPayload& payload, QPoint pos) override;
  void dragLeave() override;
  void dropped(const TodoDragPayload& payload, QPoint pos) override;

 Q_SIGNALS:
  void moved(const QString& draggedId, const QString& targetId);

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void startDrag();
  void setDragging(bool on);
  void openSlot(bool open);

  QString _columnId;
  QColor _color;
  TodoDragController& _drags;
  QTimer _longPress;
  bool _dragging = false;
  bool _dropHover = false;
  double _slot = 0;
  QVariantAnimation _slotAnimation;
};
