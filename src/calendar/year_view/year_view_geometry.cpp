#include "calendar/year_view/year_view_geometry.h"

#include "calendar/year_view/year_month_layout.h"

#include <algorithm>
#include <cmath>

namespace year_view_geometry {

Sizing compact(double width, bool phoneLayout) {
  Sizing s;
  if (!phoneLayout && width >= 420) {
    s.spacing = 32;
    s.monthWidth = 200;
    s.monthHeight = 200;
  } else {
    s.spacing = 8;
    s.monthWidth = std::clamp((width - 16 - 8) / 2, 100.0, 200.0);
    s.monthHeight = 7 * (s.monthWidth >= 180 ? 24 : 19) + 28;
  }
  s.columns = std::clamp(int(std::floor((width + s.spacing) / (s.monthWidth + s.spacing))), 1, 4);
  return s;
}

Sizing desktop(double width, double textScale) {
  Sizing s;
  s.spacing = 12;
  const double usable = std::clamp(width - 32, 120.0, 1360.0);
  const double g = std::max(1.0, textScale);
  s.columns = usable >= 1080 * g + 2 * 12 ? 3 : usable >= 520 * g + 12 ? 2 : 1;
  s.monthWidth = (usable + 12) / s.columns - 12;
  s.monthHeight = 0;
  return s;
}

double compactExtent(const Sizing& s) {
  const int rows = 12 / s.columns;
  return s.monthHeight * rows + 40 + s.spacing * rows;
}

double desktopYearHeight(const QList<YearMonthLayout>& months, int columns, double spacing) {
  double height = 44;
  int rows = 0;
  for (int start = 0; start < months.size(); start += columns) {
    double tallest = 0;
    for (int i = start; i < std::min<int>(start + columns, months.size()); ++i)
      tallest = std::max(tallest, months[i].cardHeight());
    height += tallest;
    ++rows;
  }
  return height + spacing * std::max(0, rows - 1);
}

double visibleShare(int index, double offset, double viewport, double extent) {
  if (extent <= 0) return 0;
  return (std::min((index + 1) * extent, offset + viewport) - std::max(index * extent, offset)) / extent;
}

std::optional<int> shownIndex(double offset, double viewport, double extent, int count) {
  if (extent <= 0 || count <= 0) return std::nullopt;
  const int first = int(std::floor(offset / extent));
  const int last = int(std::floor((offset + viewport) / extent));
  std::optional<int> best;
  double bestShare = 0;
  for (int i = first; i <= last; ++i) {
    const double share = visibleShare(i, offset, viewport, extent);
    if (!best || share > bestShare) {
      best = i;
      bestShare = share;
    }
  }
  if (!best || *best < 0 || *best >= count) return std::nullopt;
  return best;
}

int snapIndex(double offset, double extent) {
  if (extent <= 0) return 0;
  const double position = offset / extent;
  const double whole = std::floor(position);
  return int(whole) + (position - whole > 0.5 ? 1 : 0);
}

Growth growthAt(double offset, double maxScroll) {
  if (offset < 100) return Growth::prepend;
  if (offset > maxScroll - 100) return Growth::append;
  return Growth::none;
}

double jumpOffset(int index, double extent, bool isDesktop, int focusMonth, const Sizing& sizing, double maxScroll) {
  const double inYear =
      isDesktop ? 0 : ((focusMonth - 1) / std::max(1, sizing.columns)) * (sizing.monthHeight + sizing.spacing) + 40;
  return std::clamp(index * extent + inYear, 0.0, std::max(0.0, maxScroll));
}

double rescaledOffset(double offset, double oldExtent, double newExtent) {
  if (oldExtent <= 0) return offset;
  return offset / oldExtent * newExtent;
}

DateTime sameDayInYear(const DateTime& date, int year) {
  const int day = std::min(date.day(), DateTime::daysInMonth(year, date.month()));
  return DateTime::local(year, date.month(), day);
}

}  // namespace year_view_geometry
