#pragma once

#include "time/date_time.h"

#include <QList>

#include <optional>

struct YearMonthLayout;

// The plain geometry of the endless year list: card sizes and columns, the height
// of one year, which year fills the screen, where a snap or a jump lands and when
// the list grows. The year view only asks these.
namespace year_view_geometry {

// Cards of one mode for a view width.
struct Sizing {
  double monthWidth = 200;
  double monthHeight = 200;  // compact mode only
  double spacing = 32;
  int columns = 1;
  bool operator==(const Sizing&) const = default;
};

// Compact mode (mini calendars of a fixed size). Every column is a card plus its
// spacing wide, so the count is how many of those fit (the last one's spacing may
// overhang), 1 to 4.
[[nodiscard]] Sizing compact(double width, bool phoneLayout);
// Desktop mode: 1 to 3 columns of measured cards, following the text factor.
[[nodiscard]] Sizing desktop(double width, double textScale);
// The width a desktop card's content has: the card less its inner spacing and border.
[[nodiscard]] constexpr double desktopContentWidth(double cardWidth) { return cardWidth - 26; }

// Height of one compact year: 12 / columns rows of cards and spacing, plus the 40 header.
[[nodiscard]] double compactExtent(const Sizing& sizing);
// Height of one desktop year: the 44 header, then rows of `columns` cards, each row as
// tall as its tallest card, with `spacing` between rows.
[[nodiscard]] double desktopYearHeight(const QList<YearMonthLayout>& months, int columns, double spacing);

// The list index that fills most of the viewport; the earlier one on a tie. None
// without an extent or outside the list.
[[nodiscard]] std::optional<int> shownIndex(double offset, double viewport, double extent, int count);
// Share of the viewport's span that item `index` covers, as a fraction of one extent.
[[nodiscard]] double visibleShare(int index, double offset, double viewport, double extent);
// The whole year nearest to the offset: halves go down (2.5 → 2).
[[nodiscard]] int snapIndex(double offset, double extent);

enum class Growth { none, prepend, append };
// Within 100 of the top a year goes in front; within 100 of the end one goes after.
[[nodiscard]] Growth growthAt(double offset, double maxScroll);

// Where a jump to year index `index` lands: the year's top in desktop mode, the row
// of `focusMonth` in compact mode, clamped to the scroll range.
[[nodiscard]] double jumpOffset(int index, double extent, bool isDesktop, int focusMonth, const Sizing& sizing,
                                double maxScroll);
// The same relative position under a new extent.
[[nodiscard]] double rescaledOffset(double offset, double oldExtent, double newExtent);

// The date in `year` with the same month and day, the day clamped to the month
// (29 February → 28 February in a common year).
[[nodiscard]] DateTime sameDayInYear(const DateTime& date, int year);

}  // namespace year_view_geometry
