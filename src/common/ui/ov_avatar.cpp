#include "common/ui/ov_avatar.h"

#include "app/theme/color_scheme.h"
#include "common/ui/material_icon.h"
#include "utils/color_ops.h"

#include <QPainter>
#include <QPainterPath>

void paintUserAvatar(QPainter& p, const QRectF& circle, const ColorScheme& s, double iconSize, const QImage& picture,
                     double tint) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(s.primary, tint));
  p.drawEllipse(circle);
  if (picture.isNull()) {
    paintMaterialIcon(p, QStringLiteral("person"), circle, iconSize, s.primary);
  } else {
    // Scaled to cover: the shorter side fills the circle, the longer is cut.
    const QSizeF size = QSizeF(picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(circle.center().x() - size.width() / 2, circle.center().y() - size.height() / 2, size.width(),
                        size.height());
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    p.drawImage(target, picture);
  }
  p.restore();
}
