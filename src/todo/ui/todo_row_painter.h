#pragma once

#include "todo/todo_row_content.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>

struct ColorScheme;
class QPainter;

// The painted to-do row of the list, the quadrants and the board: its
// geometry for a width (plain arithmetic over font metrics), hit testing and
// painting. The views keep no widget per row.
// One line of text with the matches of `keyword` (any case) on a highlight.
void paintHighlightedLine(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                          const QString& keyword, const QColor& highlight, bool strike = false);

struct TodoRowStyle {
  bool compact = false;
  int titleLines = 2;  // 0: no limit
  bool selectionMode = false;
  bool selected = false;
  bool hovering = false;
  bool reorderable = false;
  bool subTasksExpanded = true;
  // While the sub-task list opens or closes, how far it stands open (0 … 1;
  // -1 at rest): its tiles are laid out whole and the row takes that share of
  // them. The chevron shows where it is going (`subTasksExpanded`).
  double subTasksOpen = -1;
  double opacity = 1;  // the dragged row stays at 40 %
  QString keyword;
  // Sub-tasks: a drag handle at the end of each tile (where the view moves
  // them), the one being moved (dimmed) and the gap it would land in (a line).
  bool subTaskHandles = false;
  int movingSubTask = -1;
  int subTaskGap = -1;
  bool operator==(const TodoRowStyle&) const = default;
};

struct TodoRowGeometry {
  double height = 0;
  QRectF leading, circle, chevron, title, star, meta;
  QRectF repeat;  // the repeat mark of a repeating to-do, beside its date
  QRectF detail;  // description and place
  QRectF tags;
  QList<QRectF> tagChips;
  QList<QRectF> subTasks, subTaskMarks, subTaskHandles;
  // Laid out with its title taken as one line, not measured yet.
  bool provisional = false;
};

enum class TodoRowPart { none, leading, circle, chevron, star, subTaskMark, subTaskHandle, subTask, body };
struct TodoRowHit {
  TodoRowPart part = TodoRowPart::none;
  int subTask = -1;
};

class TodoRowPainter final {
 public:
  TodoRowPainter(QFont title, QFont small) : _title(std::move(title)), _small(std::move(small)) {}

  // `knownOnly`: a title not measured before counts as one line, and the
  // geometry says it is provisional (a long list measures the rest later).
  enum class Titles { measure, knownOnly };
  [[nodiscard]] TodoRowGeometry layout(const TodoRowContent& row, const TodoRowStyle& style, double width,
                                       Titles titles = Titles::measure) const;
  // The height of a row of one title line and nothing under it.
  [[nodiscard]] double oneLineHeight(bool compact) const;
  [[nodiscard]] static TodoRowHit hit(const TodoRowGeometry& g, QPointF pos);
  void paint(QPainter& p, const TodoRowContent& row, const TodoRowStyle& style, const TodoRowGeometry& g,
             const ColorScheme& s, QPointF origin) const;

  [[nodiscard]] const QFont& titleFont() const { return _title; }
  // The thin divider between two rows of a group, a quadrant or a board section.
  static void paintDivider(QPainter& p, const ColorScheme& s, double left, double right, double y);

  struct TitleKey {
    QString text;
    double width = 0;
    int lines = 0;
    bool operator==(const TitleKey&) const = default;
  };

 private:
  // Measured once and kept: the list lays out the same titles again at every
  // change, and paints the rows in view at every frame.
  [[nodiscard]] QStringList titleLines(const QString& text, double width, int lines) const;
  [[nodiscard]] double smallAdvance(const QString& text) const;

  QFont _title;
  QFont _small;
  mutable QHash<TitleKey, QStringList> _titles;
  mutable QHash<QString, double> _smallAdvances;
};

size_t qHash(const TodoRowPainter::TitleKey& key, size_t seed = 0) noexcept;

// Priority colours of the marks: none grey, low light blue, medium blue, high red.
[[nodiscard]] QColor todoPriorityColor(TodoPriority priority);
