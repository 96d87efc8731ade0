#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class Engine;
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
  // The decoration alone (sun, clouds, rain …) over what `painter` holds in `area`.
  void paintDecoration(QPainter& painter, const QRectF& area) const;
};

// The weather page's pictures of one scene at one size: the scene under the
// page's shade at device resolution, and the soft copy its glass panels show.
// The engine keeps the last pair, so a page opened again, or rebuilt on the
// same weather, paints no scene and blurs nothing.
class WeatherScenePictures final {
 public:
  explicit WeatherScenePictures(Engine&) {}
  struct Pictures {
    QImage scene;            // the page's size at device resolution
    QImage blurred;          // an eighth of the page's size
    quint64 generation = 0;  // a new pair, a new number
  };
  [[nodiscard]] const Pictures& forScene(const WeatherScene& scene, QSize size, qreal dpr);

 private:
  std::optional<WeatherScene> _scene;
  QSize _size;
  qreal _dpr = 0;
  Pictures _pictures;
};
