#include "common/ui/color_dot_row.h"

#include "app/theme/color_scheme.h"
#include "common/color_palettes.h"
#include "common/ui/material_icon.h"

#include <QPainter>

#include <algorithm>

namespace colordotrow {

namespace {
constexpr int kCell = kDot + 4;  // 2 of space around each dot
constexpr int kGap = 4;
constexpr int kPerLine = std::max(1, (kWidth + kGap) / (kCell + kGap));
}  // namespace

QRect cell(int index) {
  return QRect((index % kPerLine) * (kCell + kGap), (index / kPerLine) * (kCell + kGap), kCell, kCell);
}

QSize size(int cells) {
  if (cells <= 0) return {kWidth, 0};
  return {kWidth, cell(cells - 1).bottom() + 1};
}

void paint(QPainter& p, const QList<QColor>& colors, const std::optional<QColor>& selected, bool withPlus,
           const ColorScheme& s) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < colors.size(); ++i) {
    const QRectF dot = QRectF(cell(i)).adjusted(2, 2, -2, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(colors[i]);
    p.drawEllipse(dot);
    if (selected && ColorPalettes::sameColor(colors[i], *selected))
      paintMaterialIcon(p, QStringLiteral("check"), QRectF(dot.center() - QPointF(7, 7), QSizeF(14, 14)),
                        ColorPalettes::isDark(colors[i]) ? Qt::white : Qt::black);
  }
  if (withPlus) {
    const QRectF dot = QRectF(cell(int(colors.size()))).adjusted(2, 2, -2, -2);
    p.setPen(QPen(s.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    paintMaterialIcon(p, QStringLiteral("add"), dot.adjusted(4, 4, -4, -4), QColor(0x9E, 0x9E, 0x9E));
  }
  p.restore();
}

}  // namespace colordotrow
