#include "weather/ui/weather_scene.h"

#include "common/image_blur.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(QRgb rgb, double opacity) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlpha(qRound(255 * opacity));
  return c;
}

// What `draw` paints, softened by a Gaussian of `sigma`: drawn small, blurred
// there and scaled up. The layer is as small as lets three boxes of radius 3
// (sigma 2√3) make the whole blur, so the cost stays that of a small picture.
void paintSoftened(QPainter& p, const QRectF& area, double sigma, const std::function<void(QPainter&)>& draw,
                   QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver) {
  constexpr double kLayerSigma = 3.4641016151377544;  // three boxes of radius 3
  const double scale = std::clamp(kLayerSigma / sigma, 0.05, 1.0);
  QImage layer(QSize(std::max(1, int(std::ceil(area.width() * scale))), std::max(1, int(std::ceil(area.height() * scale)))),
               QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.scale(scale, scale);
    lp.translate(-area.topLeft());
    draw(lp);
  }
  layer = blurredImage(layer, sigma * scale);
  p.save();
  p.setCompositionMode(mode);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(area.topLeft(), QSizeF(layer.width() / scale, layer.height() / scale)), layer);
  p.restore();
}

void drawSun(QPainter& p, const QRectF& a) {
  const QPointF c(a.left() + 0.78 * a.width(), a.top() + 0.22 * a.height());
  const double r = 0.28 * a.width();
  QRadialGradient glow(c, r);
  glow.setColorAt(0, withAlpha(0xFFFFC107, 0.85));
  glow.setColorAt(1, withAlpha(0xFFFF9800, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(c, r, r);
  p.setBrush(QColor::fromRgb(0xFFFFD740));
  p.drawEllipse(c, 0.08 * a.width(), 0.08 * a.width());
}

void drawClouds(QPainter& p, const QRectF& a, QRandomGenerator& rng, bool dense, bool dark) {
  p.setPen(Qt::NoPen);
  p.setBrush(dark ? withAlpha(0xFF37474F, 0.22) : withAlpha(0xFFFFFFFF, 0.28));
  const int count = dense ? 6 : 3;
  for (int i = 0; i < count; ++i) {
    const double r1 = rng.generateDouble(), r2 = rng.generateDouble(), r3 = rng.generateDouble();
    const double W = (dense ? 0.55 : 0.45) * a.width() * (0.75 + 0.5 * r1);
    const double cx = a.left() + (0.05 + 0.8 * r2) * a.width();
    const double cy = a.top() + (0.05 + 0.25 * r3) * a.height() + (dense ? 4 * i : 0);
    const double H = 0.42 * W;
    const double radius = std::min(0.6 * H, H / 2);
    p.drawRoundedRect(QRectF(cx - W / 2, cy - H / 2, W, H), radius, radius);
  }
}

void drawRain(QPainter& p, const QRectF& a, QRandomGenerator& rng) {
  QPen pen(withAlpha(0xFF40C4FF, 0.55), 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  for (int i = 0; i < 70; ++i) {
    const double r1 = rng.generateDouble(), r2 = rng.generateDouble();
    const QPointF from(a.left() + r1 * a.width(), a.top() + 0.9 * r2 * a.height());
    p.drawLine(from, from + QPointF(-3, 10));
  }
}

void drawSnow(QPainter& p, const QRectF& a, QRandomGenerator& rng, bool hail) {
  p.setPen(Qt::NoPen);
  p.setBrush(hail ? withAlpha(0xFFCFD8DC, 0.75) : withAlpha(0xFFFFFFFF, 0.75));
  for (int i = 0; i < 60; ++i) {
    const double r1 = rng.generateDouble(), r2 = rng.generateDouble();
    const double radius = hail ? 3 : 1 + 2 * rng.generateDouble();
    p.drawEllipse(QPointF(a.left() + r1 * a.width(), a.top() + r2 * a.height()), radius, radius);
  }
}

void drawDust(QPainter& p, const QRectF& a, QRandomGenerator& rng) {
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(0xFF795548, 0.15));
  for (int i = 0; i < 80; ++i) {
    const double r1 = rng.generateDouble(), r2 = rng.generateDouble(), r3 = rng.generateDouble();
    const double radius = 0.5 + 2 * r3;
    p.drawEllipse(QPointF(a.left() + r1 * a.width(), a.top() + r2 * a.height()), radius, radius);
  }
}

void drawFog(QPainter& p, const QRectF& a) {
  paintSoftened(p, a, 12, [&a](QPainter& lp) {
    lp.setPen(Qt::NoPen);
    lp.setBrush(withAlpha(0xFFFFFFFF, 0.12));
    for (int i = 0; i < 5; ++i) {
      const double w = (0.9 - 0.05 * i) * a.width();
      const double cy = a.top() + (0.2 + 0.12 * i) * a.height();
      lp.drawRoundedRect(QRectF(a.center().x() - w / 2, cy - 20, w, 40), 20, 20);
    }
  });
}

void drawLightning(QPainter& p, const QRectF& a) {
  const double x0 = a.left() + 0.2 * a.width();
  const double y0 = a.top() + 0.05 * a.height();
  paintSoftened(
      p, a, 6,
      [x0, y0](QPainter& lp) {
        const QPolygonF bolt({{x0, y0}, {x0 + 30, y0 + 90}, {x0 + 10, y0 + 90}, {x0 + 60, y0 + 180},
                              {x0 + 20, y0 + 140}, {x0 + 40, y0 + 140}});
        QLinearGradient g(x0, y0, x0 + 80, y0);
        g.setColorAt(0, QColor::fromRgb(0xFFFFF59D));
        g.setColorAt(1, QColor::fromRgb(0xFFFDD835));
        lp.setPen(Qt::NoPen);
        lp.setBrush(g);
        lp.drawPolygon(bolt);
      },
      QPainter::CompositionMode_Plus);
}

}  // namespace

WeatherScene WeatherScene::forText(const QString& raw) {
  const QString t = raw.trimmed();
  const auto has = [&t](const char* s) { return t.contains(QString::fromUtf8(s)); };
  if (has("晴") && !has("多云")) return {Decor::clear, QColor(0xFF4FC3F7), QColor(0xFF014F8A), 0.16};
  if (has("热")) return {Decor::hot, QColor(0xFF7EC8E3), QColor(0xFF0D4E8A), 0.18};
  if (has("多云")) return {Decor::cloudy, QColor(0xFF5A9EC0), QColor(0xFF1E5874), 0.16};
  if (has("阴")) return {Decor::overcast, QColor(0xFF5E7078), QColor(0xFF253038), 0.18};
  if (has("雨")) return {Decor::rain, QColor(0xFF324D5E), QColor(0xFF0E1E28), 0.2};
  if (has("雪")) return {Decor::snow, QColor(0xFF9DD4EE), QColor(0xFF164A66), 0.24};
  if (has("冰雹")) return {Decor::hail, QColor(0xFF8AAFCA), QColor(0xFF142E44), 0.24};
  if (has("雷")) return {Decor::storm, QColor(0xFF1D2630), QColor(0xFF0A1018), 0.08};
  if (has("雾")) return {Decor::fog, QColor(0xFF9CB4BC), QColor(0xFF243840), 0.24};
  if (has("沙尘")) return {Decor::dusty, QColor(0xFFCCA880), QColor(0xFF3E2410), 0.22};
  return {Decor::defaultType, QColor(0xFF5F7484), QColor(0xFF2F3F4A), 0};
}

void WeatherScene::paint(QPainter& p, const QRectF& area) const {
  p.save();
  p.setClipRect(area);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient base(area.topLeft(), area.bottomLeft());
  base.setColorAt(0, top);
  base.setColorAt(1, bottom);
  p.fillRect(area, base);
  if (shade > 0) {
    QLinearGradient dark(area.topLeft(), area.bottomLeft());
    dark.setColorAt(0, QColor(0, 0, 0, qRound(255 * 0.4 * shade)));
    dark.setColorAt(0.5, QColor(0, 0, 0, qRound(255 * 0.7 * shade)));
    dark.setColorAt(1, QColor(0, 0, 0, qRound(255 * std::min(1.0, 1.05 * shade))));
    p.fillRect(area, dark);
  }
  paintDecoration(p, area);
  p.restore();
}

void WeatherScene::paintDecoration(QPainter& p, const QRectF& area) const {
  p.save();
  p.setClipRect(area, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  p.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator rng(42);
  switch (decor) {
    case Decor::clear:
    case Decor::hot: drawSun(p, area); break;
    case Decor::cloudy:
    case Decor::defaultType: drawClouds(p, area, rng, false, false); break;
    case Decor::overcast: drawClouds(p, area, rng, true, false); break;
    case Decor::rain:
      drawClouds(p, area, rng, true, false);
      drawRain(p, area, rng);
      break;
    case Decor::snow:
      drawClouds(p, area, rng, true, false);
      drawSnow(p, area, rng, false);
      break;
    case Decor::hail:
      drawClouds(p, area, rng, true, false);
      drawSnow(p, area, rng, true);
      break;
    case Decor::storm:
      drawClouds(p, area, rng, true, true);
      drawLightning(p, area);
      break;
    case Decor::fog: drawFog(p, area); break;
    case Decor::dusty: drawDust(p, area, rng); break;
  }
  p.restore();
}

const WeatherScenePictures::Pictures& WeatherScenePictures::forScene(const WeatherScene& scene, QSize size,
                                                                   qreal dpr) {
  if (_scene == scene && _size == size && _dpr == dpr) return _pictures;
  _scene = scene;
  _size = size;
  _dpr = dpr;
  const quint64 generation = _pictures.generation + 1;
  _pictures = Pictures{.generation = generation};
  if (size.isEmpty()) return _pictures;
  const QRectF area(QPointF(0, 0), QSizeF(size));
  // The scene and, over it, the page's shade that keeps white text readable.
  const auto paint = [&scene, &area](QPainter& p) {
    scene.paint(p, area);
    QLinearGradient shade(0, 0, 0, area.height());
    shade.setColorAt(0, QColor(0, 0, 0, qRound(255 * 0.08)));
    shade.setColorAt(0.42, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, qRound(255 * 0.22)));
    p.fillRect(area, shade);
  };
  _pictures.scene = QImage((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  _pictures.scene.setDevicePixelRatio(dpr);
  {
    QPainter p(&_pictures.scene);
    paint(p);
  }
  // The panels blur the scene with sigma 16, taken at an eighth of the size (the
  // scene painted small, which averages like a downscale), where three
  // one-pixel boxes (sigma √2) give the soft look.
  QImage small(std::max(1, size.width() / 8), std::max(1, size.height() / 8), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&small);
    p.scale(small.width() / area.width(), small.height() / area.height());
    paint(p);
  }
  _pictures.blurred = blurredImage(small, std::sqrt(2.0));
  return _pictures;
}
