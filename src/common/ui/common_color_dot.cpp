#include "common/ui/common_color_dot.h"

#include <QPainter>

CommonColorDot::CommonColorDot(Engine& engine, QColor color, QWidget* parent) : OvWidget(engine, parent), _color(color) {
  setFixedSize(sizeHint());
}

void CommonColorDot::setColor(QColor color) {
  _color = color;
  update();
}

QSize CommonColorDot::sizeHint() const {
  const int side = int(std::ceil(defaultDiameter));
  return {side, side};
}

void CommonColorDot::paint(QPainter& painter, const QPointF& center, const QColor& color, const QColor& outline,
                           double diameter) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(color);
  if (outline.isValid()) {
    // The rim lies inside the dot's diameter.
    painter.setPen(QPen(outline, outlineWidth));
    const double r = (diameter - outlineWidth) / 2;
    painter.drawEllipse(center, r, r);
  } else {
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(center, diameter / 2, diameter / 2);
  }
  painter.restore();
}

void CommonColorDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(rect()).center(), _color, scheme().outlineVariant);
}
