#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The Material icons the app carries (see tools/gen_icons.py), named
// "style/name" ("outlined/search"), drawn in one colour at any size.
class MaterialIcon final {
 public:
  // Paints the icon into the square of `size` centred in `rect`; nothing for an
  // unknown name.
  static void paint(QPainter& painter, const QString& icon, const QRectF& rect, double size, const QColor& color);
  [[nodiscard]] static bool exists(const QString& icon);
};
