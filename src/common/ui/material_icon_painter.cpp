#include "common/ui/material_icon_painter.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {
QString resourcePath(const QString& icon) { return QStringLiteral(":/icons/") + icon + QStringLiteral(".svg"); }
}  // namespace

bool MaterialIcon::exists(const QString& icon) { return QFile::exists(resourcePath(icon)); }

void MaterialIcon::paint(QPainter& painter, const QString& icon, const QRectF& rect, double size, const QColor& color) {
  QSvgRenderer renderer(resourcePath(icon));
  if (!renderer.isValid() || size <= 0) return;
  // The glyph is rendered as a mask at device resolution, then filled with the colour.
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const int px = qMax(1, qCeil(size * dpr));
  QImage mask(px, px, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, px, px));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(mask.rect(), color);
  }
  mask.setDevicePixelRatio(dpr);
  const QPointF topLeft(rect.center().x() - size / 2, rect.center().y() - size / 2);
  painter.drawImage(QRectF(topLeft, QSizeF(size, size)), mask);
}
