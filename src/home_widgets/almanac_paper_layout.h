#pragma once

#include "home_widgets/home_widget_shape.h"
#include "time/date_time.h"

#include <QString>

#include <optional>

// The almanac paper's choice of layout and its height budgets, in logical
// pixels; the paper (home_widgets/ui/almanac_paper.h) draws what they decide.
namespace almanac_paper {

enum class Form { compact, large, extraLarge };

// small and medium → compact, large → large, every other shape → extra-large.
[[nodiscard]] Form formOf(HomeWidgetShape shape);

constexpr double kHeaderHeight = 94;       // the extra-large header
constexpr double kLargeHeaderHeight = 76;  // the large layout's header
constexpr double kTitleRowHeight = 44;     // "老黄历" and its pills
constexpr double kEraBandHeight = 24;
constexpr double kMinLargeBoard = 180;
constexpr double kMinExtraBoard = 200;
constexpr double kTallBoard = 364;

// Extra-large: the height below the title row (and its gap of 8) when shown.
[[nodiscard]] double extraAvailable(double height, bool showActions);
// Extra-large: that height less the header and the gap below it.
[[nodiscard]] double extraContent(double height, bool showActions);
// Capsule rows both lists may use together: 5 side by side, else what the
// content height leaves beside a board of 256, clamped to 2..5.
[[nodiscard]] int extraRowsAllowed(double height, bool showActions, bool landscape);
// The width one capsule row may take.
[[nodiscard]] double extraCapsuleRowWidth(double width, bool landscape);

struct BoardBudget {
  double height = 0;
  bool tall = false;
  bool operator==(const BoardBudget&) const = default;
};
// Extra-large, one column: what is left for the board below activity blocks of
// `suitableHeight` and `avoidHeight` (counted even when they are hidden), at
// least 200; tall from 364.
[[nodiscard]] BoardBudget extraColumnBoard(double height, bool showActions, double suitableHeight,
                                           double avoidHeight);
// Large: the board's height under the header and the activity rows, at least 180.
[[nodiscard]] double largeBoardHeight(double height, bool showActivities);
// What the large layout stacks above its board.
[[nodiscard]] double largeAboveBoard(bool showActivities);

// The board's hours table: 58 from a board of 260, else 52; 0 without hours.
[[nodiscard]] double hoursHeight(double boardHeight, bool showHours);
// Rows of facts on a board: 五行…, 二十八星宿…, and the optional gods,
// directions and 旬空/六曜 rows.
[[nodiscard]] int factRows(bool tall, bool compact, bool showGods, bool showDirections);
[[nodiscard]] double factValueSize(double boardHeight);

// The branch index (子 = 0 … 亥 = 11) of the two-hour period of an hour of the
// day: 23:00–00:59 is 子.
[[nodiscard]] int shiChenIndex(int hour);
// "子时" … "亥时" for an hour of the day.
[[nodiscard]] QString shiChenName(int hour);
// The period to mark on the paper of `date`: that of `now` (or of `date`
// itself when absent) when it falls on the same calendar day, else none.
[[nodiscard]] std::optional<int> currentPeriod(const DateTime& date, const std::optional<DateTime>& now);

}  // namespace almanac_paper
