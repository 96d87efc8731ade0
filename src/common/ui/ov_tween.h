#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

#include <functional>

// One animated number: jumps or moves toward a target over a duration along a
// curve, calling `onChange` on every step (normally the owner's update()).
class OvTween final : public QObject {
  Q_OBJECT

 public:
  OvTween(QObject* parent, std::function<void()> onChange, QEasingCurve curve = QEasingCurve::Linear);

  [[nodiscard]] double value() const { return _value; }
  [[nodiscard]] double target() const { return _target; }
  [[nodiscard]] bool isRunning() const { return _animation.state() == QAbstractAnimation::Running; }
  // Moves to `target` over `durationMs`; 0 (or no change) jumps at once.
  void animateTo(double target, int durationMs);
  void jumpTo(double target);

 private:
  QVariantAnimation _animation;
  std::function<void()> _onChange;
  double _value = 0;
  double _target = 0;
};
