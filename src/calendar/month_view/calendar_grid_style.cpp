#include "calendar/month_view/calendar_grid_style.h"

#include "calendar/event/calendar_item.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace CalendarGridStyle {

namespace {
const QColor kGridGrey = QColor::fromRgba(0xFF9E9E9Eu);
bool gridStyleIsTransparent(const QColor& c) { return c.rgba() == 0x00000000u; }
double gridStyleLinear(double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
}  // namespace

QColor weekNumberColor(const ColorScheme& s, const QColor& ground) {
  return colorops::readableOn(s.isDark() ? withOpacity(s.onSurfaceVariant, 0.58) : withOpacity(s.onSurface, 0.42), ground);
}

TodayMark todayMark(const ColorScheme& s, const QColor& ground) {
  const QColor fill = withOpacity(s.primary, s.isDark() ? 0.32 : 0.20);
  return {fill, colorops::readableOn(s.primary, colorops::over(fill, colorops::opaque(ground)))};
}

QColor withOpacity(QColor c, double p) {
  c.setAlphaF(float(std::clamp(p, 0.0, 1.0)));
  return c;
}

QColor withAlpha(QColor c, int a) {
  c.setAlpha(a);
  return c;
}

double relativeLuminance(const QColor& c) {
  return 0.2126 * gridStyleLinear(c.redF()) + 0.7152 * gridStyleLinear(c.greenF()) +
         0.0722 * gridStyleLinear(c.blueF());
}

QColor solidEventBlockTextColor(const QColor& c) {
  const double L = relativeLuminance(c);
  const QColor hsl = c.toHsl();
  const double hue = hsl.hslHueF() < 0 ? 0 : hsl.hslHueF() * 360.0;
  const bool vividCool = hsl.hslSaturationF() >= 0.45 && hsl.lightnessF() <= 0.72 && hue >= 180 && hue <= 300;
  if (L > 0.58 && !vividCool) return withOpacity(Qt::black, 0.82);
  return withOpacity(Qt::white, 0.96);
}

QColor solidEventBlockHoverColor(const QColor& c) {
  const double L = relativeLuminance(c);
  const bool dark = (L + 0.05) * (L + 0.05) <= 0.15;
  const QColor hsl = c.toHsl();
  const double l = std::clamp(hsl.lightnessF() + (dark ? 0.08 : -0.06), 0.0, 1.0);
  QColor out = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(l), c.alphaF());
  return out.toRgb();
}

CalendarEventBlockPalette resolveMonthEventBlockPalette(const ColorScheme& scheme, CalendarEventColorMode mode,
                                                        std::optional<QColor> colour, bool block, bool compact) {
  const bool dark = scheme.isDark();
  if (!colour || gridStyleIsTransparent(*colour))
    return {std::nullopt, withAlpha(kGridGrey, 60), compact ? std::optional<QColor>(scheme.onSurface) : std::nullopt};
  const QColor c = *colour;
  if (mode == CalendarEventColorMode::solid) {
    if (!block) return {std::nullopt, withAlpha(kGridGrey, 60), std::nullopt};
    return {c, solidEventBlockHoverColor(c), solidEventBlockTextColor(c)};
  }
  const auto brightness = dark ? Utils::ThemeBrightness::dark : Utils::ThemeBrightness::light;
  if (compact) {
    if (!dark) return {withAlpha(c, 30), withAlpha(c, 70), Utils::readableEventTextColor(c, brightness)};
    return {withOpacity(c, 0.18), withAlpha(c, 70), withOpacity(Qt::white, 0.92)};
  }
  if (!block) return {withAlpha(c, 30), withAlpha(kGridGrey, 60), std::nullopt};
  if (!dark) return {withAlpha(c, 50), withAlpha(c, 85), Utils::readableEventTextColor(c, brightness)};
  return {withOpacity(c, 0.25), withOpacity(c, 0.38), withOpacity(Qt::white, 0.92)};
}

CalendarEventBlockPalette resolveWeekEventBlockPalette(const ColorScheme& scheme, CalendarEventColorMode mode,
                                                       std::optional<QColor> colour) {
  const bool dark = scheme.isDark();
  if (colour && !gridStyleIsTransparent(*colour)) {
    const QColor c = *colour;
    if (mode == CalendarEventColorMode::solid) return {c, solidEventBlockHoverColor(c), solidEventBlockTextColor(c)};
    if (dark) return {withOpacity(c, 0.18), withOpacity(c, 0.32), withOpacity(Qt::white, 0.92)};
    return {withAlpha(c, 30), withAlpha(c, 70), Utils::readableEventTextColor(c, Utils::ThemeBrightness::light)};
  }
  if (dark) return {scheme.surfaceContainerHigh, withOpacity(scheme.surfaceContainerHighest, 0.9), scheme.onSurface};
  return {scheme.surfaceContainerLow, withOpacity(scheme.surfaceContainer, 0.9), scheme.onSurface};
}

QColor resolveCalendarGridLineColor(const ColorScheme& scheme, std::optional<QColor> background,
                                    std::optional<QColor> overrideColor) {
  if (overrideColor) return *overrideColor;
  if (!scheme.isDark()) return scheme.outlineVariant;
  if (!background) return scheme.outline;
  // onSurface at 12 % over the background (source-over).
  const QColor bg = *background;
  const QColor fg = scheme.onSurface;
  const double a = 0.12;
  return QColor::fromRgbF(float(fg.redF() * a + bg.redF() * (1 - a)), float(fg.greenF() * a + bg.greenF() * (1 - a)),
                          float(fg.blueF() * a + bg.blueF() * (1 - a)), bg.alphaF());
}

}  // namespace CalendarGridStyle

DaySelectionShape DaySelectionShape::fromSetting(const QString& value) {
  return DaySelectionShape{value == QLatin1String("roundedRect")};
}

double DaySelectionShape::radiusForSize(double size) { return std::clamp(size * 0.22, 6.0, 10.0); }

namespace EventDotUtils {

std::optional<QColor> resolveColor(const CalendarItem& item, const CategoryColor& categoryColor) {
  std::optional<quint32> category;
  if (categoryColor) category = categoryColor(item.categoryId);
  std::optional<quint32> own;
  if (item.color && *item.color != 0x00000000u) own = item.color;
  const bool ownFirst = item.categoryId == QLatin1String("default_category_note") ||
                        item.categoryId == QLatin1String("default_category_record") ||
                        item.categoryId == QLatin1String("default_category_course");
  std::optional<quint32> pick;
  if (ownFirst && own) pick = own;
  else if (!category) pick = own;
  else pick = category;
  if (!pick) return std::nullopt;
  return QColor::fromRgba(*pick);
}

QList<QColor> collectColors(const QList<std::optional<QColor>>& itemColours, bool enableMultiEventDots) {
  QList<QColor> out;
  if (!enableMultiEventDots) return out;
  for (const auto& c : itemColours) {
    if (!c || c->rgba() == 0x00000000u) continue;
    bool seen = false;
    for (const QColor& o : out) seen = seen || o.rgba() == c->rgba();
    if (seen) continue;
    out.append(*c);
    if (out.size() == 3) break;
  }
  return out;
}

}  // namespace EventDotUtils

QString monthBarCategoryIcon(const QString& categoryId) {
  static const QHash<QString, QString> icons{
      {QStringLiteral("default_category_holiday"), QStringLiteral("celebration")},
      {QStringLiteral("default_category_solar_term"), QStringLiteral("eco_outlined")},
      {QStringLiteral("default_category_note"), QStringLiteral("sticky_note_2_outlined")},
      {QStringLiteral("default_category_birthday"), QStringLiteral("cake_outlined")},
      {QStringLiteral("default_category_anniversary"), QStringLiteral("favorite_border")},
      {QStringLiteral("default_category_countdown"), QStringLiteral("timer_outlined")},
      {QStringLiteral("default_category_course"), QStringLiteral("school_outlined")},
  };
  return icons.value(categoryId);
}
