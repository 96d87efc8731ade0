#pragma once

#include "common/ui/ov_widget.h"

#include <QTimer>

#include <optional>

class QPainter;

// The app's small busy indicator: three quarters of a circle that keeps
// turning while it is shown.
class OvProgressRing final : public OvWidget {
  Q_OBJECT

 public:
  OvProgressRing(Engine& engine, double diameter = 36, double stroke = 3, QWidget* parent = nullptr);

  // The colour of the arc (the scheme's primary unless set).
  void setColor(std::optional<QColor> color);
  // Where the arc starts, in degrees clockwise from 3 o'clock.
  [[nodiscard]] int angle() const { return _angle; }
  [[nodiscard]] bool isTurning() const { return _turn.isActive(); }

  // The ring at `angle` in `box` (for buttons that show it as their icon).
  static void paint(QPainter& p, const QRectF& box, const QColor& color, double stroke, int angle);
  // One step of the turn: the angle after `angle`.
  [[nodiscard]] static int nextAngle(int angle) { return (angle + 30) % 360; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  double _diameter;
  double _stroke;
  std::optional<QColor> _color;
  QTimer _turn;
  int _angle = 0;
};
