#include "common/ui/subtask_drag_handle.h"

#include "common/ui/material_icon.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

SubTaskDragHandle::SubTaskDragHandle(Engine& engine, QBoxLayout* rows, int index,
                                     std::function<void(int from, int gap)> move, QWidget* parent)
    : OvWidget(engine, parent), _rows(rows), _index(index), _move(std::move(move)) {
  setObjectName(QStringLiteral("subtask_drag_handle"));
  setFixedSize(sizeHint());
  setCursor(Qt::OpenHandCursor);
  setToolTip(QStringLiteral("拖动排序"));
  setAccessibleName(QStringLiteral("拖动排序"));
}

int SubTaskDragHandle::slotAt(const QList<QRect>& rows, int y) {
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].center().y() > y) return i;
  return int(rows.size());
}

std::optional<int> SubTaskDragHandle::targetOf(int from, int slot) {
  const int to = from < slot ? slot - 1 : slot;
  if (to == from) return std::nullopt;
  return to;
}

QList<QRect> SubTaskDragHandle::rowRects() const {
  QList<QRect> out;
  if (!_rows) return out;
  for (int i = 0; i < _rows->count(); ++i) out << _rows->itemAt(i)->geometry();
  return out;
}

int SubTaskDragHandle::slotAtGlobal(QPoint global) const {
  QWidget* host = _rows ? _rows->parentWidget() : nullptr;
  if (!host) return _index;
  return slotAt(rowRects(), host->mapFromGlobal(global).y());
}

void SubTaskDragHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintMaterialIcon(p, QStringLiteral("drag_indicator"), QRectF(rect()), 18,
                    _dragging ? scheme().primary : scheme().onSurfaceVariant);
}

void SubTaskDragHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !_rows || !_rows->parentWidget()) return;
  _dragging = true;
  setCursor(Qt::ClosedHandCursor);
  grabMouse();
  showLine(slotAtGlobal(e->globalPosition().toPoint()));
  update();
}

void SubTaskDragHandle::mouseMoveEvent(QMouseEvent* e) {
  if (_dragging) showLine(slotAtGlobal(e->globalPosition().toPoint()));
}

void SubTaskDragHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (!_dragging || e->button() != Qt::LeftButton) return;
  _dragging = false;
  releaseMouse();
  setCursor(Qt::OpenHandCursor);
  if (_line) _line->deleteLater();
  update();
  const int gap = slotAtGlobal(e->globalPosition().toPoint());
  // The owner rebuilds the rows (and this handle) on a move: the call comes last.
  if (targetOf(_index, gap) && _move) _move(_index, gap);
}

void SubTaskDragHandle::showLine(int slot) {
  QWidget* host = _rows ? _rows->parentWidget() : nullptr;
  if (!host) return;
  const QList<QRect> rows = rowRects();
  if (rows.isEmpty()) return;
  if (!_line) {
    _line = new QWidget(host);
    _line->setObjectName(QStringLiteral("subtask_drop_line"));
    _line->setAttribute(Qt::WA_TransparentForMouseEvents);
    _line->setAutoFillBackground(true);
    QPalette pal = _line->palette();
    pal.setColor(QPalette::Window, scheme().primary);
    _line->setPalette(pal);
  }
  // Halfway between the rows either side of the gap.
  const int spacing = std::max(0, _rows->spacing());
  const int y = slot < rows.size() ? rows[slot].top() - spacing / 2 - 1 : rows.last().bottom() + spacing / 2;
  const QRect span = rows.first().united(rows.last());
  _line->setGeometry(span.left(), std::max(0, y), span.width(), 2);
  _line->show();
  _line->raise();
}
