#include "common/image_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One running-sum box pass over rows (or columns) of premultiplied pixels.
void blurBoxPass(QImage& img, int radius, bool rows) {
  const int n = rows ? img.width() : img.height();
  const int lines = rows ? img.height() : img.width();
  const int span = 2 * radius + 1;
  std::vector<QRgb> line(static_cast<size_t>(n));
  // Raw rows: scanLine() checks for sharing on every call, once per pixel here.
  uchar* const bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  for (int l = 0; l < lines; ++l) {
    auto pixel = [&](int i) -> QRgb& {
      return rows ? reinterpret_cast<QRgb*>(bits + l * stride)[i] : reinterpret_cast<QRgb*>(bits + i * stride)[l];
    };
    for (int i = 0; i < n; ++i) line[size_t(i)] = pixel(i);
    int a = 0, r = 0, g = 0, b = 0;
    auto take = [&](int i, int sign) {
      const QRgb c = line[size_t(std::clamp(i, 0, n - 1))];
      a += sign * qAlpha(c);
      r += sign * qRed(c);
      g += sign * qGreen(c);
      b += sign * qBlue(c);
    };
    for (int i = -radius; i <= radius; ++i) take(i, 1);
    for (int i = 0; i < n; ++i) {
      pixel(i) = qRgba(r / span, g / span, b / span, a / span);
      take(i - radius, -1);
      take(i + radius + 1, 1);
    }
  }
}

}  // namespace

QImage blurredImage(const QImage& source, double sigma) {
  QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (img.isNull() || sigma <= 0) return img;
  // Three boxes of width w make a Gaussian with w² = 4σ² + 1.
  const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  for (int pass = 0; pass < 3; ++pass) {
    blurBoxPass(img, radius, true);
    blurBoxPass(img, radius, false);
  }
  return img;
}
