#include "common/ui/ov_progress_ring.h"

#include <QPainter>

#include <cmath>

OvProgressRing::OvProgressRing(Engine& engine, double diameter, double stroke, QWidget* parent)
    : OvWidget(engine, parent), _diameter(diameter), _stroke(stroke) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _turn.setInterval(50);
  connect(&_turn, &QTimer::timeout, this, [this] {
    _angle = nextAngle(_angle);
    update();
  });
}

void OvProgressRing::setColor(std::optional<QColor> color) {
  _color = color;
  update();
}

QSize OvProgressRing::sizeHint() const {
  const int side = int(std::ceil(_diameter));
  return {side, side};
}

void OvProgressRing::paint(QPainter& p, const QRectF& box, const QColor& color, double stroke, int angle) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const double inset = stroke / 2;
  p.drawArc(box.adjusted(inset, inset, -inset, -inset), -angle * 16, 270 * 16);
  p.restore();
}

void OvProgressRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double side = std::min<double>({_diameter, double(width()), double(height())});
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  paint(p, box, _color.value_or(scheme().primary), _stroke, _angle);
}

void OvProgressRing::showEvent(QShowEvent* e) {
  OvWidget::showEvent(e);
  _turn.start();
}

void OvProgressRing::hideEvent(QHideEvent* e) {
  OvWidget::hideEvent(e);
  _turn.stop();
}
