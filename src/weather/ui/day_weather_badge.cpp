#include "weather/ui/day_weather_badge.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "weather/weather_manager.h"

#include <QPainter>

QImage WeatherIconCache::icon(const QString& key) {
  if (const auto it = _images.constFind(key); it != _images.cend()) return *it;
  QImage image(QStringLiteral(":/assets/images/weather/") + key + QStringLiteral(".png"));
  if (!image.isNull()) _images.insert(key, image);
  return image;
}

std::optional<DayWeatherBadge> DayWeatherBadge::forDate(Engine& engine, const DateTime& date) {
  const auto day = engine.get<WeatherManager>().getWeatherForDate(date);
  if (!day) return std::nullopt;
  // On today the badge follows the current hour.
  const DateTime now = DateTime::now(engine.clock());
  const DateTime at = date.isSameDate(now) ? now : date;
  return DayWeatherBadge{day->getWeaImgByTime(at),
                         day->getWeaByTime(at) + QStringLiteral(" ") + day->tem2 + QStringLiteral("° ~ ") + day->tem1 +
                             QStringLiteral("°")};
}

OvTooltipLook DayWeatherBadge::tooltipLook(Engine& engine) {
  const auto& scheme = engine.get<ThemeProvider>().scheme();
  return OvTooltipLook{.fill = scheme.onSurface, .textColor = scheme.onInverseSurface, .radius = 8, .padding = 10, .gap = 16};
}

void DayWeatherBadge::showTooltip(Engine& engine, QWidget* target, QPoint globalPos, const QRect& icon) const {
  OvTooltip::showText(engine, target, globalPos, OvTooltipText{.message = tooltip}, icon, tooltipLook(engine));
}

void DayWeatherBadge::paint(QPainter& painter, Engine& engine, const QRectF& rect) const {
  const QImage image = engine.get<WeatherIconCache>().icon(iconKey);
  if (image.isNull()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect, image);
  painter.restore();
}
