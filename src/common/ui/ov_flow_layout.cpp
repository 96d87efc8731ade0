#include "common/ui/ov_flow_layout.h"

#include <QWidget>

#include <algorithm>

OvFlowLayout::OvFlowLayout(QWidget* parent, int spacing, int runSpacing)
    : QLayout(parent), _spacing(spacing), _runSpacing(runSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

OvFlowLayout::~OvFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void OvFlowLayout::addItem(QLayoutItem* item) { _items << item; }

QLayoutItem* OvFlowLayout::takeAt(int index) {
  if (index < 0 || index >= _items.size()) return nullptr;
  return _items.takeAt(index);
}

void OvFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

QSize OvFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int OvFlowLayout::place(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  int x = area.x(), y = area.y(), runHeight = 0;
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // A run that already holds an item moves to the next line when this one does not fit.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += runHeight + _runSpacing;
      runHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
    x += hint.width() + _spacing;
    runHeight = std::max(runHeight, hint.height());
  }
  return y + runHeight - rect.y() + m.bottom();
}
