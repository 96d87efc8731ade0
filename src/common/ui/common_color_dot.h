#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A small round dot in a colour: the leading mark of a list row.
class CommonColorDot final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double defaultDiameter = 10;

  explicit CommonColorDot(QColor color, double diameter = defaultDiameter, QWidget* parent = nullptr);
  void setColor(QColor color);
  [[nodiscard]] QSize sizeHint() const override;

  // The dot centred on `center`, for rows that paint themselves.
  static void paint(QPainter& painter, const QPointF& center, const QColor& color, double diameter = defaultDiameter);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor _color;
  double _diameter;
};
