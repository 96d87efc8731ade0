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

void OvFlowLayout::insertWidget(int index, QWidget* widget) {
  addChildWidget(widget);
  _items.insert(std::clamp(index, 0, int(_items.size())), new QWidgetItem(widget));
  invalidate();
}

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
  const bool trailing = alignment() & Qt::AlignRight;
  int x = area.x(), y = area.y(), runHeight = 0;
  QList<std::pair<QLayoutItem*, QRect>> run;
  // A run ends at the trailing edge when the layout is aligned right.
  const auto finishRun = [&] {
    const int shift = trailing && !run.isEmpty() ? std::max(0, area.right() + 1 - run.last().second.right() - 1) : 0;
    if (apply)
      for (const auto& [item, geometry] : run) item->setGeometry(geometry.translated(shift, 0));
    run.clear();
  };
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // A run that already holds an item moves to the next line when this one does not fit.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      finishRun();
      x = area.x();
      y += runHeight + _runSpacing;
      runHeight = 0;
    }
    run.append({item, QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height()))});
    x += hint.width() + _spacing;
    runHeight = std::max(runHeight, hint.height());
  }
  finishRun();
  return y + runHeight - rect.y() + m.bottom();
}
