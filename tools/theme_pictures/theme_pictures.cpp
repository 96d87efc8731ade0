// Draws the picture-theme backgrounds: a sky gradient, a glow, layered hills or
// waves and a few scattered motifs per theme, in landscape and portrait form.
// Build and run with tools/theme_pictures/generate.sh; the pictures are committed.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>
#include <vector>

namespace {

enum class Motif { none, stars, petals, leaves, bamboo, aurora, birds, sparkles };

struct Layer {
  QColor color;
  double base;       // baseline as a share of the height (0 top, 1 bottom)
  double amplitude;  // share of the height
  double waves;      // wave count across the width
  double phase;
};

struct Theme {
  const char* key;
  QColor skyTop, skyBottom;
  QColor glow;
  QPointF glowAt;  // shares of width and height
  std::vector<Layer> layers;
  Motif motif;
  QColor motifColor;
};

QColor rgba(unsigned argb) { return QColor::fromRgba(argb); }

std::vector<Theme> themes() {
  return {
      {"cloud_water_jade", rgba(0xFFE9F3EF), rgba(0xFFF8F7F2), rgba(0x90FFFFFF), {0.72, 0.22},
       {{rgba(0x5599C2B6), 0.52, 0.08, 1.6, 0.3}, {rgba(0x7782B5A6), 0.64, 0.07, 2.3, 1.7}, {rgba(0xAA5E9A8B), 0.78, 0.05, 3.1, 0.9}},
       Motif::birds, rgba(0x99406E63)},
      {"mint_breeze", rgba(0xFFE6F4D8), rgba(0xFFF3F8E8), rgba(0xA0FFFCE0), {0.25, 0.18},
       {{rgba(0x66A8D58A), 0.58, 0.07, 1.4, 2.2}, {rgba(0x8889C46B), 0.70, 0.06, 2.2, 0.4}, {rgba(0xAA6BAE52), 0.83, 0.04, 3.4, 1.1}},
       Motif::leaves, rgba(0x9964A84A)},
      {"clearing_mist_blue", rgba(0xFFDCEBF6), rgba(0xFFF7FAFC), rgba(0xB0FFFFFF), {0.5, 0.3},
       {{rgba(0x55A9C6DE), 0.55, 0.06, 1.2, 1.0}, {rgba(0x778FB3D3), 0.68, 0.05, 2.0, 2.6}, {rgba(0x99769FC4), 0.82, 0.04, 2.8, 0.2}},
       Motif::none, QColor()},
      {"deep_ocean_blue", rgba(0xFF041422), rgba(0xFF0B2A3F), rgba(0x5533A7C9), {0.5, 0.2},
       {{rgba(0x6612415A), 0.50, 0.05, 2.5, 0.5}, {rgba(0x880E3650), 0.64, 0.05, 3.5, 1.9}, {rgba(0xAA082437), 0.80, 0.04, 4.5, 2.8}},
       Motif::sparkles, rgba(0xAA7FD8E8)},
      {"twilight_amethyst", rgba(0xFF15123A), rgba(0xFF4A2C63), rgba(0x77F3A6C8), {0.68, 0.62},
       {{rgba(0x88322456), 0.62, 0.07, 1.5, 1.3}, {rgba(0xAA251A45), 0.74, 0.06, 2.4, 0.1}, {rgba(0xCC181235), 0.86, 0.04, 3.2, 2.0}},
       Motif::stars, rgba(0xCCFFF2FF)},
      {"quiet_star_river", rgba(0xFF070B14), rgba(0xFF16233A), rgba(0x445F7FB8), {0.35, 0.35},
       {{rgba(0xAA0E1726), 0.78, 0.05, 1.8, 0.7}, {rgba(0xDD0A111C), 0.88, 0.03, 2.6, 2.1}},
       Motif::stars, rgba(0xEEE8F0FF)},
      {"warm_sand_dawn", rgba(0xFFF8E6CC), rgba(0xFFFBF6EB), rgba(0xB0FFE2A8), {0.3, 0.45},
       {{rgba(0x66E8C79A), 0.60, 0.05, 1.1, 0.8}, {rgba(0x88DDB57F), 0.72, 0.05, 1.7, 2.4}, {rgba(0xAAC99A62), 0.85, 0.04, 2.3, 1.2}},
       Motif::none, QColor()},
      {"maple_twilight", rgba(0xFF2A1210), rgba(0xFF5A2A1E), rgba(0x66F28B5B), {0.7, 0.5},
       {{rgba(0x88431B17), 0.62, 0.06, 1.6, 0.6}, {rgba(0xAA331412), 0.74, 0.05, 2.5, 2.2}, {rgba(0xCC220D0C), 0.86, 0.04, 3.3, 1.0}},
       Motif::leaves, rgba(0xCCE0643A)},
      {"ink_bamboo_mist", rgba(0xFF0B1C1B), rgba(0xFF1D3A37), rgba(0x4488C9BC), {0.3, 0.3},
       {{rgba(0x66143230), 0.64, 0.06, 1.4, 1.5}, {rgba(0x99102826), 0.78, 0.05, 2.2, 0.3}},
       Motif::bamboo, rgba(0xAA2F5E57)},
      {"sakura_letter", rgba(0xFFFBE4EA), rgba(0xFFFFF5F7), rgba(0xB0FFFFFF), {0.75, 0.25},
       {{rgba(0x55F2BFCB), 0.66, 0.05, 1.3, 2.0}, {rgba(0x77E9A6B6), 0.80, 0.04, 2.1, 0.6}},
       Motif::petals, rgba(0xCCF4A7B9)},
      {"aurora_snowfield", rgba(0xFF04121C), rgba(0xFF0C2A3A), rgba(0x3355E0C0), {0.5, 0.25},
       {{rgba(0xCCD7E6EE), 0.78, 0.04, 1.5, 1.1}, {rgba(0xEEEAF2F6), 0.88, 0.03, 2.3, 2.7}},
       Motif::aurora, rgba(0x7748E3B0)},
      {"island_morning", rgba(0xFFCFEAF7), rgba(0xFFF4FAFC), rgba(0xC0FFF6D8), {0.78, 0.32},
       {{rgba(0x6682C6A4), 0.62, 0.07, 0.9, 0.4}, {rgba(0x7762B5D8), 0.74, 0.02, 5.0, 1.3}, {rgba(0x9948A3CC), 0.84, 0.02, 7.0, 2.9}},
       Motif::birds, rgba(0x88406A80)},
      {"golden_ginkgo", rgba(0xFFFFF0C8), rgba(0xFFFFFAED), rgba(0xC0FFFFFF), {0.22, 0.2},
       {{rgba(0x66F2CE72), 0.62, 0.06, 1.3, 1.8}, {rgba(0x88E6B94F), 0.75, 0.05, 2.0, 0.5}, {rgba(0xAAD39E32), 0.87, 0.03, 2.9, 2.3}},
       Motif::leaves, rgba(0xCCE8B23A)},
  };
}

QPainterPath hill(const Layer& l, QSizeF size) {
  QPainterPath path(QPointF(0, size.height()));
  const int steps = 160;
  for (int i = 0; i <= steps; ++i) {
    const double x = size.width() * i / steps;
    const double t = double(i) / steps * 2 * M_PI;
    const double y = l.base + l.amplitude * (0.65 * std::sin(t * l.waves + l.phase) + 0.35 * std::sin(t * l.waves * 2.3 + l.phase * 1.7));
    path.lineTo(x, y * size.height());
  }
  path.lineTo(size.width(), size.height());
  path.closeSubpath();
  return path;
}

void drawMotif(QPainter& p, const Theme& t, QSizeF size, QRandomGenerator& rng) {
  const double w = size.width(), h = size.height(), unit = std::min(w, h);
  auto rnd = [&](double lo, double hi) { return lo + (hi - lo) * rng.generateDouble(); };
  p.setPen(Qt::NoPen);
  switch (t.motif) {
    case Motif::none:
      return;
    case Motif::stars:
    case Motif::sparkles:
      for (int i = 0; i < (t.motif == Motif::stars ? 220 : 90); ++i) {
        QColor c = t.motifColor;
        c.setAlphaF(c.alphaF() * rnd(0.25, 1.0));
        p.setBrush(c);
        const double r = unit * rnd(0.0008, t.motif == Motif::stars ? 0.0026 : 0.0035);
        p.drawEllipse(QPointF(rnd(0, w), rnd(0, h * (t.motif == Motif::stars ? 0.7 : 0.9))), r, r);
      }
      return;
    case Motif::petals:
    case Motif::leaves:
      for (int i = 0; i < 36; ++i) {
        QColor c = t.motifColor;
        c.setAlphaF(c.alphaF() * rnd(0.35, 0.9));
        p.save();
        p.translate(rnd(0, w), rnd(0, h));
        p.rotate(rnd(0, 360));
        p.setBrush(c);
        const double s = unit * rnd(0.008, 0.02);
        if (t.motif == Motif::petals) {
          p.drawEllipse(QRectF(-s, -s * 0.6, 2 * s, 1.2 * s));
        } else {
          QPainterPath leaf;  // a fan, as a ginkgo or maple leaf seen from afar
          leaf.moveTo(0, s);
          leaf.quadTo(-1.4 * s, -0.2 * s, -0.9 * s, -s);
          leaf.quadTo(0, -0.6 * s, 0.9 * s, -s);
          leaf.quadTo(1.4 * s, -0.2 * s, 0, s);
          p.drawPath(leaf);
        }
        p.restore();
      }
      return;
    case Motif::bamboo:
      for (int i = 0; i < 9; ++i) {
        const double x = rnd(0.02, 0.98) * w, stem = unit * rnd(0.006, 0.012);
        QColor c = t.motifColor;
        c.setAlphaF(c.alphaF() * rnd(0.4, 1.0));
        p.setBrush(c);
        for (double y = rnd(-0.1, 0.2) * h; y < h; y += unit * rnd(0.09, 0.14))
          p.drawRoundedRect(QRectF(x - stem / 2, y, stem, unit * 0.085), stem / 2, stem / 2);
      }
      return;
    case Motif::aurora:
      for (int band = 0; band < 3; ++band) {
        QPainterPath path;
        const double y0 = h * (0.18 + band * 0.09), amp = h * 0.06, phase = band * 1.3;
        path.moveTo(0, y0);
        for (int i = 1; i <= 100; ++i) {
          const double x = w * i / 100.0;
          path.lineTo(x, y0 + amp * std::sin(x / w * 2 * M_PI * 1.2 + phase));
        }
        QPen pen(t.motifColor, h * (0.05 - band * 0.012), Qt::SolidLine, Qt::RoundCap);
        QColor c = t.motifColor;
        c.setAlphaF(c.alphaF() * (1.0 - band * 0.25));
        pen.setColor(c);
        p.strokePath(path, pen);
      }
      return;
    case Motif::birds:
      for (int i = 0; i < 7; ++i) {
        const QPointF at(rnd(0.15, 0.85) * w, rnd(0.12, 0.4) * h);
        const double s = unit * rnd(0.008, 0.015);
        QPainterPath bird(at + QPointF(-s, 0));
        bird.quadTo(at + QPointF(-s / 2, -s / 2), at);
        bird.quadTo(at + QPointF(s / 2, -s / 2), at + QPointF(s, 0));
        p.strokePath(bird, QPen(t.motifColor, unit * 0.002, Qt::SolidLine, Qt::RoundCap));
      }
      return;
  }
}

QImage draw(const Theme& t, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QSizeF s(size);
  QLinearGradient sky(0, 0, 0, s.height());
  sky.setColorAt(0, t.skyTop);
  sky.setColorAt(1, t.skyBottom);
  p.fillRect(image.rect(), sky);
  const QPointF glowAt(t.glowAt.x() * s.width(), t.glowAt.y() * s.height());
  QRadialGradient glow(glowAt, std::max(s.width(), s.height()) * 0.45);
  glow.setColorAt(0, t.glow);
  glow.setColorAt(1, Qt::transparent);
  p.fillRect(image.rect(), glow);
  // Seeded by the key, so a run gives the same pictures again.
  QRandomGenerator rng(qHash(QByteArray(t.key)));
  drawMotif(p, t, s, rng);
  for (const Layer& l : t.layers) p.fillPath(hill(l, s), l.color);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  for (const char* folder : {"landscape", "portrait"}) QDir(out).mkpath(QString::fromLatin1(folder));
  for (const Theme& t : themes()) {
    const QString file = QString::fromLatin1(t.key).replace(u'_', u'-') + QStringLiteral(".webp");
    if (!draw(t, {1600, 1000}).save(out + QStringLiteral("/landscape/") + file, "WEBP", 82) ||
        !draw(t, {900, 1600}).save(out + QStringLiteral("/portrait/") + file, "WEBP", 82)) {
      qWarning("cannot write %s", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
