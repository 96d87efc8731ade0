#pragma once

#include <QString>
#include <QStringList>

// How much a text looks like Markdown.
struct MarkdownDetectionResult {
  int score = 0;
  QStringList features;  // "标题", "列表", "任务列表", "引用", "代码块", "表格", "行内格式"
  [[nodiscard]] bool isLikelyMarkdown() const;
};

// Markdown and plain text to note HTML and back. Imports go through a
// CommonMark converter (GitHub dialect) and then a fixed whitelist, so only
// paragraphs, headings 1–3, lists, bold, italic, breaks and network images
// reach a note.
class MarkdownImportHelper final {
 public:
  MarkdownImportHelper() = delete;

  [[nodiscard]] static MarkdownDetectionResult detect(const QString& text);
  [[nodiscard]] static QString markdownToNoteHtml(const QString& markdown);
  [[nodiscard]] static QString plainTextToNoteHtml(const QString& text);
  [[nodiscard]] static QString noteHtmlToMarkdown(const QString& html);
  [[nodiscard]] static QString noteHtmlToPlainText(const QString& html);
};
