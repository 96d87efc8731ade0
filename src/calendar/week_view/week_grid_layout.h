#pragma once

#include "calendar/month_view/pos_info_manager.h"
#include "time/date_time.h"

#include <QList>
#include <QPointF>

#include <optional>
#include <vector>

// The plain geometry of the day, 3-day and week time grids: pages, block
// segments and overlap columns, snapping, drag-to-create ranges, resize and
// drop results, zoom steps. No painting and no toolkit state here.

// --- overlap columns ---
struct WeekEventSpan {
  double start = 0;  // px from the top of the grid
  double end = 0;
};
struct WeekEventPlacement {
  int column = 0;
  int columns = 1;
  bool operator==(const WeekEventPlacement&) const = default;
};
// One placement per span, in input order: clusters of spans that overlap by
// at least 0.5 px share a column count; each span takes the leftmost column
// free at its start.
[[nodiscard]] std::vector<WeekEventPlacement> layoutWeekEventColumns(const std::vector<WeekEventSpan>& spans);

// --- timed blocks ---
// One block of a timed entry on one day of a page.
struct WeekEventBlock {
  EventRef event;
  int year = 0, month = 0, day = 0;  // the day the block stands for
  int dayIndex = 0;                  // its column in the page
  DateTime segmentStart;             // the wall-clock time its top edge stands for
  double left = 0, top = 0, width = 0, height = 0;
  // Under later blocks of its lane from top to bottom (a crowded hour): not drawn.
  bool hidden = false;
  [[nodiscard]] bool isStartDay() const;
  [[nodiscard]] bool isEndDay() const;
};

namespace WeekGridMath {

constexpr double minCellHeight = 30;
constexpr double maxCellHeight = 200;
constexpr double defaultCellHeight = 60;
constexpr double minAllDayHeight = 42;
constexpr double maxAllDayHeight = 180;
constexpr double defaultAllDayHeight = 54;
constexpr double timelineWidth = 32;
constexpr double headerGap = 8;
constexpr double rowHeaderHeight = 20;
constexpr double dragThreshold = 12;

// Where a local moment stands in a page starting at `firstDay` (00:00), or
// none when it lies outside the page's days.
[[nodiscard]] std::optional<QPointF> getPos(const DateTime& firstDay, int dayCount, double cellWidth, int year,
                                            int month, int day, int hour, int minute, double cellHeight);

// Blocks of the page's timed entries (already split from the all-day ones),
// with overlap widths applied. A segment that continues past midnight goes on
// the next day from 00:00; an exact midnight end makes no block on its day.
[[nodiscard]] std::vector<WeekEventBlock> buildEventBlocks(const QList<EventRef>& events, const DateTime& firstDay,
                                                           int dayCount, double cellWidth, double cellHeight);
// Rewrites left and width of blocks that share a day column. A cluster of
// more overlapping blocks than the column holds at `minBlockWidth` each
// shares it in as many lanes as fit, a block taking the lane of its column
// modulo their number: the blocks of one lane then lie over each other, but
// none is too narrow to see or to point at; a block that the later blocks of
// its lane cover from top to bottom is `hidden`.
inline constexpr double minBlockWidth = 6;
void adjustEventWidths(std::vector<WeekEventBlock>& blocks, double cellWidth);

// Whether a page entry belongs in the timed body rather than the all-day row.
[[nodiscard]] bool isTimedBodyEntry(const Event& e);

// --- drag to create ---
[[nodiscard]] double clampGridDy(double dy, double cellHeight);
// Minutes after midnight of a grid position, snapped to 15 and within 0..1440.
[[nodiscard]] int snapMinutes(double dy, double cellHeight);
[[nodiscard]] DateTime timeForSelection(const DateTime& firstDay, int dayIndex, double dy, double cellHeight);
[[nodiscard]] int dayIndexAt(double x, double cellWidth, int dayCount);
struct TimeRange {
  DateTime start;
  DateTime end;
  bool operator==(const TimeRange&) const = default;
};
// The draft's times for a drag from startDy to currentDy in one column: under
// a quarter hour dragged gives one hour from the start.
[[nodiscard]] TimeRange dragCreateRange(const DateTime& firstDay, int dayIndex, double startDy, double currentDy,
                                        double cellHeight);
// A click or double click at a grid point: one hour from the snapped time.
[[nodiscard]] TimeRange clickCreateRange(const DateTime& firstDay, int dayCount, double cellWidth, QPointF point,
                                         double cellHeight);

// --- a block's text ---
// A description as a block shows it: each line break (CR LF, LF or CR) kept as
// a break of its own line.
[[nodiscard]] QString blockDescriptionText(const QString& description);

// --- resizing a block ---
// Minutes rounded to the nearest quarter (a remainder of 8 or more rounds up).
[[nodiscard]] int roundToQuarter(int minutes);
// The time a block edge at y stands for on its day, snapped to a quarter hour.
[[nodiscard]] DateTime resizeEdgeTime(const DateTime& day, double y, double cellHeight);
// The time shown while a handle is dragged, to the minute.
[[nodiscard]] DateTime timeAtOffset(const DateTime& day, double y, double cellHeight);
// A top-handle preview step: the new (top, height), or none below 15 px.
[[nodiscard]] std::optional<std::pair<double, double>> dragTopStep(double top, double height, double d);
// A bottom-handle preview step limited to the grid's height.
[[nodiscard]] std::optional<double> dragBottomStep(double top, double height, double d, double gridHeight);

// --- drops ---
// 0, 15, 30 or 45, whichever is nearest to m.
[[nodiscard]] int getNearestMinute(int m);
struct DropResult {
  DateTime start;
  std::optional<DateTime> end;
  bool fullDay = false;
  bool operator==(const DropResult&) const = default;
};
// A block or bar dropped with its image's top edge dy px below the top of
// the hour cell (day, hour). `segmentStart` is the time the dragged block's top
// edge stood for (the entry's start for its first block, 00:00 for a later
// day's block): the entry moves by the block's displacement. None when the
// entry would not change.
[[nodiscard]] std::optional<DropResult> hourCellDrop(const Event& shown, const DateTime& segmentStart,
                                                     const DateTime& day, int hour, double dy, double cellHeight);
// A bar or block dropped on the all-day row with its image's left edge x px
// from the page's left edge. None when the entry would not change.
[[nodiscard]] std::optional<DropResult> allDayDrop(const Event& shown, const DateTime& firstDay, double x,
                                                   double cellWidth);

// --- heights and zoom ---
[[nodiscard]] double clampCellHeight(double h);
[[nodiscard]] double clampAllDayHeight(double h);
// The hour height after one Ctrl+wheel step (positive delta: scrolling down, zoom out).
[[nodiscard]] double wheelZoomStep(double cellHeight, double deltaY);
// The offset that keeps the content under anchor `a` (px into the viewport) still.
[[nodiscard]] double zoomAnchorOffset(double h0, double h1, double base, double a);
// Rows of the all-day area's slots: ⌊h ÷ 18⌋.
[[nodiscard]] int allDaySlotCount(double allDayHeight);

// --- time and offsets ---
[[nodiscard]] double timeOffset(int hour, int minute, double cellHeight);
// The vertical offset that puts the time 60 px below the top (not below 0).
[[nodiscard]] double offsetShowingTime(int hour, int minute, double cellHeight);
// The content height of the hour rows (24 rows; the timeline labels run to 24时).
[[nodiscard]] double gridHeight(double cellHeight);

// --- pages ---
// Start days of the five pages around `date`; the 7-day view starts each on
// the configured first weekday (`weekColumn` = the date's column 0..6).
[[nodiscard]] QList<DateTime> buildPageStarts(const DateTime& date, int dayCount, int weekColumn);
// Keeps the same day column at the left edge when the page width changes.
[[nodiscard]] double widthChangeOffset(double offset, double oldPageWidth, double newPageWidth, int dayCount,
                                       double maxExtent);
// Day columns scrolled past the first page's start (rounded, halves away from zero).
[[nodiscard]] int firstVisibleDayIndex(double offset, double pageWidth, int dayCount);
// The nearest day-column boundary.
[[nodiscard]] double autoSnapTarget(double offset, double pageWidth, int dayCount);

// --- all-day row ---
struct AllDayBar {
  EventRef event;
  int year = 0, month = 0, day = 0;  // the bar's first day on the page
  double x = 0, y = 0, width = 0;    // page coordinates (bar area); height 16
  bool isMore = false;
};
// Places the page's all-day entries in slot rows with one "more" entry per
// crowded day. `allocator` is refilled, not recreated.
[[nodiscard]] std::vector<AllDayBar> buildFullDayEventList(PosInfoManager& allocator, const QList<EventRef>& items,
                                                           const DateTime& firstDay, int dayCount, double cellWidth,
                                                           double allDayHeight, const DateTime& now);

}  // namespace WeekGridMath
