#pragma once

#include <QGraphicsEffect>
#include <QPainter>

// Paints a widget faded and scaled about its centre while it enters: at progress
// 0 it is invisible at `startScale` of its size, at 1 whole and at full size.
// Scaling the painted picture (not the geometry) keeps the text's line breaks.
class CardEntranceEffect final : public QGraphicsEffect {
 public:
  explicit CardEntranceEffect(qreal startScale, QObject* parent = nullptr)
      : QGraphicsEffect(parent), _startScale(startScale) {}

  void setProgress(qreal progress) {
    _progress = progress;
    update();
  }
  [[nodiscard]] qreal scale() const { return _startScale + (1 - _startScale) * _progress; }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QPointF centre = QRectF(offset, picture.deviceIndependentSize()).center();
    painter->save();
    painter->setOpacity(painter->opacity() * _progress);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(centre);
    painter->scale(scale(), scale());
    painter->translate(-centre);
    painter->drawPixmap(offset, picture);
    painter->restore();
  }

 private:
  qreal _startScale;
  qreal _progress = 0;
};
