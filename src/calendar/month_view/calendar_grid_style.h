#pragma once

#include "app/theme/color_scheme.h"
#include "settings/calendar_event_color_mode.h"

#include <QColor>
#include <QList>

#include <functional>
#include <optional>

class CalendarItem;

// Colours of a bar or block: fill, hover and text (none: default text colour).
struct CalendarEventBlockPalette {
  std::optional<QColor> fill;
  std::optional<QColor> hover;
  std::optional<QColor> text;
  bool operator==(const CalendarEventBlockPalette&) const = default;
};

// Colour and shape rules shared by the calendar grids.
namespace CalendarGridStyle {
[[nodiscard]] CalendarEventBlockPalette resolveMonthEventBlockPalette(const ColorScheme& scheme,
                                                                      CalendarEventColorMode mode,
                                                                      std::optional<QColor> colour, bool block,
                                                                      bool compactLayout);
[[nodiscard]] CalendarEventBlockPalette resolveWeekEventBlockPalette(const ColorScheme& scheme,
                                                                     CalendarEventColorMode mode,
                                                                     std::optional<QColor> colour);
[[nodiscard]] QColor solidEventBlockTextColor(const QColor& colour);
[[nodiscard]] QColor solidEventBlockHoverColor(const QColor& colour);
[[nodiscard]] double relativeLuminance(const QColor& colour);
[[nodiscard]] QColor resolveCalendarGridLineColor(const ColorScheme& scheme, std::optional<QColor> background,
                                                  std::optional<QColor> overrideColor);
// The week numbers' ink on `ground` (the grid's ground as painted, opaque): the theme's
// faint ink, moved to the nearest tone that reads at 3:1 where it does not.
[[nodiscard]] QColor weekNumberColor(const ColorScheme& scheme, const QColor& ground);
// Today's mark on `ground` (opaque, as painted): the faint primary disc and the ink of
// the day's number and lunar date on it (the primary, or its nearest tone that reads
// at 3:1 on the disc).
struct TodayMark {
  QColor fill;
  QColor ink;
};
[[nodiscard]] TodayMark todayMark(const ColorScheme& scheme, const QColor& ground);
// The colour with opacity p (a fraction) / with alpha a of 255.
[[nodiscard]] QColor withOpacity(QColor c, double p);
[[nodiscard]] QColor withAlpha(QColor c, int a);
}  // namespace CalendarGridStyle

// The icon an entry's bar leads with, by its calendar (a Material icon name;
// empty for a calendar without one).
[[nodiscard]] QString monthBarCategoryIcon(const QString& categoryId);

// The selected-day mark: circle, or rounded square when the setting says "roundedRect".
struct DaySelectionShape {
  bool isRoundedRect = false;
  [[nodiscard]] static DaySelectionShape fromSetting(const QString& value);
  [[nodiscard]] static double radiusForSize(double size);
};

// Coloured dots of compact day cells.
namespace EventDotUtils {
// Category colour (none when unknown) of an item's category id.
using CategoryColor = std::function<std::optional<quint32>(const QString& categoryId)>;
[[nodiscard]] std::optional<QColor> resolveColor(const CalendarItem& item, const CategoryColor& categoryColor);
// At most three distinct colours in item order; empty while multi-dots are off.
[[nodiscard]] QList<QColor> collectColors(const QList<std::optional<QColor>>& itemColours, bool enableMultiEventDots);
}  // namespace EventDotUtils
