#include "common/ui/common_color_dot.h"

#include <QPainter>

CommonColorDot::CommonColorDot(QColor color, double diameter, QWidget* parent)
    : QWidget(parent), _color(color), _diameter(diameter) {
  setFixedSize(sizeHint());
}

void CommonColorDot::setColor(QColor color) {
  _color = color;
  update();
}

QSize CommonColorDot::sizeHint() const { return QSize(int(std::ceil(_diameter)), int(std::ceil(_diameter))); }

void CommonColorDot::paint(QPainter& painter, const QPointF& center, const QColor& color, double diameter) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(center, diameter / 2, diameter / 2);
  painter.restore();
}

void CommonColorDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(rect()).center(), _color, _diameter);
}
