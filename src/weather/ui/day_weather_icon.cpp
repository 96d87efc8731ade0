#include "weather/ui/day_weather_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// On a 24-unit grid.
void dayWeatherSun(QPainter& p, QPointF c, double r, const QColor& colour) {
  p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * (r + 2.2), c + QPointF(std::cos(a), std::sin(a)) * (r + 4.2));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(c, r, r);
}

void dayWeatherCloud(QPainter& p, double top, const QColor& colour) {
  QPainterPath cloud;
  cloud.addEllipse(QPointF(9, top + 5.5), 4.5, 4.5);
  cloud.addEllipse(QPointF(14.5, top + 4), 5.5, 5.5);
  cloud.addRoundedRect(QRectF(3, top + 5, 18, 6), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(cloud.simplified());
}

}  // namespace

void paintDayWeatherIcon(QPainter& p, const QString& condition, const QRectF& rect, bool dark) {
  const double side = std::min(rect.width(), rect.height());
  const QColor sun = QColor::fromRgba(0xFFFFB300u);
  const QColor cloud = dark ? QColor::fromRgba(0xFFB0BEC5u) : QColor::fromRgba(0xFF90A4AEu);
  const QColor water = QColor::fromRgba(0xFF42A5F5u);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
  p.scale(side / 24.0, side / 24.0);
  if (condition == QLatin1String("sunny")) {
    dayWeatherSun(p, QPointF(12, 12), 4.5, sun);
  } else if (condition == QLatin1String("cloudy")) {
    dayWeatherSun(p, QPointF(8, 8), 3, sun);
    dayWeatherCloud(p, 8, cloud);
  } else if (condition == QLatin1String("rain") || condition == QLatin1String("snow") ||
             condition == QLatin1String("thunder")) {
    dayWeatherCloud(p, 3, cloud);
    if (condition == QLatin1String("thunder")) {
      p.setPen(Qt::NoPen);
      p.setBrush(sun);
      p.drawPolygon(QPolygonF({{12.5, 14}, {9, 19}, {11.5, 19}, {10.5, 23}, {15, 17}, {12.5, 17}}));
    } else {
      p.setPen(QPen(water, 1.8, Qt::SolidLine, Qt::RoundCap));
      for (double x : {8.0, 12.0, 16.0}) {
        if (condition == QLatin1String("rain")) {
          p.drawLine(QPointF(x, 16), QPointF(x - 1.5, 20));
        } else {
          p.drawPoint(QPointF(x, 17));
          p.drawPoint(QPointF(x - 2, 21));
        }
      }
    }
  } else if (condition == QLatin1String("fog")) {
    p.setPen(QPen(cloud, 2, Qt::SolidLine, Qt::RoundCap));
    for (double y : {8.0, 12.0, 16.0}) p.drawLine(QPointF(4, y), QPointF(20, y));
  } else {
    dayWeatherCloud(p, 6, cloud);
  }
  p.restore();
}
