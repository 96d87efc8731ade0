#include "common/ov_selector_style.h"

#include "utils/color_ops.h"

#include <QPointF>

#include <algorithm>
#include <numeric>

using colorops::at;
using colorops::mix;
using colorops::over;

QColor OvSelectorStyle::track(const ColorScheme& s) { return over(at(s.onSurface, 0.06), at(s.surface, 1)); }

QColor OvSelectorStyle::trackBorder(const ColorScheme& s) { return at(s.outlineVariant, 0.65); }

QColor OvSelectorStyle::selection(const ColorScheme& s) {
  return over(at(s.primary, s.isDark() ? 0.24 : 0.12), at(s.surface, 1));
}

QColor OvSelectorStyle::selectionBorder(const ColorScheme& s) { return at(s.primary, 0.28); }

QColor OvSelectorStyle::foreground(const ColorScheme& s, std::optional<QColor> background) {
  const QColor b = background.value_or(selection(s));
  for (int i = 0; i <= 20; ++i) {
    const QColor c = mix(s.primary, s.onSurface, i / 20.0);
    if (colorops::contrast(c, b) >= 4.5) return c;
  }
  return s.onSurface;
}

QEasingCurve ovEaseOutCubic() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
  return curve;
}

namespace {

// Gives every width its floor, then shares what is left in proportion to what each
// wanted beyond the floor; the last width takes the rounding remainder.
std::vector<double> shareAboveFloor(const std::vector<double>& natural, double available, double floor) {
  const size_t n = natural.size();
  std::vector<double> out(n, floor);
  const double rest = available - double(n) * floor;
  if (rest > 0) {
    double wanted = 0;
    for (double w : natural) wanted += std::max(0.0, w - floor);
    for (size_t i = 0; i < n; ++i)
      out[i] = wanted > 0 ? floor + std::max(0.0, natural[i] - floor) * rest / wanted : available / double(n);
  }
  out.back() += available - std::accumulate(out.begin(), out.end(), 0.0);
  return out;
}

}  // namespace

std::vector<double> ovFitWidths(const std::vector<double>& natural, double available, double minimum) {
  if (natural.empty()) return {};
  if (available <= 0) return std::vector<double>(natural.size(), 0.0);
  if (std::accumulate(natural.begin(), natural.end(), 0.0) <= available) return natural;
  return shareAboveFloor(natural, available, std::min(minimum, available / double(natural.size())));
}

std::vector<double> fitStyledTabWidths(const std::vector<double>& widths, double available) {
  if (widths.empty()) return {};
  if (available <= 0) return std::vector<double>(widths.size(), 0.0);
  if (std::accumulate(widths.begin(), widths.end(), 0.0) <= available) return widths;
  return shareAboveFloor(widths, available, std::min(available / double(widths.size()), 28.0));
}
