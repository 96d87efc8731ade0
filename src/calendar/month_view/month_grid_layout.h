#pragma once

#include "calendar/month_view/pos_info_manager.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The plain geometry of the month grid: rows and cells of one month, bar
// placement with the "more" row, hit tests, the range-selection bars and the
// positions of the endless month list. No painting here.

struct MonthGridOptions {
  int year = 2025;
  int month = 1;
  bool showEvent = true;
  bool showOtherMonthDates = false;
  bool showPreviousMonth = true;
  bool showNextMonth = true;
  bool dimOtherMonthDates = true;
  bool forceUseDotOnly = false;
  bool isPreview = false;
  std::optional<DateTime> previewEndDate;
};

enum class GridCellKind { empty, month, otherMonth };

struct GridCell {
  int row = 0, column = 0;
  GridCellKind kind = GridCellKind::empty;
  int year = 0, month = 0, day = 0;
  bool isOtherMonth = false;  // drawn dimmed
};

struct MonthGridGeometry {
  int rows = 0;
  int firstDayColumn = 0;
  double cellWidth = 0, cellHeight = 0;
  bool compactLayout = false;
  double dayTextHeight = 28;
  double eventAreaHeight = 0;
  int slots = 0;
  bool useDots = false;
  std::vector<GridCell> cells;
};

// Rows of a month: 6 with other-month days shown, else the weeks it touches.
[[nodiscard]] int monthGridRowCount(int firstDayColumn, int monthDays, bool showOtherMonthDates);

// Lays out one month in a grid area of width w and height hg and registers a
// day position for each day of the month (grid-area coordinates).
// `dayTextColumnHeight` is the compact cells' text column height.
MonthGridGeometry computeMonthGrid(const MonthGridOptions& options, int firstDayColumn, double w, double hg,
                                   double dayTextColumnHeight, PosInfoManager& positions);

// A range being dragged out over a grid, from its first to its last day.
// Whether it begins or ends, within the grid's visible days, in another month
// than the grid's (other-month days shown), where its bars have no slots.
[[nodiscard]] bool rangeSpansVisibleOtherMonth(const MonthGridGeometry& geo, int year, int month,
                                               bool showOtherMonthDates, const DateTime& first, const DateTime& last);
// Its preview bars where it has no slots: one per week row across its cells,
// blank ones included (grid-area coordinates, 16 high).
[[nodiscard]] std::vector<QRectF> rangePreviewRowBars(const MonthGridGeometry& geo, int year, int month,
                                                      const DateTime& first, const DateTime& last);

// Order of the bars: start day, month span (longer first), all-day, start.
[[nodiscard]] int compareLayoutEvents(const Event& a, const Event& b);
// Sorts a month's items into that order, working out each item's keys once.
void sortLayoutEvents(QList<EventRef>& events);

namespace monthgriddetail {
struct LayoutSortKey {
  qint64 day = 0;
  int span = 0;
  bool fullDay = false;
  DateTime start;
};
}  // namespace monthgriddetail

// A month's items put in that order as they come, some at a time (a load over
// several turns): each part is sorted and merged in, so the whole is never
// sorted at once. What `take` gives equals sortLayoutEvents of the items in
// the order they were added.
class LayoutEventOrder final {
 public:
  void reserve(qsizetype count) { _sorted.reserve(size_t(count)); }
  void add(QList<EventRef> events);
  [[nodiscard]] QList<EventRef> take();

 private:
  std::vector<std::pair<monthgriddetail::LayoutSortKey, EventRef>> _sorted;
};

// Whether a bar begins with an icon (to-dos, special categories, all-day items).
[[nodiscard]] bool monthBarHasLeadingIcon(const Event& e);

// Whether a one-line bar shows its time after the title: a timed entry always in
// the normal layout; in the compact one only a one-day entry without a leading
// icon, on a bar at least 60 px wide (the others show their title alone).
[[nodiscard]] bool monthBarShowsTime(const Event& e, bool compactLayout, double barWidth);

struct MonthBarLayout {
  std::vector<EventPosInfo> bars;             // in drawing order
  std::vector<EventPosInfo> previewPosInfos;  // the range preview's bars
  std::vector<QRectF> eventRects;             // hit areas, in drawing order
};

// Places the preview (when given) and the sorted items of the month, then
// adds the "more" row and, in compact layout, the two-line fits. `textTaller`
// answers whether a text wrapped at a width is taller than a height
// (PosInfoManager::isTextOverflowing by default).
MonthBarLayout layoutMonthBars(PosInfoManager& positions, const MonthGridGeometry& geometry, int year, int month,
                               const QList<EventRef>& events, const EventRef& preview, const DateTime& now,
                               const std::function<bool(const QString&, double, double)>& textTaller = {});

// --- hit tests and dates under points (Part of the range creation) ---
struct MonthHitGeometry {
  int year = 0, month = 0;
  double cellWidth = 0, cellHeight = 0;
  int rowCount = 0;
  int firstDayColumn = 0;
  double headerHeight = 48;  // the month's title strip (12 when hidden)
  bool showOtherMonthDates = false;
  // Column of day 1 of any month under the first-weekday setting.
  std::function<int(int year, int month)> firstColumnOf;
};

[[nodiscard]] DateTime firstVisibleGridDateForMonth(const MonthHitGeometry& g, int year, int month);
[[nodiscard]] int monthRowCountFor(const MonthHitGeometry& g, int year, int month);
// The day under a grid-area point; months above and below count as stacked blocks.
[[nodiscard]] std::optional<DateTime> dateForGridPosition(const MonthHitGeometry& g, QPointF p, bool clamp = false,
                                                          bool allowVisibleOtherMonth = false);
[[nodiscard]] std::optional<QRectF> cellRectForDate(const MonthHitGeometry& g, const DateTime& date);
// Whether the point lies on a bar or within 2 px of one.
[[nodiscard]] bool isPointOnEvent(const std::vector<QRectF>& rects, QPointF p);

// The preview bars of a range selection drawn across whole rows (blank cells
// too): one rectangle per row of [rangeStart, rangeEnd] in this grid.
[[nodiscard]] std::vector<QRectF> rangeSelectionRowBars(const MonthHitGeometry& g, const DateTime& rangeStart,
                                                        const DateTime& rangeEnd, double dayTextHeight);

// The selection mark's top-left for a day of the grid's month, or none.
[[nodiscard]] std::optional<QPointF> indicatorOffset(const MonthHitGeometry& g, const DateTime& date, bool compact,
                                                     double markSize, double textColumnHeight);

// Where the selection mark's companions lie: the selected cell's work-day
// mark, weather badge and shift badge glide with the mark, placed from its
// top-left where the cell places its own (so at rest they cover the cell's
// exactly: narrow cells in the corners, wide cells along the number's row).
struct IndicatorPartsInput {
  QPointF mark;             // the mark's top-left
  double markSize = 24;     // S
  double textColumnHeight = 28;  // C
  double cellWidth = 0;     // W; 0 before the first layout (the mark's side then)
  bool compactLayout = false;
  double numberBoxWidth = 24;  // wide cells: the day-number box the row starts with
  bool tableBorder = false;  // cells drawn 0.2 narrower inside table borders
  std::optional<double> workMarkDiameter;
  std::optional<QSizeF> weatherSize;
  std::optional<QSizeF> badgeSize;
  bool horizontalBadge = false;
  bool isDesktopPopup = false;
};
struct IndicatorParts {
  QRectF cellTextColumn;  // the selected cell's top-left, W' wide and C high
  std::optional<QRectF> workMark, weather, badge;
};
[[nodiscard]] IndicatorParts indicatorParts(const IndicatorPartsInput& in);

// --- the endless month list ---
namespace MonthListMath {
constexpr int monthCount = 2412;  // January 1900 … December 2100
constexpr double minMonthHeight = 280;
constexpr double maxMonthHeight = 1280;
[[nodiscard]] int monthIndex(int year, int month);
[[nodiscard]] inline int yearOf(int index) { return 1900 + index / 12; }
[[nodiscard]] inline int monthOf(int index) { return index % 12 + 1; }
// Bring the bottom of the date's week row to 72 % of the viewport, never above the month's top.
[[nodiscard]] double targetDateScrollOffset(int monthIndex, double monthHeight, double viewportHeight,
                                            double headerHeight, int rows, int rowIndex, double maxOffset);
// The month with the largest visible share (the earlier one on ties); -1 when none.
[[nodiscard]] int primaryVisibleMonthIndex(double offset, double viewportHeight, double monthHeight);
// First and last month with a visible part; a month whose top is the view's
// bottom edge is not in view. {-1, -1} when the month height is not positive.
[[nodiscard]] std::pair<int, int> visibleMonths(double offset, double viewportHeight, double monthHeight);
// Whole month to snap to after a scroll (exactly half rounds down).
[[nodiscard]] int snapTarget(double offset, double monthHeight);
[[nodiscard]] double clampMonthHeight(double h);
// Scroll offset that keeps the content under `anchorY` still when the month height changes.
[[nodiscard]] double anchoredOffset(double oldHeight, double newHeight, double baseOffset, double anchorY);
}  // namespace MonthListMath

// The first day of the week holding `date` under the first-weekday setting
// (1 = Monday … 7 = Sunday; 0 is Sunday too).
[[nodiscard]] DateTime singleWeekStartDate(const DateTime& date, int weekStart);
