#include "home_widgets/almanac_paper_layout.h"

#include <algorithm>
#include <cmath>

namespace almanac_paper {

Form formOf(HomeWidgetShape shape) {
  switch (shape) {
    case HomeWidgetShape::small:
    case HomeWidgetShape::medium: return Form::compact;
    case HomeWidgetShape::large: return Form::large;
    default: return Form::extraLarge;
  }
}

double extraAvailable(double height, bool showActions) {
  return showActions ? height - kTitleRowHeight - 8 : height;
}

double extraContent(double height, bool showActions) { return extraAvailable(height, showActions) - kHeaderHeight - 8; }

int extraRowsAllowed(double height, bool showActions, bool landscape) {
  if (landscape) return 5;
  const double rows = std::floor((extraContent(height, showActions) - 12 - 256 + 2) / 26);
  return int(std::clamp(rows, 2.0, 5.0));
}

double extraCapsuleRowWidth(double width, bool landscape) {
  return landscape ? (width - 16) / 2 - 26 : width - 26;
}

BoardBudget extraColumnBoard(double height, bool showActions, double suitableHeight, double avoidHeight) {
  const double board =
      std::max(extraContent(height, showActions) - (suitableHeight + avoidHeight + 6) - 12, kMinExtraBoard);
  return {board, board >= kTallBoard};
}

double largeAboveBoard(bool showActivities) { return kLargeHeaderHeight + (showActivities ? 66 : 8); }

double largeBoardHeight(double height, bool showActivities) {
  const double above = largeAboveBoard(showActivities);
  return std::max(height, kMinLargeBoard + above) - above;
}

double hoursHeight(double boardHeight, bool showHours) {
  if (!showHours) return 0;
  return boardHeight >= 260 ? 58 : 52;
}

int factRows(bool tall, bool compact, bool showGods, bool showDirections) {
  return 2 + (tall && showGods ? 1 : 0) + (!compact && showDirections ? 1 : 0) + (!compact ? 1 : 0);
}

double factValueSize(double boardHeight) { return boardHeight >= 260 ? 12 : 11; }

int shiChenIndex(int hour) { return ((hour + 1) / 2) % 12; }

QString shiChenName(int hour) {
  return QStringLiteral("子丑寅卯辰巳午未申酉戌亥").mid(shiChenIndex(hour), 1) + QStringLiteral("时");
}

std::optional<int> currentPeriod(const DateTime& date, const std::optional<DateTime>& now) {
  const DateTime at = now.value_or(date);
  if (at.year() != date.year() || at.month() != date.month() || at.day() != date.day()) return std::nullopt;
  return shiChenIndex(at.hour());
}

}  // namespace almanac_paper
