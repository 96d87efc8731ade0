#pragma once

#include <QEasingCurve>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// A picture of a view standing in for it while it comes or goes: fading in
// while it grows from 97 %, or fading out while it shrinks back. It ignores
// the pointer and deletes itself when done, after calling `done`.
class OvScaleFade final : public QWidget {
 public:
  OvScaleFade(QPixmap picture, bool entering, int durationMs, QEasingCurve curve, std::function<void()> done,
              QWidget* parent);

  // How much of the view shows: 0 … 1.
  [[nodiscard]] double opacity() const { return _entering ? _progress : 1 - _progress; }
  [[nodiscard]] double scale() const { return 0.97 + 0.03 * opacity(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap _picture;
  bool _entering;
  std::function<void()> _done;
  QVariantAnimation _animation;
  double _progress = 0;
};
