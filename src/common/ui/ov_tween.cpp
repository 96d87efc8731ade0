#include "common/ui/ov_tween.h"

OvTween::OvTween(QObject* parent, std::function<void()> onChange, QEasingCurve curve)
    : QObject(parent), _onChange(std::move(onChange)) {
  _animation.setEasingCurve(curve);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _value = v.toDouble();
    if (_onChange) _onChange();
  });
}

void OvTween::animateTo(double target, int durationMs) {
  if (target == _target && (isRunning() || _value == target)) return;
  _target = target;
  _animation.stop();
  if (durationMs <= 0 || _value == target) {
    jumpTo(target);
    return;
  }
  _animation.setStartValue(_value);
  _animation.setEndValue(target);
  _animation.setDuration(durationMs);
  _animation.start();
}

void OvTween::jumpTo(double target) {
  _animation.stop();
  _target = target;
  _value = target;
  if (_onChange) _onChange();
}
