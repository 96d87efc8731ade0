#pragma once

#include "todo/todo_group.h"

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

#include <QStringList>

#include <variant>

class QLabel;
class QWidget;

// What is dragged inside the to-do views: a to-do row from a group of the
// grouped list or from a quadrant. Each target takes only the kinds it knows.
struct TodoRowDrag {
  TodoPtr todo;
  QString sourceGroupKey;
  std::optional<QString> sourceTagId;
};
struct TodoQuadrantDrag {
  TodoPtr todo;
  int sourceQuadrant = 0;
};
// A board card (its column and the source tags) and a board column by its handle.
struct TodoBoardCardDrag {
  TodoPtr todo;
  QString sourceColumnId;
  QStringList sourceTagIds;
};
struct TodoBoardColumnDrag {
  QString columnId;
};
// A column chip of the board's top bar: only other chips take it.
struct TodoBoardChipDrag {
  QString columnId;
};
using TodoDragPayload =
    std::variant<TodoRowDrag, TodoQuadrantDrag, TodoBoardCardDrag, TodoBoardColumnDrag, TodoBoardChipDrag>;

// A widget that takes drops. The innermost widget under the pointer that
// accepts the payload gets it; its parents are asked only when it refuses.
class TodoDropTarget {
 public:
  virtual ~TodoDropTarget() = default;
  // `pos` in the target's own coordinates.
  [[nodiscard]] virtual bool acceptsDrag(const TodoDragPayload& payload, QPoint pos) = 0;
  virtual void dragMove(const TodoDragPayload& payload, QPoint pos) = 0;
  virtual void dragLeave() = 0;
  virtual void dropped(const TodoDragPayload& payload, QPoint pos) = 0;
};

// The one drag of a window: the source keeps the mouse (its implicit grab)
// and hands every move here; a preview follows the pointer over the window
// and the targets under it are asked in turn. No platform drag loop runs.
class TodoDragController final : public QObject {
  Q_OBJECT

 public:
  explicit TodoDragController(QObject* parent = nullptr) : QObject(parent) {}
  ~TodoDragController() override;

  [[nodiscard]] bool isDragging() const { return _payload.has_value(); }
  [[nodiscard]] const std::optional<TodoDragPayload>& payload() const { return _payload; }
  // The card that follows the pointer while a drag runs.
  [[nodiscard]] QWidget* preview() const;
  // Starts over `source`'s window; `grab` is where the pointer holds the preview.
  void start(QWidget* source, TodoDragPayload payload, const QPixmap& preview, QPoint grab, QPoint globalPos);
  void move(QPoint globalPos);
  // Drops on the accepting target under the pointer; true when one took it.
  bool finish(QPoint globalPos);
  void cancel();
  // The accepting target under a window point, innermost first.
  [[nodiscard]] QWidget* targetAt(QPoint globalPos) const;

 Q_SIGNALS:
  void ended();

 private:
  void setHover(QWidget* target);

  QPointer<QWidget> _window;
  QPointer<QLabel> _preview;
  QPointer<QWidget> _hover;
  QPoint _grab;
  std::optional<TodoDragPayload> _payload;
};
