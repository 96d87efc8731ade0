#pragma once

#include "common/ui/ov_widget.h"

#include <QColor>

class QPainter;

// A small round dot in a colour, ringed by a hairline in the theme's outline-variant
// colour so that a white or near-background colour still shows: the leading mark of
// a list row.
class CommonColorDot final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr double defaultDiameter = 12;
  static constexpr double outlineWidth = 0.5;

  CommonColorDot(Engine& engine, QColor color, QWidget* parent = nullptr);
  void setColor(QColor color);
  [[nodiscard]] QSize sizeHint() const override;

  // The dot centred on `center`, for rows that paint themselves; an invalid `outline`
  // leaves the rim out (the plain dots of pickers that draw their own).
  static void paint(QPainter& painter, const QPointF& center, const QColor& color, const QColor& outline,
                    double diameter = defaultDiameter);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor _color;
};
