#include "common/ui/ov_cross_fade.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

OvCrossFade::OvCrossFade(QWidget* over, QPixmap outgoing, Look look, int durationMs)
    : QWidget(over), _outgoing(std::move(outgoing)), _look(std::move(look)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(over->rect());
  _animation.setStartValue(0.0);
  _animation.setEndValue(1.0);
  _animation.setDuration(durationMs);
  connect(&_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(&_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
  raise();
  show();
  _animation.start();
}

void OvCrossFade::paintEvent(QPaintEvent*) {
  const double t = progress();
  const double out = 1 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
  const double in = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (_look.cornerRadius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), _look.cornerRadius, _look.cornerRadius);
    p.setClipPath(clip);
  }
  if (_look.surface) {
    // Over the live view the fill goes as the new view comes.
    p.setOpacity(_look.incoming ? 1.0 : 1 - in);
    p.fillRect(rect(), *_look.surface);
  }
  p.setOpacity(out);
  p.drawPixmap(QRectF(_look.outgoingAt, _outgoing.deviceIndependentSize()), _outgoing, _outgoing.rect());
  if (!_look.incoming) return;
  const double scale = _look.incomingScale + (1 - _look.incomingScale) * in;
  const QSizeF size = QSizeF(rect().size()) * scale;
  p.setOpacity(in);
  p.drawPixmap(QRectF(QPointF(QRectF(rect()).center()) - QPointF(size.width() / 2, size.height() / 2), size),
               *_look.incoming, _look.incoming->rect());
}
