#pragma once

#include "note/note_item.h"
#include "time/date_time.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

class QPainter;

// A note drawn as a card picture: title, body, tag, date and the product name
// on one of four themes, 340 logical pixels wide, saved as PNG at three times
// that size. Plain drawing code: the export panel previews exactly what it saves.
namespace NoteCard {

inline constexpr double cardWidth = 340;
inline constexpr double longContentHeight = 480;  // a body taller than this may be shortened
inline constexpr double captureRatio = 3.0;
inline constexpr double bodyLinePitch = 21.87;  // 13.5 × 1.62

struct Theme {
  QString id;
  QString name;
  QColor gradientFrom, gradientTo, background, accent, title, body, rule, meta, tag, dots, shadow;
};
[[nodiscard]] const QList<Theme>& themes();

enum class BlockType { heading1, heading2, heading3, bullet, ordered, paragraph, image };

struct Span {
  QString text;
  bool bold = false, italic = false, underline = false, strike = false;
  bool operator==(const Span&) const = default;
};

struct Block {
  BlockType type = BlockType::paragraph;
  QList<Span> spans;
  int number = 0;       // the running number of an ordered line
  QString imageSource;  // image blocks only
  [[nodiscard]] QString plainText() const;
  bool operator==(const Block&) const = default;
};

// The body's lines and images in order; empty lines make no block, and a line
// broken by an image gives the text before it, the image and the text after it.
[[nodiscard]] QList<Block> parseHtmlBlocks(const QString& html);
// The blocks a card shows: without a first line that only repeats the title.
[[nodiscard]] QList<Block> blocksFor(const NoteItem& note);
[[nodiscard]] bool hasImage(const QList<Block>& blocks);

// "<Y>年<M>月<D>日" for a dated note; else from its update time, the year left
// out within the current year.
[[nodiscard]] QString formatCardDate(const NoteItem& note, const DateTime& now);
// "<title>_<YYYYMMDD>.png" with \ / : * ? " < > | as "_"; "tavuri_note" without a title.
[[nodiscard]] QString suggestedFileName(const QString& title, const DateTime& today);

struct Options {
  int themeIndex = 0;
  bool ruledLines = false;
  bool fullText = false;
  bool showTag = true;
  bool showDate = true;
  bool colorBar = true;
  bool longContent = false;  // set from the measured body height
};

// Decoded pictures of the note's images by address; a missing one is drawn as
// a placeholder with its address.
using Images = QHash<QString, QImage>;

// The card's height at `cardWidth` for the options.
[[nodiscard]] double cardHeight(const NoteItem& note, const QList<Block>& blocks, const Options& options,
                                const Images& images = {});
// The body's full height (all blocks, no line limit): above `longContentHeight` it may be shortened.
[[nodiscard]] double fullBodyHeight(const QList<Block>& blocks, bool colorBar, const Images& images = {});
// Paints the card with its top-left at (0, 0) in logical pixels.
void paint(QPainter& painter, const NoteItem& note, const QList<Block>& blocks, const Options& options,
           const DateTime& now, const Images& images = {});
// The card at `ratio` times its size on a transparent picture (its rounded corners stay clear).
[[nodiscard]] QImage render(const NoteItem& note, const QList<Block>& blocks, const Options& options,
                            const DateTime& now, const Images& images = {}, double ratio = captureRatio);

}  // namespace NoteCard
