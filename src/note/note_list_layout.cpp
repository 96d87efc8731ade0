#include "note/note_list_layout.h"

#include "picker/tag_item.h"

#include <algorithm>
#include <cmath>

namespace NoteListLayout {

double summaryCardHeight(int excerptLines, bool selectionMode) {
  // padding 12 + title 22 + excerpt lines of 19 (+4 above) + metadata 24 (+8 above) + padding 12
  const double excerpt = excerptLines > 0 ? 4 + excerptLines * 19.0 : 0;
  const double base = 12 + 22 + excerpt + 8 + 24 + 12;
  return selectionMode ? std::max(base, 12 + 24.0 + 12) : base;
}

// At least 56; a scaled title (line height 1.4) with the 6 above and below it grows it.
double compactRowHeight(double textScale) { return std::max(56.0, 13 * textScale * 1.4 + 12); }

QList<double> listTops(const QList<double>& heights, double gap) {
  QList<double> tops;
  tops.reserve(heights.size() + 1);
  double y = listPadding;
  for (double h : heights) {
    tops << y;
    y += h + gap;
  }
  tops << (heights.isEmpty() ? 2 * listPadding : y - gap + listPadding);
  return tops;
}

int indexAt(const QList<double>& tops, double gap, double y) {
  if (tops.size() < 2) return -1;
  const auto it = std::upper_bound(tops.begin(), tops.end() - 1, y);
  const int index = int(it - tops.begin()) - 1;
  if (index < 0 || index >= tops.size() - 1) return -1;
  const double bottom = tops[index + 1] - (index + 1 == tops.size() - 1 ? listPadding : gap);
  return y < bottom ? index : -1;
}

double Grid::columnWidth() const { return (width - 2 * gridSidePadding - gridGap) / 2; }

QRectF Grid::cell(int index) const {
  const int row = index / 2;
  const int column = index % 2;
  const double w = columnWidth();
  return QRectF(gridSidePadding + column * (w + gridGap), gridTopPadding + row * (cellHeight + gridGap), w, cellHeight);
}

double Grid::contentHeight(int count) const {
  const int rows = (count + 1) / 2;
  return gridTopPadding + gridBottomPadding + rows * cellHeight + std::max(0, rows - 1) * gridGap;
}

int Grid::indexAt(const QPointF& pos, int count) const {
  const double w = columnWidth();
  const double x = pos.x() - gridSidePadding;
  const double y = pos.y() - gridTopPadding;
  if (x < 0 || y < 0 || w <= 0) return -1;
  const int column = int(x / (w + gridGap));
  const int row = int(y / (cellHeight + gridGap));
  if (column > 1 || x - column * (w + gridGap) > w || y - row * (cellHeight + gridGap) > cellHeight) return -1;
  const int index = row * 2 + column;
  return index < count ? index : -1;
}

Grid grid(double width, double textScale, bool selectionMode) {
  Grid g;
  g.width = width;
  g.cellHeight = gridCellHeight * textScale + (selectionMode ? 24 : 0);
  return g;
}

}  // namespace NoteListLayout

namespace NoteNavigationLayout {

Result layout(const Input& in) {
  Result out;
  double y = 4;
  const auto add = [&](RowKind kind, int index, double height) {
    out.rows << Row{kind, index, y, height};
    y += height;
  };
  for (int i = 0; i < in.views; ++i) add(RowKind::view, i, rowHeight);
  add(RowKind::divider, -1, dividerHeight);
  add(RowKind::section, 0, sectionHeight);
  if (in.groupsExpanded)
    for (int i = 0; i < in.groups; ++i) add(RowKind::group, i, rowHeight);
  add(RowKind::divider, -1, dividerHeight);
  add(RowKind::section, 1, sectionHeight);
  if (in.tagsExpanded) {
    const int total = in.tags;
    if (total == 0) {
      add(RowKind::tagHint, -1, 32);
    } else {
      const int shown = in.showAllTags ? total : std::min(total, 8);
      const double gridWidth = std::max(0.0, in.width - 2 * sidePadding);
      const int columns = TagGridLayout::columnCount(gridWidth, chipMinWidth, 5, chipGap);
      const double chipWidth = TagGridLayout::chipWidth(gridWidth, columns, chipGap);
      // Room above the first row for the count badges, which stand 4 above their chips.
      const double gridTop = y + 8;
      double rowTop = gridTop;
      for (int i = 0; i < shown; ++i) {
        rowTop = gridTop + (i / columns) * (chipHeight + chipGap);
        out.chips << QRectF(sidePadding + (i % columns) * (chipWidth + chipGap), rowTop, chipWidth, chipHeight);
      }
      add(RowKind::tagChips, -1, rowTop + chipHeight + 4 - y);
      if (total > 8) add(RowKind::tagToggle, -1, 32);
    }
  }
  out.height = y + 16;
  return out;
}

int rowAt(const QList<Row>& rows, double y) {
  for (int i = 0; i < rows.size(); ++i)
    if (y >= rows[i].top && y < rows[i].top + rows[i].height) return i;
  return -1;
}

double indent(double base, int depth) { return base + 12 * std::clamp(depth, 0, 4); }

int dropIndex(const QList<double>& rowMiddles, double y) {
  int index = 0;
  while (index < rowMiddles.size() && y > rowMiddles[index]) ++index;
  return index;
}

}  // namespace NoteNavigationLayout
