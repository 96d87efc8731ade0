#pragma once

#include "almanac/almanac_card_config.h"
#include "calendar/calendar_manager.h"

#include <QList>

#include <optional>

// The almanac screen's date steps, calendar heights, scroll snapping and the
// estimates of its day-card column, as plain functions. Dates step by calendar
// days, never by 24 hours, so a clock change shows every day once.
namespace AlmanacPageGeometry {

inline constexpr double kCalendarHeight = 292;
inline constexpr double kWeekLabelsHeight = 24;
inline constexpr double kCalendarGap = 12;
inline constexpr double kSnapLow = 8;
inline constexpr double kSnapHigh = 50 + kCalendarHeight;

[[nodiscard]] DateTriple shiftDay(const DateTriple& date, int n);
// The same day of the month n months away, clamped into that month (31 Jan + 1 → 28/29 Feb).
[[nodiscard]] DateTriple shiftMonth(const DateTriple& date, int n);
// The column 0..6 of a date counted from the first weekday (1 = Monday … 7 = Sunday).
[[nodiscard]] int weekColumn(const DateTriple& date, int weekStart);
[[nodiscard]] DateTriple weekStartDate(const DateTriple& date, int weekStart);
[[nodiscard]] DateTriple shiftWeek(const DateTriple& date, int n, int weekStart);
[[nodiscard]] bool isSameMonthIndex(const DateTriple& a, const DateTriple& b, int maxDistance);

// 6 with other months' days shown, else the weeks the month touches (4, 5 or 6).
[[nodiscard]] int displayedMonthRowCount(int year, int month, int weekStart, bool showOtherMonthDates);
[[nodiscard]] double monthRowHeight(int rows);
// The outer offset at which the selected date's row reaches the top.
[[nodiscard]] double selectedRowPosition(const DateTriple& selected, int weekStart, double rowHeight);
[[nodiscard]] double collapsedCalendarOffset(double calendarHeight, double rowHeight, double selectedRowPosition,
                                             double maxExtent);
// The week strip's opacity: 0 up to 12 px before the selected row reaches the top, 1 from there on.
[[nodiscard]] double weekStripProgress(double offset, double selectedRowPosition);
// Where a released outer scroll settles: the collapsed offset after a forward
// move, else 0; none outside (8, 342) or when the target is under 5 px away.
[[nodiscard]] std::optional<double> snapTarget(double offset, bool forward, double collapsedOffset);

// The rows of three tool tiles (six for all eighteen) at the popup's width.
[[nodiscard]] double toolsCardHeight(double windowWidth, int tiles = 18);
// What a day's cards need: the day's item count, whether its weather is known
// and how many tool tiles are offered.
struct DayFacts {
  int scheduleItems = 0;
  bool hasWeather = false;
  int toolTiles = 18;
};
[[nodiscard]] double cardEstimate(AlmanacCardType type, const DayFacts& facts, double windowWidth);
// The enabled cards' estimates plus 12 each, plus the bottom space (64; 84
// without cards) and the banner when one shows.
[[nodiscard]] double cardPageHeight(const QList<AlmanacCardType>& cards, const DayFacts& facts, double windowWidth,
                                    std::optional<double> bannerHeight = std::nullopt);
inline constexpr double kBannerEstimate = 150;

}  // namespace AlmanacPageGeometry
