#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <optional>

class QTextBlock;
class QTextDocument;

// The markers in front of the note's list lines, as the note views draw them:
// "•" for a bullet line, the number and "." for an ordered one, in the size
// and font of the line's first text, standing on the baseline of its first
// row whatever the sizes in that row.
class NoteListMarkers final {
 public:
  NoteListMarkers() = delete;

  struct Marker {
    QString text;
    QFont font;
    // Where the text is drawn: its left end on the first row's baseline
    // (document coordinates); it ends `endPadding` before the line's text.
    QPointF origin;
    // A check-list line shows a check box in place of the text, ticked or not;
    // `box` is where it stands (document coordinates).
    std::optional<bool> checked;
    QRectF box;
  };

  static constexpr double endPadding = 6;

  // The marker texts of blocks 0 … `lastBlock` (empty outside a list).
  // Ordered lines count per level from 1; a shallower line restarts the levels
  // below it and any other line restarts all. Levels 0, 3, 6 count in digits,
  // 1, 4, 7 in letters (a … z, aa, ab …), 2, 5, 8 in lower-case Roman numerals.
  [[nodiscard]] static QStringList texts(const QTextDocument& document, int lastBlock);
  // The number `n` (from 1) as level `level` shows it.
  [[nodiscard]] static QString ordinal(int n, int level);

  // The marker of a laid-out list line. `base` is the body font; the marker
  // takes the pixel size and family of the line's first text, or of `typing`
  // (the format the next typed text gets) when the line is empty and the
  // caret stands in it. None for a line without a layout.
  [[nodiscard]] static std::optional<Marker> layout(const QTextBlock& block, const QString& text, const QFont& base,
                                                    const std::optional<QTextCharFormat>& typing = std::nullopt);
};
