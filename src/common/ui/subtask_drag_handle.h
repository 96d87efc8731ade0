#pragma once

#include "common/ui/ov_widget.h"

#include <QList>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QBoxLayout;

// The drag handle at the end of a sub-task row. Dragged up or down it shows a
// line where the row would land, between the rows of `rows` (one layout item
// per sub-task), and on release reports `move(from, gap)`: the gap it was
// dropped in, as reorderable lists count it (one past its new place when it
// moves down); a drop that leaves it where it is reports nothing. A mouse
// grab inside the window: nothing leaves it.
class SubTaskDragHandle final : public OvWidget {
  Q_OBJECT

 public:
  SubTaskDragHandle(Engine& engine, QBoxLayout* rows, int index, std::function<void(int from, int gap)> move,
                    QWidget* parent = nullptr);

  // The gap (0 … rows) a pointer at `y` falls into: before the first row whose
  // middle lies below it, else after the last.
  [[nodiscard]] static int slotAt(const QList<QRect>& rows, int y);
  // Where row `from` goes when dropped in gap `slot`; none when it stays.
  [[nodiscard]] static std::optional<int> targetOf(int from, int slot);
  [[nodiscard]] bool isDragging() const { return _dragging; }

  QSize sizeHint() const override { return {22, 22}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  [[nodiscard]] QList<QRect> rowRects() const;
  [[nodiscard]] int slotAtGlobal(QPoint global) const;
  void showLine(int slot);

  QPointer<QBoxLayout> _rows;
  int _index;
  std::function<void(int, int)> _move;
  bool _dragging = false;
  QPointer<QWidget> _line;
};
