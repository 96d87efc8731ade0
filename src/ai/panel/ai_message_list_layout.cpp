#include "ai/panel/ai_message_list_layout.h"

#include <algorithm>

AiMessageListLayout AiMessageListLayout::layOut(const QList<int>& rowHeights) {
  AiMessageListLayout layout;
  layout.tops.reserve(rowHeights.size());
  int y = 0;
  for (int h : rowHeights) {
    layout.tops.append(y);
    y += h + rowGap;
  }
  layout.contentHeight = rowHeights.isEmpty() ? 0 : y - rowGap + endGap;
  return layout;
}

std::pair<qsizetype, qsizetype> AiMessageListLayout::rowsInView(const QList<int>& rowHeights, int viewTop,
                                                                int viewHeight) const {
  // The first row whose bottom lies below the view's top.
  qsizetype first = 0, last = tops.size();
  qsizetype lo = 0, hi = tops.size();
  while (lo < hi) {
    const qsizetype mid = (lo + hi) / 2;
    if (tops[mid] + rowHeights[mid] <= viewTop) lo = mid + 1;
    else hi = mid;
  }
  first = lo;
  const auto end = std::lower_bound(tops.begin() + first, tops.end(), viewTop + viewHeight);
  last = end - tops.begin();
  return {first, std::max(first, last)};
}

qsizetype AiMessageListLayout::rowAt(const QList<int>& rowHeights, int y) const {
  const auto [first, last] = rowsInView(rowHeights, y, 1);
  for (qsizetype i = first; i < last; ++i)
    if (y >= tops[i] && y < tops[i] + rowHeights[i]) return i;
  return -1;
}
