#include "sync/ui/cloud_sync_status_icon.h"

#include "app/theme/color_scheme.h"
#include "common/ui/material_icon.h"
#include "sync/engine/sync_status_panel_model.h"

#include <QPainter>
#include <QPainterPath>

void paintCloudSyncStatusIcon(QPainter& painter, const QRectF& square, SyncStatusGlobal status, const QColor& color,
                              const ColorScheme& scheme, double spinTurns) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  paintMaterialIcon(painter, QStringLiteral("cloud_outlined"), square, square.width(), color);
  const double side = status == SyncStatusGlobal::paused ? 14 : 12;
  const QRectF badge(square.right() - side, square.bottom() - 2 - side, side, side);
  const auto disc = [&](const QColor& fill) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(badge);
  };
  const QRectF mark(badge.center() - QPointF(5, 5), QSizeF(10, 10));
  switch (status) {
    case SyncStatusGlobal::allSynced:
      disc(QColor::fromRgba(kSyncPanelGreen));
      paintMaterialIcon(painter, QStringLiteral("check"), mark, 10, Qt::white);
      break;
    case SyncStatusGlobal::syncing:
      disc(scheme.primary);
      painter.translate(mark.center());
      painter.rotate(360.0 * spinTurns);
      paintMaterialIcon(painter, QStringLiteral("sync"), QRectF(-5, -5, 10, 10), 10, Qt::white);
      break;
    case SyncStatusGlobal::failed: {
      disc(scheme.error);
      QFont font = painter.font();
      font.setPixelSize(10);
      font.setWeight(QFont::Bold);
      painter.setFont(font);
      painter.setPen(Qt::white);
      painter.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
      break;
    }
    case SyncStatusGlobal::paused: {
      // A filled pause circle: a disc with its two bars cut out (on a 24 grid:
      // the disc of radius 10, the bars 2 wide and 8 high either side of the middle).
      const double u = side / 24;
      QPainterPath mark;
      mark.setFillRule(Qt::OddEvenFill);
      mark.addEllipse(badge.center(), 10 * u, 10 * u);
      mark.addRect(QRectF(badge.left() + 9 * u, badge.top() + 8 * u, 2 * u, 8 * u));
      mark.addRect(QRectF(badge.left() + 13 * u, badge.top() + 8 * u, 2 * u, 8 * u));
      painter.setPen(Qt::NoPen);
      painter.setBrush(scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
      painter.drawPath(mark);
      break;
    }
  }
  painter.restore();
}
