#include "arrange/calendar_arrange_badge.h"

#include "arrange/arrange_quick_edit.h"
#include "calendar/month_view/calendar_grid_style.h"

#include <algorithm>

std::optional<WorkItem> CalendarArrangeSource::getWorkForDate(const DateTime& day) const {
  if (!provider) return std::nullopt;
  auto kind = provider(day);
  if (!kind || kind->skip) return std::nullopt;
  return kind;
}

namespace {
QString arrangeBadgeFirstCodePoints(const QString& text, int n) {
  QString out;
  int count = 0;
  for (auto it = text.cbegin(); it != text.cend() && count < n; ++it, ++count) {
    out += *it;
    if (it->isHighSurrogate() && it + 1 != text.cend()) out += *++it;
  }
  return out;
}

// c at alpha a blended over an opaque base.
QColor arrangeBadgeOver(const QColor& c, double a, const QColor& base) {
  return QColor::fromRgbF(float(c.redF() * a + base.redF() * (1 - a)), float(c.greenF() * a + base.greenF() * (1 - a)),
                          float(c.blueF() * a + base.blueF() * (1 - a)));
}
}  // namespace

CalendarArrangeBadge buildCalendarArrangeBadge(const ColorScheme& scheme, const WorkItem& kind, bool selected,
                                               std::optional<double> textSize, bool compact, bool horizontal,
                                               bool isOtherMonth) {
  using CalendarGridStyle::withOpacity;
  CalendarArrangeBadge b;
  const bool dark = scheme.isDark();
  const QColor c = QColor::fromRgba(QRgb(kind.color));
  QString name = kind.name.trimmed();
  if (name.isEmpty()) name = QStringLiteral("班");
  double base = textSize.value_or(10);
  if (compact && base > 8) base -= 1;
  b.horizontal = horizontal;
  if (horizontal) {
    b.text = arrangeBadgeFirstCodePoints(name, 4);
    b.textSize = compact ? std::clamp(base, 7.0, 8.0) : std::clamp(base, 8.0, 9.0);
    b.height = compact ? 13 : 15;
    b.maxWidth = compact ? 34 : 40;
    b.padding = compact ? 3.5 : 4.5;
    b.radius = 999;
  } else {
    b.text = arrangeBadgeFirstCodePoints(name, 2);
    b.textSize = base;
    b.minWidth = compact ? 14 : 16;
    b.height = compact ? 18 : 21;
    b.padding = compact ? 2 : 3;
    b.radius = 6;
    b.lineHeight = compact ? 1.0 : 1.08;
    b.characterGap = compact ? 0.5 : 1;
  }
  if (selected) {
    const QColor opaqueBase = dark ? scheme.surfaceContainerHighest : QColor(Qt::white);
    b.background = arrangeBadgeOver(c, dark ? 0.28 : 0.16, opaqueBase);
    b.border = withOpacity(c, 0.55);
    b.shadow = withOpacity(scheme.shadow.isValid() ? scheme.shadow : QColor(Qt::black), 0.14);
  } else {
    b.background = withOpacity(c, dark ? 0.18 : 0.12);
  }
  b.foreground = c;
  b.opacity = isOtherMonth ? 0.42 : 1;
  return b;
}
