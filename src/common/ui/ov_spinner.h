#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

// Paints the progress arc (three quarters of a circle) turned by `angle` degrees.
void paintOvSpinnerArc(QPainter& painter, const QRectF& rect, const QColor& color, double angle, double strokeWidth);

// A progress spinner: an arc that turns once a second while the widget is shown.
class OvSpinner final : public QWidget {
 public:
  OvSpinner(int size, QColor color, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  [[nodiscard]] bool isTurning() const { return _turn.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QColor _color;
  QVariantAnimation _turn;
};
