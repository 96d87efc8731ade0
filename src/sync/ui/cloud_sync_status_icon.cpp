#include "sync/ui/cloud_sync_status_icon.h"

#include "app/theme/color_scheme.h"
#include "common/ui/material_icon.h"
#include "sync/engine/sync_status_panel_model.h"

#include <QPainter>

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
    case SyncStatusGlobal::paused:
      paintMaterialIcon(painter, QStringLiteral("pause_circle_outlined"), badge, 14,
                        scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
      break;
  }
  painter.restore();
}
