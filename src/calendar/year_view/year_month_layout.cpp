#include "calendar/year_view/year_month_layout.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace year_label_fit {
constexpr double kYearLabelLineHeight = 1.1;
constexpr double kYearMinLabelSize = 10.5;
constexpr double kYearLabelSize = 12;
}  // namespace year_label_fit

using namespace year_label_fit;

double YearLabelMeasurer::naturalWidth(const QString& text, double size) const {
  if (text.isEmpty()) return 0;
  QFont font = _metrics.font;
  // Widths scale with the size: measure at a large size for precision.
  font.setPixelSize(120);
  return QFontMetricsF(font).horizontalAdvance(text) * _metrics.scale(size) / 120.0;
}

YearLabelMeasurer::Fit YearLabelMeasurer::layout(const QString& text, double size, double maxWidth,
                                                 int maxLines) const {
  const double lineHeight = std::ceil(_metrics.scale(size) * kYearLabelLineHeight * 100) / 100;
  if (text.isEmpty()) return {lineHeight, false};
  // One line when it fits: no wrapping needed.
  if (naturalWidth(text, size) <= maxWidth + 1e-6) return {lineHeight, false};
  QFont font = _metrics.font;
  font.setPixelSize(120);
  const double factor = _metrics.scale(size) / 120.0;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(maxWidth / factor);
    ++lines;
    if (lines > maxLines) break;
  }
  layout.endLayout();
  return {lineHeight * std::min(lines, maxLines), lines > maxLines};
}

double YearMonthLayout::gridHeight() const {
  double sum = weekdayHeight + 4;
  for (double h : rowHeights) sum += h;
  return sum;
}

YearDayLabelLayout YearMonthLayout::fitLabel(const YearLabelMeasurer& measurer, const QString& label,
                                             double maxWidth) {
  const double natural = measurer.naturalWidth(label, kYearLabelSize);
  const double r = natural > 0 ? maxWidth / natural : 1;
  double size = kYearLabelSize;
  int limit = 2;
  if (r >= 0.875) {
    size = std::clamp(kYearLabelSize * r, kYearMinLabelSize, kYearLabelSize);
    limit = 1;
  }
  YearLabelMeasurer::Fit fit = measurer.layout(label, size, maxWidth, limit);
  while (fit.exceeded && size > kYearMinLabelSize) {
    size = std::max(kYearMinLabelSize, size - 0.5);
    fit = measurer.layout(label, size, maxWidth, limit);
  }
  if (fit.exceeded) {
    limit = 4;
    fit = measurer.layout(label, size, maxWidth, limit);
  }
  return {size, std::ceil(fit.height - 1e-9), limit};
}

YearMonthLayout YearMonthLayout::measure(const YearTextMetrics& metrics, const YearCalendarData& data, int month,
                                         bool showLunar, double contentWidth) {
  YearMonthLayout out;
  const double cardWidth = contentWidth + 26;
  out.dayFontSize = cardWidth >= 280 ? 16 : cardWidth >= 228 ? 14 : 12;
  out.dayNumberHeight = std::max(20.0, metrics.scale(out.dayFontSize) + 2);
  const QList<YearCalendarDay>& days = data.daysOf(month);
  const int leading = data.leadingCells(month);
  const double labelWidth = std::max(1.0, contentWidth / 7 - 2);
  const YearLabelMeasurer measurer(metrics);
  out.labelLayouts.reserve(days.size());
  for (const YearCalendarDay& day : days)
    out.labelLayouts.append(showLunar ? fitLabel(measurer, day.label, labelWidth) : YearDayLabelLayout{12, 0, 1});
  const int rows = (leading + int(days.size()) + 6) / 7;
  for (int r = 0; r < rows; ++r) {
    if (!showLunar) {
      out.rowHeights.append(out.dayNumberHeight + 14);
      continue;
    }
    double tallest = 0;
    for (int c = 0; c < 7; ++c) {
      const int index = r * 7 + c - leading;
      if (index >= 0 && index < days.size()) tallest = std::max(tallest, out.labelLayouts[index].height);
    }
    out.rowHeights.append(2 * std::ceil((out.dayNumberHeight + tallest + 8) / 2));
  }
  out.weekdayHeight = std::max(20.0, metrics.scale(12) + 6);
  out.titleHeight = std::max(22.0, metrics.scale(16) + 2);
  return out;
}
