#include "common/ui/ov_scale_fade.h"

#include <QPainter>

#include <utility>

OvScaleFade::OvScaleFade(QPixmap picture, bool entering, int durationMs, QEasingCurve curve, std::function<void()> done,
                         QWidget* parent)
    : QWidget(parent), _picture(std::move(picture)), _entering(entering), _done(std::move(done)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _animation.setStartValue(0.0);
  _animation.setEndValue(1.0);
  _animation.setDuration(durationMs);
  _animation.setEasingCurve(curve);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _progress = v.toDouble();
    update();
  });
  connect(&_animation, &QVariantAnimation::finished, this, [this] {
    if (auto done = std::exchange(_done, {})) done();
    deleteLater();
  });
  _animation.start();
}

void OvScaleFade::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const double s = scale();
  p.setOpacity(opacity());
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(s, s);
  p.translate(-width() / 2.0, -height() / 2.0);
  p.drawPixmap(QRectF(rect()), _picture, QRectF(_picture.rect()));
}
