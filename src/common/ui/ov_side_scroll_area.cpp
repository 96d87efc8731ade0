#include "common/ui/ov_side_scroll_area.h"

#include "common/ui/ov_tween.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <cmath>

OvSideScrollArea::OvSideScrollArea(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  _tween = new OvTween(
      this, [this] { horizontalScrollBar()->setValue(int(std::lround(_tween->value()))); }, QEasingCurve::OutCubic);
}

int OvSideScrollArea::scrollTarget() const {
  return _tween->isRunning() ? int(std::lround(_tween->target())) : horizontalScrollBar()->value();
}

void OvSideScrollArea::scrollByAnimated(int dx, int durationMs) {
  const QScrollBar* bar = horizontalScrollBar();
  const int target = std::clamp(scrollTarget() + dx, bar->minimum(), bar->maximum());
  _tween->jumpTo(bar->value());
  _tween->animateTo(target, durationMs);
}

void OvSideScrollArea::restoreScroll(int x) {
  QScrollBar* bar = horizontalScrollBar();
  if (x <= 0) return;
  if (bar->maximum() >= x) return bar->setValue(x);
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(bar, &QScrollBar::rangeChanged, this, [bar, x, connection](int, int max) {
    bar->setValue(std::min(x, max));
    if (max >= x) disconnect(*connection);
  });
}

void OvSideScrollArea::wheelEvent(QWheelEvent* e) {
  const QPoint pixels = e->pixelDelta();
  const QPoint angle = e->angleDelta();
  // A sideways gesture keeps its own axis; an up/down turn scrolls the row.
  const bool sideways = std::abs(angle.x()) > std::abs(angle.y());
  const int delta = !pixels.isNull() ? (sideways ? pixels.x() : pixels.y()) : (sideways ? angle.x() : angle.y()) / 2;
  QScrollBar* bar = horizontalScrollBar();
  const int before = bar->value();
  bar->setValue(before - delta);
  // At either end the turn goes on to the page around the row.
  if (bar->value() == before) return e->ignore();
  e->accept();
}
