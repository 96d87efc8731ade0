#pragma once

#include <QList>

// Where the rows of the assistant's message list stand: one row per message,
// 12 pixels below every row and 8 more below the last.
struct AiMessageListLayout {
  static constexpr int rowGap = 12;
  static constexpr int endGap = 8;

  QList<int> tops;  // each row's top, in list order
  int contentHeight = 0;

  [[nodiscard]] static AiMessageListLayout layOut(const QList<int>& rowHeights);
  // The rows meeting [viewTop, viewTop + viewHeight): first and one past the last.
  [[nodiscard]] std::pair<qsizetype, qsizetype> rowsInView(const QList<int>& rowHeights, int viewTop,
                                                           int viewHeight) const;
  // The row under `y`, or -1 in a gap or past the end.
  [[nodiscard]] qsizetype rowAt(const QList<int>& rowHeights, int y) const;
};
