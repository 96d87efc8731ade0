#include "common/ui/ov_side_scroll_area.h"

#include "common/ui/ov_tween.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <cmath>

namespace {

// A round button with a chevron at one edge of the strip, in the window's colours.
class SideEdgeButton final : public QAbstractButton {
 public:
  SideEdgeButton(bool forward, QWidget* parent) : QAbstractButton(parent), _forward(forward) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    // The chips themselves take the keyboard, and the strip scrolls to the one
    // focused: the button is the pointer's shortcut only.
    setFocusPolicy(Qt::NoFocus);
    setProperty("ovPointerOnly", true);
    setToolTip(forward ? QStringLiteral("向后滚动") : QStringLiteral("向前滚动"));
    setAccessibleName(toolTip());
  }
  [[nodiscard]] QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    p.setPen(QPen(pal.color(QPalette::Mid), 1));
    p.setBrush(underMouse() ? pal.color(QPalette::Button) : pal.color(QPalette::Base));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QPainterPath chevron;
    const QPointF c = QRectF(rect()).center();
    const double d = _forward ? 1 : -1;
    chevron.moveTo(c.x() - 2 * d, c.y() - 5);
    chevron.lineTo(c.x() + 3 * d, c.y());
    chevron.lineTo(c.x() - 2 * d, c.y() + 5);
    p.setPen(QPen(pal.color(QPalette::ButtonText), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
  }
  void enterEvent(QEnterEvent* e) override {
    update();
    QAbstractButton::enterEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    update();
    QAbstractButton::leaveEvent(e);
  }

 private:
  bool _forward;
};

}  // namespace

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

void OvSideScrollArea::setEdgeButtons(bool on) {
  if (on == bool(_back)) return;
  if (!on) {
    delete _back;
    delete _forward;
    _back = _forward = nullptr;
    return;
  }
  _back = new SideEdgeButton(false, this);
  _forward = new SideEdgeButton(true, this);
  // A page less one chip's width, so the chip at the edge stays in view.
  const auto page = [this] { return std::max(40, viewport()->width() - 96); };
  connect(_back, &QAbstractButton::clicked, this, [this, page] { scrollByAnimated(-page()); });
  connect(_forward, &QAbstractButton::clicked, this, [this, page] { scrollByAnimated(page()); });
  QScrollBar* bar = horizontalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, &OvSideScrollArea::placeEdgeButtons);
  connect(bar, &QScrollBar::valueChanged, this, &OvSideScrollArea::placeEdgeButtons);
  placeEdgeButtons();
}

void OvSideScrollArea::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  placeEdgeButtons();
}

void OvSideScrollArea::placeEdgeButtons() {
  if (!_back) return;
  const QScrollBar* bar = horizontalScrollBar();
  // Beside the chips' icons: a third of the way down a tall row, else in its middle.
  const int middle = height() > 60 ? 24 : height() / 2;
  _back->move(2, middle - _back->height() / 2);
  _forward->move(width() - 2 - _forward->width(), middle - _forward->height() / 2);
  _back->setVisible(bar->value() > bar->minimum());
  _forward->setVisible(bar->value() < bar->maximum());
  _back->raise();
  _forward->raise();
}
