#pragma once

#include "time/date_time.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class Engine;
class QPainter;
class QPoint;
class QRect;
class QWidget;
struct OvTooltipLook;
struct WeatherDay;

// The decoded weather icons of one engine, by icon key; a key whose image is
// missing or undecodable is tried again next time.
class WeatherIconCache final {
 public:
  explicit WeatherIconCache(Engine&) {}
  // "assets/images/weather/" + key + ".png", or a null image.
  [[nodiscard]] QImage icon(const QString& key);

 private:
  QHash<QString, QImage> _images;
};

// The day weather badge of the calendar grids: the forecast icon of a day
// (the current hour's on today) and its tooltip.
struct DayWeatherBadge {
  QString iconKey;
  QString tooltip;  // "小雨 13° ~ 19°"
  // The badge of a date, or none without a forecast for it.
  [[nodiscard]] static std::optional<DayWeatherBadge> forDate(Engine& engine, const DateTime& date);
  // The look of its tooltip: a dark tip above the icon, 16 from it, radius 8 and
  // 10 of padding, on the theme's on-surface colour with its text in the inverse one.
  [[nodiscard]] static OvTooltipLook tooltipLook(Engine& engine);
  // Shows that tooltip over the icon at `icon` (local to `target`), for a view's own tooltip event.
  void showTooltip(Engine& engine, QWidget* target, QPoint globalPos, const QRect& icon) const;
  // Paints the 18 × 18 icon into `rect`; a missing image leaves the box empty.
  void paint(QPainter& painter, Engine& engine, const QRectF& rect) const;
};
