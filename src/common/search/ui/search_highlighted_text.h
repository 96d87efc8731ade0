#pragma once

#include "common/search/text_search.h"
#include "common/text_style_spec.h"

#include <QColor>
#include <QFont>
#include <QTextLayout>
#include <QWidget>

#include <optional>

enum class TextOverflowMode { clip, ellipsis, fade, visible };

class QPainter;

// The formats that mark `ranges` of a text: bold and underlined.
[[nodiscard]] QList<QTextLayout::FormatRange> searchMatchFormats(const QList<MatchRange>& ranges,
                                                                 const QTextCharFormat& base = {});

// Where a laid-out line is cut so that an ellipsis fits within `width`: the
// position after the last whole character that ends at or before `width` minus
// the ellipsis (the line's end when all of it fits there).
[[nodiscard]] int searchEllipsisCut(const QTextLayout& layout, const QTextLine& line, qreal width,
                                    qreal ellipsisWidth);

// One line of a text with its marked stretches, as it fits a width: the whole
// text, or its start up to the last whole character that leaves room for "…",
// then "…", with the stretches before the cut.
struct SearchHighlightedLine {
  QString text;
  QList<MatchRange> ranges;
  bool cut = false;
};
[[nodiscard]] SearchHighlightedLine fitSearchHighlightedLine(const QString& text, const QList<MatchRange>& ranges,
                                                             const QFont& font, qreal width);
// The width of `text` on one line with `ranges` marked (bold stretches are wider).
[[nodiscard]] qreal searchHighlightedWidth(const QString& text, const QList<MatchRange>& ranges, const QFont& font);

// A row of a painted list: `text` on one line, vertically centred in `rect`, with
// `ranges` bold and underlined, cut with "…" where it is wider than the rect
// (fitSearchHighlightedLine).
void paintSearchHighlightedLine(QPainter& painter, const QRectF& rect, const QString& text,
                                const QList<MatchRange>& ranges, const QFont& font, const QColor& color);

// Up to `maxLines` lines of `text` wrapped to the rect's width (a word wider than
// a line broken inside it), one font height each from the rect's top, the marks
// kept and the last line cut with "…" when text is left over. Gives the lines drawn;
// searchHighlightedLineCount gives the same count without drawing.
int paintSearchHighlightedLines(QPainter& painter, const QRectF& rect, const QString& text,
                                const QList<MatchRange>& ranges, const QFont& font, const QColor& color, int maxLines);
[[nodiscard]] int searchHighlightedLineCount(const QString& text, const QFont& font, qreal width, int maxLines);

// One result line with the found parts of the keyword in bold and underlined,
// everything else in the base style. Stateless: the owner sets new fields to update it.
class SearchHighlightedText final : public QWidget {
  Q_OBJECT

 public:
  struct Fields {
    QString text = {};
    QString query = {};
    bool tokenize = false;
    std::optional<TextStyleSpec> style = std::nullopt;
    std::optional<int> maxLines = std::nullopt;
    std::optional<TextOverflowMode> overflow = std::nullopt;
    std::optional<Qt::Alignment> textAlign = std::nullopt;
    std::optional<bool> softWrap = std::nullopt;
  };

  explicit SearchHighlightedText(Fields fields, QWidget* parent = nullptr);

  void setFields(Fields fields);
  [[nodiscard]] const Fields& fields() const { return _fields; }
  // The emphasised stretches currently shown (empty: shown as plain text).
  [[nodiscard]] const QList<MatchRange>& highlightedRanges() const { return _ranges; }
  // The character format used for the text at `position` (for tests and accessibility tools).
  [[nodiscard]] QTextCharFormat formatAt(qsizetype position) const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Layout {
    qreal height = 0;
    qreal naturalWidth = 0;
  };
  void rebuild();
  [[nodiscard]] QTextCharFormat baseFormat() const;
  Layout layoutFor(QTextLayout& layout, qreal width) const;

  Fields _fields;
  QList<MatchRange> _ranges;
  QList<QTextLayout::FormatRange> _formats;
};
