#include "utils/color_ops.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace colorops {

QColor mix(const QColor& a, const QColor& b, double t) {
  auto lerp = [t](double x, double y) { return std::clamp(x + (y - x) * t, 0.0, 1.0); };
  return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                          float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

QColor over(const QColor& a, const QColor& b) {
  const double aa = a.alphaF();
  const double ba = b.alphaF();
  const double outA = aa + ba * (1.0 - aa);
  if (outA <= 0.0) return QColor::fromRgbF(0, 0, 0, 0);
  auto channel = [&](double ac, double bc) { return std::clamp((ac * aa + bc * ba * (1.0 - aa)) / outA, 0.0, 1.0); };
  return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
                          float(channel(a.blueF(), b.blueF())), float(outA));
}

QColor at(const QColor& a, double x) {
  QColor c = a;
  c.setAlphaF(float(std::clamp(x, 0.0, 1.0)));
  return c;
}

QColor opaque(const QColor& a) { return at(a, 1.0); }

double luminance(const QColor& a) {
  auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(a.redF()) + 0.7152 * linear(a.greenF()) + 0.0722 * linear(a.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& ink, const QColor& ground, double minimum) {
  const QColor base = opaque(ground);
  const QColor painted = over(ink, base);
  if (contrast(painted, base) >= minimum) return ink;
  // The smallest move toward either end that reaches the ratio, found by halving:
  // along a move the luminance runs one way, so the ratio, below the minimum at the
  // start, crosses it once at most.
  std::optional<std::pair<double, QColor>> best;
  for (const QColor end : {QColor(Qt::black), QColor(Qt::white)}) {
    if (contrast(end, base) < minimum) continue;
    double low = 0, high = 1;
    for (int i = 0; i < 24; ++i) {
      const double t = (low + high) / 2;
      (contrast(mix(painted, end, t), base) >= minimum ? high : low) = t;
    }
    if (!best || high < best->first) best = std::pair{high, mix(painted, end, high)};
  }
  return best ? opaque(best->second) : (luminance(base) > 0.18 ? QColor(Qt::black) : QColor(Qt::white));
}

}  // namespace colorops
