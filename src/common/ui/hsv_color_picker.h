#pragma once

#include "common/ui/ov_widget.h"

#include <QColor>

// A free colour picker: a saturation/value square over a hue slider, with the
// colour's RGB values and hexadecimal code under them. Opaque colours only.
class HsvColorPicker final : public OvWidget {
  Q_OBJECT

 public:
  HsvColorPicker(Engine& engine, QColor initial, QWidget* parent = nullptr);

  [[nodiscard]] QColor color() const;
  void setColor(const QColor& color);
  // The square, the slider and the label line, for a given width (the square is as high as wide).
  [[nodiscard]] QRectF squareRect() const;
  [[nodiscard]] QRectF hueRect() const;
  [[nodiscard]] QString rgbText() const;
  [[nodiscard]] QString hexText() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void colorChanged(const QColor& color);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  enum class Drag { none, square, hue };
  void dragTo(const QPointF& position);

  // Kept apart so a grey keeps the hue the user chose and black keeps its saturation.
  double _hue = 0, _saturation = 0, _value = 0;
  Drag _drag = Drag::none;
};
