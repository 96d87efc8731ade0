#pragma once

#include "common/search/text_search.h"
#include "common/text_style_spec.h"

#include <QColor>
#include <QFont>
#include <QTextLayout>
#include <QWidget>

#include <optional>

enum class TextOverflowMode { clip, ellipsis, fade, visible };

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
