#include "cycle/ui/cycle_calendar_paint.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

QList<CycleDayMark> cycleDayMarks(const std::optional<CycleDay>& day) {
  QList<CycleDayMark> marks;
  if (!day) return marks;
  if (const int flow = day->effectiveFlowLevel(); flow > 0)
    marks << CycleDayMark{QStringLiteral("water_drop_outlined"),
                          QStringLiteral("经量：") + day->flowDescription().value_or(QString()), CycleMeasure::flow, flow};
  if (const int pain = day->effectivePainLevel(); pain > 0)
    marks << CycleDayMark{QStringLiteral("bolt"), QStringLiteral("疼痛：") + day->painDescription().value_or(QString()),
                          CycleMeasure::pain, pain};
  if (!day->symptoms.isEmpty()) {
    QStringList labels;
    for (const QString& key : day->symptoms) labels << cycleSymptomLabel(key);
    marks << CycleDayMark{QStringLiteral("healing"), labels.join(QStringLiteral("、")), std::nullopt, 0};
  }
  if (!day->notes.isEmpty())
    marks << CycleDayMark{QStringLiteral("description_outlined"), QStringLiteral("备注"), std::nullopt, 0};
  return marks;
}

double cycleLevelFraction(CycleMeasure measure, int level) {
  if (level <= 0) return 0;
  if (measure == CycleMeasure::flow) {
    static constexpr std::array<double, 6> filled{0.0, 0.22, 0.4, 0.62, 0.84, 1.0};
    return filled[size_t(std::clamp(level, 0, 5))];
  }
  return std::clamp(level - 1, 0, 4) / 4.0;
}

void paintCycleLevelMark(QPainter& p, const QRectF& box, CycleMeasure measure, int level, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  p.scale(box.width() / 16.0, box.height() / 16.0);
  QPen pen(color, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  if (measure == CycleMeasure::pain && level == 1) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
    p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
    p.restore();
    return;
  }
  QPainterPath shape;
  if (measure == CycleMeasure::flow) {
    shape.moveTo(8, 1.5);
    shape.cubicTo(6, 4.5, 2.8, 7.3, 2.8, 10);
    shape.cubicTo(2.8, 16, 13.2, 16, 13.2, 10);
    shape.cubicTo(13.2, 7.3, 10, 4.5, 8, 1.5);
  } else {
    shape.moveTo(9, 1.5);
    shape.lineTo(3, 9);
    shape.lineTo(7, 9);
    shape.lineTo(6, 14.5);
    shape.lineTo(13, 6.5);
    shape.lineTo(9, 6.5);
  }
  shape.closeSubpath();
  if (const double f = cycleLevelFraction(measure, level); f > 0) {
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 15 - 14 * f, 16, 1 + 14 * f), color);
    p.restore();
  }
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  p.restore();
}

QPainterPath cycleWaveFill(const QSizeF& size, double t, int dayOfMonth) {
  const double w = size.width(), h = size.height();
  QPainterPath path;
  if (t >= 1) {
    path.addRect(QRectF(0, 0, w, h));
    return path;
  }
  t = std::max(0.0, t);
  const auto y = [&](double x) {
    return std::sin(2 * M_PI * x / w + dayOfMonth + 5 * t) * 4 * std::sin(M_PI * t) + (1 - t) * h;
  };
  path.moveTo(0, h);
  for (double x = 0; x <= w + 1; x += 2) path.lineTo(x, y(x));
  path.lineTo(w, h);
  path.closeSubpath();
  return path;
}
