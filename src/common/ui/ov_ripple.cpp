#include "common/ui/ov_ripple.h"

#include <QEasingCurve>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double easeOut(double t) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(clamp01(t)); }

}  // namespace

OvRipple::OvRipple(QWidget* owner) : QObject(owner), _owner(owner) {
  _frames.setInterval(16);
  connect(&_frames, &QTimer::timeout, this, &OvRipple::tick);
}

void OvRipple::press(QPointF at) { press(at, QRectF()); }

void OvRipple::press(QPointF at, QRectF bounds) {
  _active = true;
  _bounds = bounds;
  _center = at;
  _releasedAt = -1;
  _cancelledAt = -1;
  _clock.start();
  _frames.start();
  _owner->update();
}

void OvRipple::release() {
  if (!_active || _releasedAt >= 0 || _cancelledAt >= 0) return;
  _radiusAtRelease = radius();
  _releasedAt = _clock.elapsed();
}

void OvRipple::cancel() {
  if (!_active || _cancelledAt >= 0) return;
  _opacityAtCancel = opacity();
  _cancelledAt = _clock.elapsed();
}

// From the press point to the farthest corner, so the circle covers the shape.
double OvRipple::targetRadius() const {
  const QRectF r = _bounds.isEmpty() ? QRectF(_owner->rect()) : _bounds;
  double best = 0;
  for (const QPointF& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
    best = std::max(best, std::hypot(corner.x() - _center.x(), corner.y() - _center.y()));
  return best;
}

double OvRipple::radius() const {
  if (!_active) return 0;
  const qint64 now = _clock.elapsed();
  if (_releasedAt < 0) return targetRadius() * easeOut(double(now) / unconfirmedMs);
  const double t = double(now - _releasedAt) / confirmMs;
  return _radiusAtRelease + (targetRadius() - _radiusAtRelease) * easeOut(t);
}

double OvRipple::opacity() const {
  if (!_active) return 0;
  const qint64 now = _clock.elapsed();
  if (_cancelledAt >= 0) return _opacityAtCancel * (1 - clamp01(double(now - _cancelledAt) / cancelMs));
  const double in = clamp01(double(now) / fadeInMs);
  if (_releasedAt < 0) return in;
  // Holds while the circle completes, then fades out by `fadeOutMs` after release.
  const double since = double(now - _releasedAt);
  return in * (1 - clamp01((since - confirmMs) / (fadeOutMs - confirmMs)));
}

void OvRipple::paint(QPainter& painter, const QPainterPath& clip, const QColor& color) const {
  const double alpha = opacity();
  if (!_active || alpha <= 0) return;
  painter.save();
  painter.setClipPath(clip, Qt::IntersectClip);
  painter.setPen(Qt::NoPen);
  QColor c = color;
  c.setAlphaF(c.alphaF() * alpha);
  painter.setBrush(c);
  const double r = radius();
  painter.drawEllipse(_center, r, r);
  painter.restore();
}

void OvRipple::tick() {
  const qint64 now = _clock.elapsed();
  const bool done = (_cancelledAt >= 0 && now - _cancelledAt >= cancelMs) ||
                    (_releasedAt >= 0 && now - _releasedAt >= fadeOutMs);
  if (done) {
    _active = false;
    _frames.stop();
  }
  _owner->update();
}
