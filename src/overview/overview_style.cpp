#include "overview/overview_style.h"

#include "app/theme/color_scheme.h"
#include "common/ov_panel_colors.h"
#include "utils/color_ops.h"

#include <QEasingCurve>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace OverviewStyle {

QColor readableColor(const ColorScheme& scheme, const QColor& color, const QColor& background) {
  for (int i = 0; i <= 20; ++i) {
    const QColor c = colorops::mix(color, scheme.onSurface, i / 20.0);
    if (colorops::contrast(colorops::opaque(c), colorops::opaque(background)) >= 4.8) return c;
  }
  return scheme.onSurface;
}

QColor accent(const ColorScheme& scheme) {
  return readableColor(scheme, scheme.primary, OvPanelColors::inputSurface(scheme, std::nullopt, 1.04));
}

}  // namespace OverviewStyle

double OverviewClockFace::hourAngle() const { return ((hour % 12) + minute / 60.0) * 30.0; }
double OverviewClockFace::minuteAngle() const {
  const double s = second + (smooth ? millisecond / 1000.0 : 0.0);
  return (minute + s / 60.0) * 6.0;
}
double OverviewClockFace::secondAngle() const { return (second + (smooth ? millisecond / 1000.0 : 0.0)) * 6.0; }

QList<QString> OverviewClockFace::numerals() const {
  switch (std::clamp(dial, 0, 3)) {
    case 0: return {QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("6"), QStringLiteral("9")};
    case 1:
      return {QStringLiteral("XII"), QStringLiteral("I"),   QStringLiteral("II"),   QStringLiteral("III"),
              QStringLiteral("IV"),  QStringLiteral("V"),   QStringLiteral("VI"),   QStringLiteral("VII"),
              QStringLiteral("VIII"), QStringLiteral("IX"), QStringLiteral("X"),    QStringLiteral("XI")};
    default: {
      QList<QString> branches;
      for (const QChar c : QStringLiteral("子丑寅卯辰巳午未申酉戌亥")) branches << QString(c);
      return branches;
    }
  }
}

namespace {

QPointF polar(const QPointF& c, double degrees, double d) {
  const double t = degrees * M_PI / 180.0;
  return c + QPointF(std::sin(t), -std::cos(t)) * d;
}

}  // namespace

void paintOverviewClock(QPainter& p, const QSizeF& size, const OverviewClockFace& face, const ColorScheme& scheme) {
  const QPointF c(size.width() / 2, size.height() / 2);
  const double r = std::min(size.width(), size.height()) / 2 - 3;
  if (r <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const int dial = std::clamp(face.dial, 0, 3);
  const int hands = std::clamp(face.hands, 0, 3);
  const QColor handColor = hands == 0   ? OverviewStyle::accent(scheme)
                           : hands == 1 ? scheme.error
                           : hands == 2 ? QColor::fromRgba(0xFFB38B43)
                                        : scheme.onSurface;
  // Face and rim.
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::over(colorops::at(scheme.onSurface, 0.035), scheme.surface));
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(scheme.outlineVariant, 1));
  p.drawEllipse(c, r, r);
  // Minute ticks.
  for (int i = 0; i < 60; ++i) {
    const bool hourTick = i % 5 == 0;
    p.setPen(QPen(colorops::at(scheme.onSurface, hourTick ? 0.7 : 0.2), hourTick ? 1.5 : 0.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(polar(c, i * 6.0, (hourTick ? 0.83 : 0.9) * r), polar(c, i * 6.0, 0.95 * r));
  }
  // Numerals.
  QFont font(face.fontFamily.isEmpty() ? p.font().family() : face.fontFamily);
  font.setPixelSize(std::max(1, int(std::lround((dial == 3 ? 0.14 : 0.17) * r))));
  p.setFont(font);
  p.setPen(scheme.onSurface);
  const QList<QString> numerals = face.numerals();
  const int step = dial == 0 ? 3 : 1;
  for (int n = 0; n < numerals.size(); ++n) {
    const QPointF at = polar(c, n * step * 30.0, 0.69 * r);
    const QRectF box(at.x() - r, at.y() - r, 2 * r, 2 * r);
    p.drawText(box, Qt::AlignCenter, numerals[n]);
  }
  if (dial == 3) {
    p.setPen(QPen(colorops::at(handColor, 0.35), 0));
    p.drawEllipse(c, 0.5 * r, 0.5 * r);
    p.setPen(QPen(handColor, 0.6));
    for (int i = 0; i < 24; ++i) p.drawLine(polar(c, i * 15.0, 0.48 * r), polar(c, i * 15.0, 0.52 * r));
  }
  // Hands, each from behind the centre.
  auto hand = [&](double angle, double length, double width, const QColor& color) {
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(polar(c, angle, -0.12 * r), polar(c, angle, length * r));
  };
  const QColor mainHands = hands == 0 ? scheme.onSurface : handColor;
  hand(face.hourAngle(), 0.46, 0.055 * r, mainHands);
  hand(face.minuteAngle(), 0.66, 0.035 * r, mainHands);
  if (face.seconds) hand(face.secondAngle(), 0.78, 0.012 * r, handColor);
  p.setPen(Qt::NoPen);
  p.setBrush(handColor);
  p.drawEllipse(c, 0.045 * r, 0.045 * r);
  p.restore();
}

QList<OverviewCurvePoint> overviewTemperatureCurve(const QList<std::optional<double>>& temperatures, double height,
                                                   double columnWidth) {
  QList<double> present;
  for (const auto& t : temperatures)
    if (t) present << *t;
  if (present.isEmpty()) return {};
  const double lo = *std::min_element(present.begin(), present.end());
  const double hi = *std::max_element(present.begin(), present.end());
  const double span = std::max(hi - lo, 1.0);
  QList<OverviewCurvePoint> points;
  bool previous = false;
  for (int i = 0; i < temperatures.size(); ++i) {
    if (!temperatures[i]) {
      previous = false;
      continue;
    }
    points.append({(i + 0.5) * columnWidth, height - 2 - (*temperatures[i] - lo) / span * (height - 4), !previous});
    previous = true;
  }
  return points;
}

void paintOverviewTemperatures(QPainter& p, const QSizeF& size, const QList<std::optional<double>>& temperatures,
                               const QColor& color, double columnWidth) {
  const QList<OverviewCurvePoint> points = overviewTemperatureCurve(temperatures, size.height(), columnWidth);
  if (points.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  for (const OverviewCurvePoint& pt : points) {
    if (pt.startsSegment)
      path.moveTo(pt.x, pt.y);
    else
      path.lineTo(pt.x, pt.y);
  }
  p.setPen(QPen(color, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  for (const OverviewCurvePoint& pt : points) p.drawEllipse(QPointF(pt.x, pt.y), 2, 2);
  p.restore();
}

double OverviewStyle::selectionCurve(double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t < 0.6) {
    // The cubic Bézier timing curve (0.77, 0) (0.175, 1).
    static const QEasingCurve quartic = [] {
      QEasingCurve c(QEasingCurve::BezierSpline);
      c.addCubicBezierSegment(QPointF(0.77, 0), QPointF(0.175, 1), QPointF(1, 1));
      return c;
    }();
    return 1.08 * quartic.valueForProgress(t / 0.6);
  }
  const double u = (t - 0.6) / 0.4;
  const double elastic = std::pow(2.0, -10 * u) * std::sin((u - 0.1) * 2 * M_PI / 0.4) + 1;
  return 1.08 - 0.08 * elastic;
}

OverviewFlipFrame overviewFlipFrame(double v) {
  OverviewFlipFrame f;
  if (v >= 1) return f;
  v = std::max(v, 0.0);
  f.turning = true;
  f.upperLeaf = v < 0.5;
  const double a = f.upperLeaf ? 2 * v : 2 * v - 1;
  f.degrees = f.upperLeaf ? -90 * a : 90 * (1 - a);
  f.shade = 0.24 * (f.upperLeaf ? a : 1 - a);
  return f;
}

QTransform overviewFlipTransform(double degrees, const QPointF& pivot) {
  // A rotation about the x axis followed by a perspective divide: a point at
  // height y lands at y·cos θ / (1 + 0.0015·y·sin θ).
  const double theta = degrees * M_PI / 180;
  const QTransform turn(1, 0, 0, 0, std::cos(theta), 0.0015 * std::sin(theta), 0, 0, 1);
  return QTransform::fromTranslate(-pivot.x(), -pivot.y()) * turn * QTransform::fromTranslate(pivot.x(), pivot.y());
}

OverviewWeatherColumn overviewWeatherColumn(double textScale) {
  const double t = std::max(0.0, textScale - 1);
  const double s = std::max(1.0, textScale);
  OverviewWeatherColumn c;
  c.today = 104 + 48 * t;
  c.hourly = 104 + 44 * t;
  c.daily = 108 + 56 * t;
  c.hourWidth = 48 * s;
  c.dayMinWidth = 40 * s;
  return c;
}
