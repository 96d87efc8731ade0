#include "common/ui/ov_spinner.h"

#include <QPainter>

#include <algorithm>

void paintOvSpinnerArc(QPainter& painter, const QRectF& rect, const QColor& color, double angle, double strokeWidth) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  const double inset = strokeWidth / 2;
  painter.drawArc(rect.adjusted(inset, inset, -inset, -inset), int(-angle * 16), 270 * 16);
  painter.restore();
}

OvSpinner::OvSpinner(int size, QColor color, QWidget* parent) : QWidget(parent), _color(std::move(color)) {
  setFixedSize(size, size);
  _turn.setStartValue(0.0);
  _turn.setEndValue(360.0);
  _turn.setDuration(1000);
  _turn.setLoopCount(-1);
  connect(&_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void OvSpinner::setColor(const QColor& color) {
  _color = color;
  update();
}

void OvSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintOvSpinnerArc(p, QRectF(rect()), _color, _turn.currentValue().toDouble(), std::max(2.0, width() / 9.0));
}

void OvSpinner::showEvent(QShowEvent*) { _turn.start(); }

void OvSpinner::hideEvent(QHideEvent*) { _turn.stop(); }
