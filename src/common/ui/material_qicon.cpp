#include "common/ui/material_qicon.h"

#include "common/ui/material_icon.h"

#include <QPainter>
#include <QPixmap>

QIcon materialQIcon(const QString& name, int size, const QColor& color, double glyph) {
  QPixmap pixmap(QSize(size, size) * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paintMaterialIcon(p, name, QRectF(0, 0, size, size), glyph > 0 ? glyph : size, color);
  return QIcon(pixmap);
}
