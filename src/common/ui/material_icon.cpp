#include "common/ui/material_icon.h"

#include "common/material_icon_table.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

bool paintMaterialIcon(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color) {
  if (!findMaterialIcon(name) || rect.isEmpty()) return false;
  QSvgRenderer renderer(materialIconResource(name));
  if (!renderer.isValid()) return false;
  // The SVGs are black shapes: draw them as a mask and fill it with the colour.
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage image((rect.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), rect.size()));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), rect.size()), color);
  }
  painter.drawImage(rect.topLeft(), image);
  return true;
}

bool paintMaterialIcon(QPainter& painter, const QString& name, const QRectF& area, double size, const QColor& color) {
  const QRectF square(area.center().x() - size / 2, area.center().y() - size / 2, size, size);
  return paintMaterialIcon(painter, name, square, color);
}
