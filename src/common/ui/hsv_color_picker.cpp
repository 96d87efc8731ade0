#include "common/ui/hsv_color_picker.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr double kHsvSliderHeight = 14, kHsvGap = 12, kHsvLabelHeight = 20;
}

HsvColorPicker::HsvColorPicker(Engine& engine, QColor initial, QWidget* parent) : OvWidget(engine, parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setCursor(Qt::CrossCursor);
  setColor(initial);
}

QColor HsvColorPicker::color() const { return QColor::fromHsvF(float(_hue), float(_saturation), float(_value)); }

void HsvColorPicker::setColor(const QColor& color) {
  const QColor hsv = color.toHsv();
  if (hsv.hsvHueF() >= 0) _hue = hsv.hsvHueF();
  _saturation = hsv.hsvSaturationF();
  _value = hsv.valueF();
  update();
}

int HsvColorPicker::heightForWidth(int width) const {
  return int(width + kHsvGap + kHsvSliderHeight + kHsvGap + kHsvLabelHeight);
}

QSize HsvColorPicker::sizeHint() const { return {300, heightForWidth(300)}; }

QRectF HsvColorPicker::squareRect() const { return QRectF(0, 0, width(), width()); }

QRectF HsvColorPicker::hueRect() const {
  return QRectF(0, squareRect().bottom() + kHsvGap, width(), kHsvSliderHeight);
}

QString HsvColorPicker::rgbText() const {
  const QColor c = color();
  return QStringLiteral("R %1  G %2  B %3").arg(c.red()).arg(c.green()).arg(c.blue());
}

QString HsvColorPicker::hexText() const { return color().name(QColor::HexRgb).toUpper(); }

void HsvColorPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF square = squareRect();
  // Saturation grows to the right, value upwards: a white-to-hue ramp under a clear-to-black one.
  QLinearGradient across(square.topLeft(), square.topRight());
  across.setColorAt(0, Qt::white);
  across.setColorAt(1, QColor::fromHsvF(float(_hue), 1, 1));
  p.fillRect(square, across);
  QLinearGradient down(square.topLeft(), square.bottomLeft());
  down.setColorAt(0, QColor(0, 0, 0, 0));
  down.setColorAt(1, Qt::black);
  p.fillRect(square, down);
  const QPointF mark(square.left() + _saturation * square.width(), square.top() + (1 - _value) * square.height());
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::black, 1));
  p.drawEllipse(mark, 7, 7);
  p.setPen(QPen(Qt::white, 2));
  p.drawEllipse(mark, 6, 6);

  const QRectF hue = hueRect();
  QLinearGradient hues(hue.topLeft(), hue.topRight());
  for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsvF(float(std::min(i / 6.0, 0.9999)), 1, 1));
  p.setPen(Qt::NoPen);
  p.setBrush(hues);
  p.drawRoundedRect(hue, hue.height() / 2, hue.height() / 2);
  const QPointF knob(hue.left() + hue.height() / 2 + _hue * (hue.width() - hue.height()), hue.center().y());
  p.setBrush(QColor::fromHsvF(float(_hue), 1, 1));
  p.setPen(QPen(Qt::white, 2));
  p.drawEllipse(knob, hue.height() / 2 + 1, hue.height() / 2 + 1);

  const QRectF labels(0, hue.bottom() + kHsvGap, width(), kHsvLabelHeight);
  p.setFont(uiFont(13));
  p.setPen(scheme().onSurfaceVariant);
  p.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, rgbText());
  p.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, hexText());
}

void HsvColorPicker::dragTo(const QPointF& position) {
  if (_drag == Drag::square) {
    const QRectF square = squareRect();
    // Pixel centres: the last column and the top row reach full saturation and value.
    _saturation = std::clamp((position.x() - square.left()) / std::max(1.0, square.width() - 1), 0.0, 1.0);
    _value = std::clamp(1 - (position.y() - square.top()) / std::max(1.0, square.height() - 1), 0.0, 1.0);
  } else if (_drag == Drag::hue) {
    const QRectF hue = hueRect();
    _hue = std::clamp((position.x() - hue.left() - hue.height() / 2) / (hue.width() - hue.height()), 0.0, 0.9999);
  } else {
    return;
  }
  update();
  Q_EMIT colorChanged(color());
}

void HsvColorPicker::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPointF at = e->position();
  if (squareRect().contains(at)) _drag = Drag::square;
  else if (hueRect().adjusted(0, -4, 0, 4).contains(at)) _drag = Drag::hue;
  dragTo(at);
}

void HsvColorPicker::mouseMoveEvent(QMouseEvent* e) { dragTo(e->position()); }

void HsvColorPicker::mouseReleaseEvent(QMouseEvent*) { _drag = Drag::none; }
