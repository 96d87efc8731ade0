#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class QTextDocument;

// The compact style of the assistant's Markdown answers: 13-pixel paragraphs
// at 1.6 line height, small headings, tinted quotes and code, thin-ruled
// tables of equal columns and links that look like links but lead nowhere.
struct AiMarkdownStyle {
  QStringList families;  // the theme's font families
  QColor text;           // on-surface at 85%
  QColor tint;           // surface-variant (or surface)
  QColor outline;
  QColor primary;

  static constexpr double paragraphSize = 13;
  static constexpr double lineHeightPercent = 160;
  static constexpr double headingSizes[6] = {15, 14, 13, 13, 12, 12};
  static constexpr double codeSize = 12;
  static constexpr double blockSpacing = 12;
  static constexpr double itemSpacing = 4;  // between the items of a list
  static constexpr double listIndent = 18;
  // Hairlines: the text layout draws no rule thinner than one pixel.
  static constexpr double ruleWidth = 1;
};

// Fills `document` with `markdown` (GitHub dialect, read by md4c) in that
// style; raw HTML is shown as text. Images show their alternative text.
void fillAiMarkdownDocument(QTextDocument& document, const QString& markdown, const AiMarkdownStyle& style);
