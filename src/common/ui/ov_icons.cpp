#include "common/ui/ov_icons.h"

#include "common/ui/material_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include <cmath>

namespace {

// Draws on a 24-unit grid.
void strokePath(QPainter& p, const QPainterPath& path, const QColor& c, double width = 2.0) {
  QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& pt : points) {
    if (first) path.moveTo(pt);
    else path.lineTo(pt);
    first = false;
  }
  return path;
}

void paintGear(QPainter& p, const QColor& c) {
  QPainterPath path;
  const int teeth = 8;
  for (int i = 0; i < teeth * 2; ++i) {
    const double a = i * M_PI / teeth;
    const double r = (i % 2 == 0) ? 9.5 : 7.5;
    const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
    if (i == 0) path.moveTo(pt);
    else path.lineTo(pt);
  }
  path.closeSubpath();
  strokePath(p, path, c, 1.8);
  QPainterPath hole;
  hole.addEllipse(QPointF(12, 12), 3, 3);
  strokePath(p, hole, c, 1.8);
}

}  // namespace

void paintOvIcon(QPainter& p, OvIcon icon, const QRectF& rect, const QColor& c) {
  if (icon == OvIcon::none) return;
  // The party popper of the app's icon set, not a line drawing of our own.
  if (icon == OvIcon::celebration &&
      paintMaterialIcon(p, QStringLiteral("celebration"), rect, std::min(rect.width(), rect.height()), c))
    return;
  const double side = std::min(rect.width(), rect.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
  p.scale(side / 24.0, side / 24.0);
  switch (icon) {
    case OvIcon::none: break;
    case OvIcon::chevronDown: strokePath(p, polyline({{7, 10}, {12, 15}, {17, 10}}), c, 2.2); break;
    case OvIcon::chevronUp: strokePath(p, polyline({{7, 14}, {12, 9}, {17, 14}}), c, 2.2); break;
    case OvIcon::chevronLeft: strokePath(p, polyline({{14, 7}, {9, 12}, {14, 17}}), c, 2.2); break;
    case OvIcon::chevronRight: strokePath(p, polyline({{10, 7}, {15, 12}, {10, 17}}), c, 2.2); break;
    case OvIcon::circle:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QPointF(12, 12), 8, 8);
      break;
    case OvIcon::waterDrop: {
      // A drop: a point at the top, a round bottom.
      QPainterPath drop;
      drop.moveTo(12, 3.5);
      drop.cubicTo(12, 3.5, 5.5, 10.5, 5.5, 14.5);
      drop.cubicTo(5.5, 18.1, 8.4, 21, 12, 21);
      drop.cubicTo(15.6, 21, 18.5, 18.1, 18.5, 14.5);
      drop.cubicTo(18.5, 10.5, 12, 3.5, 12, 3.5);
      drop.closeSubpath();
      strokePath(p, drop, c, 1.8);
      break;
    }
    case OvIcon::check: strokePath(p, polyline({{5, 12.5}, {10, 17.5}, {19, 7}}), c, 2.4); break;
    case OvIcon::checkCircle: {
      // A filled disc with the check mark cut out of it.
      QPainterPath disc;
      disc.addEllipse(QPointF(12, 12), 10, 10);
      QPainterPathStroker stroker;
      stroker.setWidth(2.2);
      stroker.setCapStyle(Qt::RoundCap);
      stroker.setJoinStyle(Qt::RoundJoin);
      const QPainterPath mark = stroker.createStroke(polyline({{7.5, 12.5}, {10.5, 15.5}, {16.5, 9}}));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPath(disc.subtracted(mark));
      break;
    }
    case OvIcon::search: {
      QPainterPath path;
      path.addEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
      path.moveTo(15.5, 15.5);
      path.lineTo(20.5, 20.5);
      strokePath(p, path, c, 2.2);
      break;
    }
    case OvIcon::plus: {
      QPainterPath path;
      path.moveTo(12, 5);
      path.lineTo(12, 19);
      path.moveTo(5, 12);
      path.lineTo(19, 12);
      strokePath(p, path, c, 2.2);
      break;
    }
    case OvIcon::close: {
      QPainterPath path;
      path.moveTo(6.5, 6.5);
      path.lineTo(17.5, 17.5);
      path.moveTo(17.5, 6.5);
      path.lineTo(6.5, 17.5);
      strokePath(p, path, c, 2.2);
      break;
    }
    case OvIcon::edit: {
      strokePath(p, polyline({{4, 20}, {4.5, 16}, {15.5, 5}, {19, 8.5}, {8, 19.5}, {4, 20}}), c, 1.9);
      strokePath(p, polyline({{13, 7.5}, {16.5, 11}}), c, 1.9);
      break;
    }
    case OvIcon::deleteOutline: {
      strokePath(p, polyline({{4.5, 6.5}, {19.5, 6.5}}), c, 1.9);
      strokePath(p, polyline({{9.5, 6.5}, {9.5, 4}, {14.5, 4}, {14.5, 6.5}}), c, 1.9);
      strokePath(p, polyline({{6.5, 6.5}, {7.5, 20}, {16.5, 20}, {17.5, 6.5}}), c, 1.9);
      strokePath(p, polyline({{10.5, 10}, {10.5, 16.5}}), c, 1.6);
      strokePath(p, polyline({{13.5, 10}, {13.5, 16.5}}), c, 1.6);
      break;
    }
    case OvIcon::flag:
    case OvIcon::flagOutline: {
      QPainterPath flag = polyline({{6, 4}, {18, 4}, {15, 8.5}, {18, 13}, {6, 13}});
      flag.closeSubpath();
      if (icon == OvIcon::flag) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(flag);
      } else {
        strokePath(p, flag, c, 1.8);
      }
      strokePath(p, polyline({{6, 4}, {6, 21}}), c, 2.0);
      break;
    }
    case OvIcon::info:
    case OvIcon::error:
    case OvIcon::help: {
      QPainterPath circle;
      circle.addEllipse(QPointF(12, 12), 9.5, 9.5);
      strokePath(p, circle, c, 1.9);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      if (icon == OvIcon::info) {
        p.drawEllipse(QPointF(12, 7.8), 1.3, 1.3);
        strokePath(p, polyline({{12, 11}, {12, 16.5}}), c, 2.1);
      } else if (icon == OvIcon::error) {
        strokePath(p, polyline({{12, 7}, {12, 13}}), c, 2.1);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
      } else {
        QPainterPath q;
        q.moveTo(9.3, 9.6);
        q.cubicTo(9.3, 6.2, 14.8, 6.2, 14.8, 9.6);
        q.cubicTo(14.8, 11.6, 12, 11.8, 12, 14);
        strokePath(p, q, c, 1.9);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 17.2), 1.2, 1.2);
      }
      break;
    }
    case OvIcon::warning: {
      QPainterPath tri = polyline({{12, 3.5}, {21.5, 20}, {2.5, 20}});
      tri.closeSubpath();
      strokePath(p, tri, c, 1.9);
      strokePath(p, polyline({{12, 9.5}, {12, 14}}), c, 2.0);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
      break;
    }
    case OvIcon::gear: paintGear(p, c); break;
    case OvIcon::calendar: {
      QPainterPath path;
      path.addRoundedRect(QRectF(4, 5.5, 16, 14.5), 2.5, 2.5);
      path.moveTo(4, 10);
      path.lineTo(20, 10);
      path.moveTo(8.5, 3.5);
      path.lineTo(8.5, 7);
      path.moveTo(15.5, 3.5);
      path.lineTo(15.5, 7);
      strokePath(p, path, c, 1.8);
      break;
    }
    case OvIcon::repeat: {
      strokePath(p, polyline({{5, 11}, {5, 8}, {18, 8}}), c, 1.9);
      strokePath(p, polyline({{15, 5}, {18, 8}, {15, 11}}), c, 1.9);
      strokePath(p, polyline({{19, 13}, {19, 16}, {6, 16}}), c, 1.9);
      strokePath(p, polyline({{9, 13}, {6, 16}, {9, 19}}), c, 1.9);
      break;
    }
    case OvIcon::celebration:  // only when the icon font is missing
    case OvIcon::star: {
      QPainterPath star;
      for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = (i % 2 == 0) ? 9 : 4;
        const QPointF pt(12 + r * std::cos(a), 12.8 + r * std::sin(a));
        if (i == 0) star.moveTo(pt);
        else star.lineTo(pt);
      }
      star.closeSubpath();
      if (icon == OvIcon::star) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(star);
      } else {
        strokePath(p, star, c, 1.8);
      }
      break;
    }
    case OvIcon::shortText: {
      QPainterPath path;
      path.moveTo(5, 9);
      path.lineTo(19, 9);
      path.moveTo(5, 15);
      path.lineTo(14, 15);
      strokePath(p, path, c, 2.0);
      break;
    }
    case OvIcon::filter: {
      QPainterPath f = polyline({{4, 5}, {20, 5}, {14, 12.5}, {14, 19}, {10, 17}, {10, 12.5}});
      f.closeSubpath();
      strokePath(p, f, c, 1.8);
      break;
    }
    case OvIcon::lightbulb: {
      QPainterPath bulb;
      bulb.moveTo(9, 16);
      bulb.cubicTo(9, 13.5, 5.5, 12.5, 5.5, 9);
      bulb.cubicTo(5.5, 5.3, 8.5, 3, 12, 3);
      bulb.cubicTo(15.5, 3, 18.5, 5.3, 18.5, 9);
      bulb.cubicTo(18.5, 12.5, 15, 13.5, 15, 16);
      bulb.closeSubpath();
      bulb.moveTo(9.5, 19);
      bulb.lineTo(14.5, 19);
      bulb.moveTo(10.5, 21.5);
      bulb.lineTo(13.5, 21.5);
      strokePath(p, bulb, c, 1.7);
      break;
    }
    case OvIcon::list:
    case OvIcon::grid: {
      // Drawn on the 18-unit square of the view-mode icons.
      p.scale(24.0 / 18.0, 24.0 / 18.0);
      QPainterPath path;
      if (icon == OvIcon::grid) {
        for (const QPointF& tl : {QPointF(1.8, 1.8), QPointF(10.2, 1.8), QPointF(1.8, 10.2), QPointF(10.2, 10.2)})
          path.addRoundedRect(QRectF(tl, QSizeF(6, 6)), 1.2, 1.2);
      } else {
        for (double y : {3.4, 9.0, 14.6}) {
          path.moveTo(2.8, y);
          path.lineTo(3.4, y);
          path.moveTo(6.8, y);
          path.lineTo(15.2, y);
        }
      }
      strokePath(p, path, c, 1.6);
      break;
    }
  }
  p.restore();
}

void paintOvIcon(QPainter& p, const OvIconSource& icon, const QRectF& rect, const QColor& c) {
  if (icon.materialName().isEmpty()) {
    paintOvIcon(p, icon.lineIcon(), rect, c);
    return;
  }
  const double side = std::min(rect.width(), rect.height());
  paintMaterialIcon(p, icon.materialName(), rect, side, c);
}

QPixmap ovIconPixmap(const OvIconSource& icon, int size, const QColor& color) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  paintOvIcon(p, icon, QRectF(0, 0, size, size), color);
  return pixmap;
}
