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
  // The mean rounded to the nearest level (truncating would darken every
  // softened edge a little more with each of the six passes). Division by the
  // span as a multiply and shift: exact for every dividend below 2^32 / span,
  // and the dividends stay below 256.5 · span (so for spans below 4000).
  const quint64 inverse = ((quint64(1) << 32) + quint64(span) - 1) / quint64(span);
  const bool exact = span < 4000;
  const int half = span / 2;
  const auto mean = [inverse, exact, span, half](int sum) {
    return exact ? int((quint64(sum + half) * inverse) >> 32) : (sum + half) / span;
  };
  // One line with its edge pixels repeated `radius` times on either side, so
  // the window never leaves it (edges clamped).
  std::vector<QRgb> line(static_cast<size_t>(n + span));
  // Raw rows: scanLine() checks for sharing on every call, once per pixel here.
  uchar* const bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  for (int l = 0; l < lines; ++l) {
    auto pixel = [&](int i) -> QRgb& {
      return rows ? reinterpret_cast<QRgb*>(bits + l * stride)[i] : reinterpret_cast<QRgb*>(bits + i * stride)[l];
    };
    for (int i = -radius; i <= n + radius; ++i) line[size_t(i + radius)] = pixel(std::clamp(i, 0, n - 1));
    int a = 0, r = 0, g = 0, b = 0;
    auto take = [&](QRgb c, int sign) {
      a += sign * qAlpha(c);
      r += sign * qRed(c);
      g += sign * qGreen(c);
      b += sign * qBlue(c);
    };
    for (int i = 0; i < span; ++i) take(line[size_t(i)], 1);
    for (int i = 0; i < n; ++i) {
      pixel(i) = qRgba(mean(r), mean(g), mean(b), mean(a));
      take(line[size_t(i)], -1);
      take(line[size_t(i + span)], 1);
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
