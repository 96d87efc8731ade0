#pragma once

#include <QList>
#include <QRectF>

// Where the note list's entries and the navigation panel's rows sit, as plain
// functions: the painted views ask these for geometry and hit tests.
namespace NoteListLayout {

enum class Mode { summary, compact, grid };

inline constexpr double listPadding = 8;  // above and below the list
inline constexpr double cardGap = 8;
inline constexpr double compactRowMinHeight = 56;
inline constexpr double gridCellHeight = 190;
inline constexpr double gridGap = 10;
inline constexpr double gridSidePadding = 12;
inline constexpr double gridTopPadding = 10;
inline constexpr double gridBottomPadding = 12;
inline constexpr double checkBoxCell = 36;

// A summary card: title line, up to `previewLines` excerpt lines, the metadata strip.
[[nodiscard]] double summaryCardHeight(int excerptLines, bool selectionMode);
// The compact row's height for a text scale (the title grows it past 56).
[[nodiscard]] double compactRowHeight(double textScale);
// Tops of the entries of a list, the total height as the last element.
[[nodiscard]] QList<double> listTops(const QList<double>& heights, double gap);
// The entry under `y` (content coordinates), or -1.
[[nodiscard]] int indexAt(const QList<double>& tops, double gap, double y);

struct Grid {
  double width = 0;
  double cellHeight = gridCellHeight;
  [[nodiscard]] double columnWidth() const;
  [[nodiscard]] bool compact() const { return columnWidth() < 160; }
  [[nodiscard]] QRectF cell(int index) const;
  [[nodiscard]] double contentHeight(int count) const;
  [[nodiscard]] int indexAt(const QPointF& pos, int count) const;
};
[[nodiscard]] Grid grid(double width, double textScale, bool selectionMode);

}  // namespace NoteListLayout

// The navigation panel's rows, top to bottom, and the tag chips' places.
namespace NoteNavigationLayout {

enum class RowKind { view, divider, section, group, tagChips, tagToggle, tagHint };

struct Row {
  RowKind kind = RowKind::view;
  int index = -1;  // into views or groups; the section's 0 (groups) or 1 (tags)
  double top = 0;
  double height = 0;
};

inline constexpr double rowHeight = 40;
inline constexpr double sectionHeight = 36;
inline constexpr double dividerHeight = 13;
// The tag chips are a tag grid's: rows of equal chips at least 54 wide, 6 apart.
inline constexpr double chipHeight = 38;
inline constexpr double chipGap = 6;
inline constexpr double chipMinWidth = 54;
inline constexpr double sidePadding = 12;

struct Input {
  int views = 0;
  int groups = 0;  // the default group included
  int tags = 0;
  bool groupsExpanded = true;
  bool tagsExpanded = true;
  bool showAllTags = false;
  double width = 220;
};

struct Result {
  QList<Row> rows;
  QList<QRectF> chips;  // content coordinates, one per shown tag
  double height = 0;
};

[[nodiscard]] Result layout(const Input& input);
// The row under `y` (content coordinates), or -1.
[[nodiscard]] int rowAt(const QList<Row>& rows, double y);
// The left inset of a row at `depth` (capped at 4 levels).
[[nodiscard]] double indent(double base, int depth);
// Where a dragged group lands: given the middles of the other draggable rows,
// its final index (the number of those rows above `y`).
[[nodiscard]] int dropIndex(const QList<double>& rowMiddles, double y);

}  // namespace NoteNavigationLayout
