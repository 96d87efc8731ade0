#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The still picture behind the weather page: a two-colour gradient, a darkening
// layer and a decoration chosen from the weather text.
struct WeatherScene {
  enum class Decor { clear, hot, cloudy, overcast, rain, snow, hail, storm, fog, dusty, defaultType };
  Decor decor = Decor::defaultType;
  QColor top;
  QColor bottom;
  double shade = 0;  // strength of the darkening layer, 0 … 1
  bool operator==(const WeatherScene&) const = default;

  // The first rule the trimmed text meets: 晴 (without 多云), 热, 多云, 阴, 雨, 雪, 冰雹, 雷, 雾, 沙尘.
  [[nodiscard]] static WeatherScene forText(const QString& text);
  // Paints the whole scene into `area`; the same scene on the same area is always the same picture.
  void paint(QPainter& painter, const QRectF& area) const;
};
